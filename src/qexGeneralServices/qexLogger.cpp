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
#include <fstream>
#include <utility>
#include <vector>

#include "platformCheck.h"
#include "qexConfig.h"
#include "qexDeviceText.h"
#include "qexHostRoot.h"
#include "qexOwnFile.h"
#include "qexUtils.h"

namespace CoreLogging {

Logger* Logger::m_Instance = nullptr;

namespace {

// A file by its device and inode.
using FileIdentity = std::pair<dev_t, ino_t>;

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

// Names of the working files the daemon writes under the product's tmp
// folder (the PCI list, the NIC list and details, esxtop's output, the NVMe
// and Fibre Channel adapter lists). A link under one of these names would
// have the daemon write that file's text into the log it points at.
const char* const kWorkingFileNames[] = {"qex_hwlist.txt",  "qex_niclist.txt",  "qex_nicAddDetails.txt",
                                         "qex-mem.txt",     "nvmeHbaInfo.txt",  "fcHbaInfo.txt",
                                         "fc_name.txt"};

bool isWorkingFileName(const std::string& name) {
  for (const char* working : kWorkingFileNames) {
    if (name == working) return true;
  }
  return false;
}

// Opens a log file for appending: created when missing, close-on-exec, and
// kept only when what the path leads to is a regular file (a link at the
// path is followed, as to a log kept on another volume; the open does not
// wait for a FIFO's reader). The descriptor, or -1 with errno set
// (kNotRegularFile's text goes with EINVAL's number).
int openLogFile(const std::string& path, std::string& reason) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    reason = qexOwnFile::reasonText(qexOwnFile::kNotRegularFile);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Whether two names lead to one file is a matter of the file (device and
// inode), not of how its path is spelt: "tmp/./qex.log", "tmp//qex.log",
// "tmp/../tmp/qex.log" or a folder reached through a link all name the file
// at the link path itself, which must never be removed.
int linkIntoDirectory(const std::string& target, const std::string& directory,
                      const std::vector<FileIdentity>& kept) {
  if (access(target.c_str(), R_OK) != 0) return 0;
  std::vector<char> copy(target.begin(), target.end());
  copy.push_back('\0');
  const std::string name = basename(copy.data());
  std::string linkPath = directory + "/" + name;
  if (isWorkingFileName(name)) {
    QEX_SYSLOG_ONCE(LOG_WARNING,
                    "symbolic link path(%s) is the name of a working file of QEX; no link to %s is made, so that "
                    "the working file is never written into it.",
                    linkPath.c_str(), target.c_str());
    return -1;
  }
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

}  // namespace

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
      m_firstThreadNumber(100) {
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
    std::string reason;
    m_logFile.reset(openLogFile(m_logFileLocation, reason));
    if (m_logFile.get() < 0) {
      int err = errno;
      QEX_SYSLOG_ONCE(LOG_ERR, "Error opening QEX log file [%s]: %d - %s", m_logFileLocation.c_str(), err,
                      reason.c_str());
    }
  }
  if (m_debugLogDestination == LOG_TO_FILE && debugEnabled) {
    std::string reason;
    m_debugFile.reset(openLogFile(m_debugLogFileLocation, reason));
    if (m_debugFile.get() < 0) {
      int err = errno;
      QEX_SYSLOG_ONCE(LOG_ERR, "Error opening the QEX debug log file[%s]: %d - %s", m_debugLogFileLocation.c_str(),
                      err, reason.c_str());
    }
  }

  // The files the logger writes to are never removed for a link.
  std::vector<FileIdentity> logFiles;
  struct stat st {};
  for (const qexFileDescriptor* file : {&m_logFile, &m_debugFile}) {
    if (file->get() >= 0 && fstat(file->get(), &st) == 0) logFiles.emplace_back(st.st_dev, st.st_ino);
  }
  const std::string linkDirectory = platformCheck::getDirectoryPath() + "/tmp";
  if (m_logDestination == LOG_TO_FILE) linkIntoDirectory(m_logFileLocation, linkDirectory, logFiles);
  if (m_debugLogDestination == LOG_TO_FILE) linkIntoDirectory(m_debugLogFileLocation, linkDirectory, logFiles);
  linkIntoDirectory(qexHostRoot::path(kBackupLogDirectory), linkDirectory, logFiles);
}

Logger::~Logger() {
  m_logFile.reset();
  m_debugFile.reset();
  m_telemetryFile.reset();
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
  // Callers log between a failed call and their look at its errno: a line
  // leaves errno as it found it.
  const int callerErrno = errno;
  if (destination == LOG_TO_FILE) {
    logIntoFile(tag, message, module, line);
  } else if (destination == LOG_TO_SYSLOG) {
    logIntoSyslog(tag, message, module, line);
  }
  errno = callerErrno;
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
  const qexFileDescriptor* file = nullptr;
  if (contains(tag, "DEBUG")) {
    file = &m_debugFile;
  } else if (contains(tag, "ERROR") || contains(tag, "WARNING") || contains(tag, "INFO")) {
    file = &m_logFile;
  }
  if (file != nullptr && file->get() >= 0) {
    // One write per line (the file is opened for appending), so lines
    // never mix with the crash report's raw writes.
    qexOwnFile::writeAll(file->get(),
                         stamp + " " + tag + " " + std::to_string(thread) + " " + lineText(line) + " " + module + ": " +
                             message + "\n");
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
  qexFileDescriptor* file = fileName == m_logFileLocation        ? &m_logFile
                            : fileName == m_debugLogFileLocation ? &m_debugFile
                                                                 : nullptr;
  if (file != nullptr) {
    file->reset();
    std::remove(fileName.c_str());
    std::string reason;
    file->reset(openLogFile(fileName, reason));
  }
  unlock();
}

}  // namespace CoreLogging
