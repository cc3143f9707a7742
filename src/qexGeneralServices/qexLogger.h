// The product's one logging facility: leveled, tagged lines to syslog or to
// files, a main stream and a debug stream. Callers normally use qexLog.h.
#ifndef QEX_LOGGER_H
#define QEX_LOGGER_H

#include <pthread.h>
#include <sys/types.h>

#include <map>
#include <string>

#include "qexFileDescriptor.h"

namespace CoreLogging {

enum LOG_LEVEL {
  LOG_LEVEL_DEBUG = 1,
  LOG_LEVEL_INFO = 2,
  LOG_LEVEL_WARNING = 3,
  LOG_LEVEL_ERROR = 4,
  LOG_LEVEL_ALWAYS = 6,
  LOG_LEVEL_DISABLED = 12,
};

enum LOG_DESTINATION {
  LOG_TO_FILE = 2,
  LOG_TO_SYSLOG = 3,
};

class Logger {
 public:
  static void loggerInit();
  static Logger* getInstance();

  void always(std::string message, std::string module, int line);
  void error(std::string message, std::string module, int line);
  void warning(std::string message, std::string module, int line);
  void info(std::string message, std::string module, int line);
  void debug(std::string message, std::string module, int line);

  int getLoglevel() const { return m_logLevel; }
  int getDebugLoglevel() const { return m_debugLogLevel; }
  void updateLogLevel(LOG_LEVEL level);
  void enaleLog();
  void disableLog();
  void enableFileLogging();

  void lock();
  void unlock();
  // Non-blocking lock for paths that must not wait (the crash report).
  bool tryLock();

  // Write one line: message and module are first made one line of valid
  // UTF-8 each (in place), whatever bytes they hold.
  void logIntoFile(std::string& tag, std::string& message, std::string& module, int line);
  void logIntoSyslog(std::string& tag, std::string& message, std::string& module, int line);
  unsigned int getCurrentThreadID();
  void isFileExceeded(std::string fileName);

  // The open main log file's descriptor, or -1 (the crash report's raw write).
  int getLogFileDescriptor() const { return m_logFile.get(); }

  ~Logger();

 private:
  Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Hands a line to the file or syslog writer of the given destination;
  // errno is left as it was.
  void dispatch(int destination, std::string& tag, std::string& message, std::string& module, int line);

  static Logger* m_Instance;

  // Log files are opened close-on-exec (no tool the daemon runs inherits
  // them) and only as regular files (a link at their path is followed to
  // one).
  qexFileDescriptor m_logFile;
  qexFileDescriptor m_debugFile;
  qexFileDescriptor m_telemetryFile;
  std::string m_debugLogFileLocation;
  std::string m_logFileLocation;
  std::string m_telemetryFileLocation;
  pthread_mutex_t m_lock;
  int m_logLevel;
  int m_debugLogLevel;
  int m_logDestination;
  int m_debugLogDestination;
  std::map<pthread_t, unsigned int> m_threadMap;
  unsigned int m_nextThreadNumber;
  unsigned int m_firstThreadNumber;
};

}  // namespace CoreLogging

#endif
