#include "qexLogger.h"

#include <mutex>

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platformCheck.h"
#include "qexConfig.h"
#include "qexDeviceText.h"
#include "qexHostRoot.h"
#include "qexUtils.h"

namespace CoreLogging {

Logger* Logger::m_Instance = nullptr;

namespace {

const char* const kBackupLogDirectory = "/scratch/log/ozrqex/backup_log";
const char* const kInfoTag = "[INFO]   ";
const char* const kErrorTag = "[ERROR]   ";
const char* const kWarningTag = "[WARNING]";
const char* const kDebugTag = "[DEBUG]  ";

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool isSyslog(const std::string& location) { return lowerCase(location) == "syslog"; }

// Opens syslog for one message and closes it again, as every message of the
// logger's own set-up does.
#define QEX_SYSLOG_ONCE(priority, ...)  \
  do {                                  \
    openlog("qex", 0, LOG_USER);        \
    syslog(priority, __VA_ARGS__);      \
    closelog();                         \
  } while (0)

// mkdir -p of the directory part of path (everything before its last "/").
int createParentDirectories(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

bool isOneOf(const struct stat& st, const std::vector<FileIdentity>& files) {
  for (const FileIdentity& f : files) {
    if (f.first == st.st_dev && f.second == st.st_ino) return true;
  }
  return false;
}

// The source line as it appears in a log line: at least three digits, at
// most four characters.
std::string lineText(int line) {
  char buf[5];
  int n = line <= 99 ? std::snprintf(buf, sizeof buf, "%03d", line) : std::snprintf(buf, sizeof buf, "%d", line);
  if (n < 0) buf[0] = '\0';
  return buf;
}

// A file-name suffix built from the log time stamp ("Mar 7 09:05:03" gives
// "Mar_7_09_05_03").
std::string stampSuffix() {
  std::string stamp = qexUtils::getDateTime();
  for (char& c : stamp) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return stamp;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

// Whether two names lead to one file is a matter of the file (device and
// inode), not of how its path is spelt: "tmp/./qex.log", "tmp//qex.log",
// "tmp/../tmp/qex.log" or a folder reached through a link all name the file
// at the link path itself, which must never be removed.
int linkIntoDirectory(const std::string& target, const std::string& directory,
                      const std::vector<FileIdentity>& kept) {
  if (access(target.c_str(), R_OK) != 0) return 0;
  std::vector<char> copy(target.begin(), target.end());
  copy.push_back('\0');
  std::string linkPath = directory + "/" + basename(copy.data());
  struct stat atLink {};
  struct stat atTarget {};
  const bool linkExists = lstat(linkPath.c_str(), &atLink) == 0;
  const bool sameFile = target == linkPath || (linkExists && stat(target.c_str(), &atTarget) == 0 &&
                                               atTarget.st_dev == atLink.st_dev && atTarget.st_ino == atLink.st_ino);
  if (sameFile) {
    QEX_SYSLOG_ONCE(LOG_WARNING,
                    "Target path(%s) matches symbolic link path(%s). Hence, symbolic link will not be created.",
                    target.c_str(), linkPath.c_str());
    return -1;
  }
  if (linkExists && isOneOf(atLink, kept)) {
    QEX_SYSLOG_ONCE(LOG_WARNING, "A log file stands at symbolic link path(%s); it stays and no link to %s is made.",
                    linkPath.c_str(), target.c_str());
    return -1;
  }
  if (remove(linkPath.c_str()) != 0 && errno != ENOENT) {
    int err = errno;
    QEX_SYSLOG_ONCE(LOG_WARNING, "remove(%s) completed with errno [%d]", linkPath.c_str(), err);
    return -1;
  }
  if (symlink(target.c_str(), linkPath.c_str()) != 0 && errno != EEXIST) {
    int err = errno;
    QEX_SYSLOG_ONCE(LOG_WARNING, "symlink(%s, %s) completed with errno [%d]", target.c_str(), linkPath.c_str(),
                    err);
    return -1;
  }
  return 0;
}

void Logger::loggerInit() {
  // Threads that log first at the same moment must still share one logger.
  static std::once_flag created;
  std::call_once(created, [] {
    if (m_Instance == nullptr) m_Instance = new Logger();
  });
}

Logger* Logger::getInstance() {
  loggerInit();
  return m_Instance;
}

Logger::Logger()
    : m_logLevel(LOG_LEVEL_WARNING),
      m_debugLogLevel(LOG_LEVEL_DISABLED),
      m_logDestination(LOG_TO_SYSLOG),
      m_debugLogDestination(LOG_TO_SYSLOG),
      m_nextThreadNumber(100),
      m_firstThreadNumber(100),
      m_logFd(-1) {
  pthread_mutex_init(&m_lock, nullptr);
  m_nextThreadNumber = m_firstThreadNumber;

  qexConfig* config = qexConfig::getInstance();
  bool debugEnabled = config->getDebugLogSettings();
  std::string debugLocation = config->getQEXDebugLogFileLocation();
  std::string logLocation = config->getQEXLogFileLocation();
  std::string level = lowerCase(config->getQEXLoggingLevel());

  m_logDestination = isSyslog(logLocation) ? LOG_TO_SYSLOG : LOG_TO_FILE;
  m_debugLogDestination = isSyslog(debugLocation) ? LOG_TO_SYSLOG : LOG_TO_FILE;
  // File locations are paths on this host.
  m_logFileLocation = m_logDestination == LOG_TO_FILE ? qexHostRoot::path(logLocation) : logLocation;
  m_debugLogFileLocation = m_debugLogDestination == LOG_TO_FILE ? qexHostRoot::path(debugLocation) : debugLocation;

  m_debugLogLevel = debugEnabled ? LOG_LEVEL_DEBUG : LOG_LEVEL_DISABLED;
  if (contains(level, "error")) {
    m_logLevel = LOG_LEVEL_ERROR;
  } else if (contains(level, "warning")) {
    m_logLevel = LOG_LEVEL_WARNING;
  } else if (contains(level, "info")) {
    m_logLevel = LOG_LEVEL_INFO;
  } else {
    m_logLevel = LOG_LEVEL_WARNING;
  }

  if (m_logDestination == LOG_TO_FILE && createParentDirectories(m_logFileLocation) != 0) {
    int err = errno;
    QEX_SYSLOG_ONCE(LOG_ERR, "Failed to create directory path for QEX log file [%s]: %d - %s",
                    m_logFileLocation.c_str(), err, std::strerror(err));
    std::exit(-10);
  }
  if (m_debugLogDestination == LOG_TO_FILE && createParentDirectories(m_debugLogFileLocation) != 0) {
    int err = errno;
    QEX_SYSLOG_ONCE(LOG_ERR, "Failed to create directory path for QEX debug log file [%s]: %d - %s",
                    m_debugLogFileLocation.c_str(), err, std::strerror(err));
    std::exit(-11);
  }

  if (m_logDestination == LOG_TO_FILE) {
    errno = 0;
    m_logFile.open(m_logFileLocation, std::ios::out | std::ios::app);
    if (!m_logFile.is_open()) {
      int err = errno;
      QEX_SYSLOG_ONCE(LOG_ERR, "Error opening QEX log file [%s]: %d - %s", m_logFileLocation.c_str(), err,
                      std::strerror(err));
    } else {
      m_logFd = open(m_logFileLocation.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
  }
  if (m_debugLogDestination == LOG_TO_FILE && debugEnabled) {
    errno = 0;
    m_debugFile.open(m_debugLogFileLocation, std::ios::out | std::ios::app);
    if (!m_debugFile.is_open()) {
      int err = errno;
      QEX_SYSLOG_ONCE(LOG_ERR, "Error opening the QEX debug log file[%s]: %d - %s", m_debugLogFileLocation.c_str(),
                      err, std::strerror(err));
    }
  }

  // The files the logger writes to are never removed for a link.
  std::vector<FileIdentity> logFiles;
  struct stat st {};
  if (m_logFd >= 0 && fstat(m_logFd, &st) == 0) logFiles.emplace_back(st.st_dev, st.st_ino);
  if (m_debugFile.is_open() && stat(m_debugLogFileLocation.c_str(), &st) == 0) {
    logFiles.emplace_back(st.st_dev, st.st_ino);
  }
  const std::string linkDirectory = platformCheck::getDirectoryPath() + "/tmp";
  if (m_logDestination == LOG_TO_FILE) linkIntoDirectory(m_logFileLocation, linkDirectory, logFiles);
  if (m_debugLogDestination == LOG_TO_FILE) linkIntoDirectory(m_debugLogFileLocation, linkDirectory, logFiles);
  linkIntoDirectory(qexHostRoot::path(kBackupLogDirectory), linkDirectory, logFiles);
}

Logger::~Logger() {
  if (m_logFd >= 0) close(m_logFd);
  m_logFile.close();
  m_debugFile.close();
  m_telemetryFile.close();
  pthread_mutex_destroy(&m_lock);
}

void Logger::always(std::string message, std::string module, int line) {
  std::string tag = kInfoTag;
  dispatch(m_logDestination, tag, message, module, line);
}

void Logger::error(std::string message, std::string module, int line) {
  if (m_logLevel >= 5) return;
  std::string tag = kErrorTag;
  dispatch(m_logDestination, tag, message, module, line);
}

void Logger::warning(std::string message, std::string module, int line) {
  if (m_logLevel >= 4) return;
  std::string tag = kWarningTag;
  dispatch(m_logDestination, tag, message, module, line);
}

void Logger::info(std::string message, std::string module, int line) {
  if (m_logLevel >= 3) return;
  std::string tag = kInfoTag;
  dispatch(m_logDestination, tag, message, module, line);
}

void Logger::debug(std::string message, std::string module, int line) {
  if (m_debugLogLevel != LOG_LEVEL_DEBUG) return;
  std::string tag = kDebugTag;
  dispatch(m_debugLogDestination, tag, message, module, line);
}

void Logger::dispatch(int destination, std::string& tag, std::string& message, std::string& module, int line) {
  if (destination == LOG_TO_FILE) {
    logIntoFile(tag, message, module, line);
  } else if (destination == LOG_TO_SYSLOG) {
    logIntoSyslog(tag, message, module, line);
  }
}

void Logger::updateLogLevel(LOG_LEVEL level) { m_logLevel = level; }
void Logger::enaleLog() { m_logLevel = LOG_LEVEL_ALWAYS; }
void Logger::disableLog() { m_logLevel = LOG_LEVEL_DISABLED; }
void Logger::enableFileLogging() { m_logDestination = LOG_TO_FILE; }

void Logger::lock() { pthread_mutex_lock(&m_lock); }
void Logger::unlock() { pthread_mutex_unlock(&m_lock); }
bool Logger::tryLock() { return pthread_mutex_trylock(&m_lock) == 0; }

// Whatever text a caller passes, its message and module tag each end up as
// one line of valid UTF-8 (qexDeviceText::makeLogLine), for the files and
// syslog alike; the line's own newline is the only one written.
void Logger::logIntoFile(std::string& tag, std::string& message, std::string& module, int line) {
  qexDeviceText::makeLogLine(message);
  qexDeviceText::makeLogLine(module);
  lock();
  std::string stamp = qexUtils::getDateTime();
  unsigned int thread = getCurrentThreadID();
  std::ofstream* stream = nullptr;
  if (contains(tag, "DEBUG")) {
    stream = &m_debugFile;
  } else if (contains(tag, "ERROR") || contains(tag, "WARNING") || contains(tag, "INFO")) {
    stream = &m_logFile;
  }
  if (stream != nullptr) {
    *stream << stamp << " " << tag << " " << thread << " " << lineText(line) << " " << module << ": " << message
            << "\n";
    stream->flush();
  }
  unlock();
}

void Logger::logIntoSyslog(std::string& tag, std::string& message, std::string& module, int line) {
  qexDeviceText::makeLogLine(message);
  qexDeviceText::makeLogLine(module);
  lock();
  unsigned int thread = getCurrentThreadID();
  std::string text = tag + " " + std::to_string(thread) + " " + lineText(line) + " " + module + ": " + message + "\n";
  int priority = LOG_INFO;
  if (contains(tag, "ERROR")) {
    priority = LOG_ERR;
  } else if (contains(tag, "WARNING")) {
    priority = LOG_WARNING;
  } else if (contains(tag, "INFO")) {
    priority = LOG_INFO;
  } else if (contains(tag, "DEBUG")) {
    priority = LOG_DEBUG;
  }
  if (!text.empty()) QEX_SYSLOG_ONCE(priority, "%s", text.c_str());
  unlock();
}

unsigned int Logger::getCurrentThreadID() {
  pthread_t self = pthread_self();
  auto it = m_threadMap.find(self);
  if (it != m_threadMap.end()) return it->second;
  unsigned int number = m_nextThreadNumber++;
  m_threadMap[self] = number;
  return number;
}

void Logger::isFileExceeded(std::string fileName) {
  fileName = qexHostRoot::path(fileName);
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in.is_open()) return;
  std::streamoff size = in.tellg();
  if (size <= 499999999) return;

  const std::string backupDirectory = qexHostRoot::path(kBackupLogDirectory);
  if (!exists(backupDirectory)) {
    createParentDirectories(backupDirectory + "/");
    linkIntoDirectory(backupDirectory, platformCheck::getDirectoryPath() + "/tmp", {});
  }
  size_t slash = fileName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  std::string backup = backupDirectory + "/" + base + "_" + stampSuffix();
  // Two rotations within one second keep distinct backups.
  std::string candidate = backup;
  for (int n = 2; exists(candidate) && n < 1000; ++n) candidate = backup + "_" + std::to_string(n);
  backup = candidate;

  lock();
  in.seekg(0);
  {
    std::ofstream out(backup, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  in.close();
  if (fileName == m_logFileLocation) {
    m_logFile.close();
    std::remove(fileName.c_str());
    m_logFile.open(fileName, std::ios::out | std::ios::app);
    if (m_logFd >= 0) close(m_logFd);
    m_logFd = m_logFile.is_open() ? open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
  } else if (fileName == m_debugLogFileLocation) {
    m_debugFile.close();
    std::remove(fileName.c_str());
    m_debugFile.open(fileName, std::ios::out | std::ios::app);
  }
  unlock();
}

}  // namespace CoreLogging
