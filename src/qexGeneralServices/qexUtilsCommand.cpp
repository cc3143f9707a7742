// Command execution, output parsing, file lines and directory listings.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "qexCommandRunner.h"
#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexStreamReader.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_UTILS";

// regerror cuts a longer message to fit and still ends it with a NUL, so the buffer is a valid
// text in either case.
std::string regexErrorText(int code, const regex_t* expression) {
  char text[256];
  regerror(code, expression, text, sizeof text);
  return text;
}

std::string trimmed(const std::string& text) {
  std::string out;
  qexUtils::trimLeadingTrailingSpaces(text, out);
  return out;
}

// The directory as this host sees it, "/" put in front of a relative name.
std::string listingPath(const std::string& directory) {
  // A relative "proc/net" becomes "/proc/net" and an empty name becomes "/"; the test for empty
  // comes first so that directory[0] is looked at only when there is a character.
  std::string path = (!directory.empty() && directory[0] == '/') ? directory : "/" + directory;
  return qexHostRoot::path(path);
}

// Uses lstat because stat would follow the link and report its target. A path that cannot be
// examined counts as no link, so the listing goes on to scandir and gives -1 there.
bool isSymbolicLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Both placements are fed from the same backward walk. For the entries a, b, c, FrontAscending
// inserts c, then b, then a at the front, giving a, b, c ahead of what names already held;
// BackDescending appends c, b, a behind it.
enum class Placement { FrontAscending, BackDescending };

// Reads the directory sorted by name and adds the kept names; the number of
// entries read, "." and ".." included, or -1 when it cannot be read.
template <typename Keep>
int listDirectory(const std::string& path, Keep keep, Placement placement, std::vector<std::string>& names) {
  // scandir allocates each entry and the array itself. An entry is freed once its name has been
  // copied into names, the array after the loop.
  struct dirent** entries = nullptr;
  int count = scandir(path.c_str(), &entries, nullptr, alphasort);
  if (count < 0) return -1;
  for (int i = count - 1; i >= 0; --i) {
    const char* name = entries[i]->d_name;
    if (keep(name)) {
      if (placement == Placement::FrontAscending)
        names.insert(names.begin(), name);
      else
        names.push_back(name);
    }
    std::free(entries[i]);
  }
  std::free(entries);
  // This is not the number of names added: a directory with three files of which none is kept
  // still gives 5, counting the two dot entries.
  return count;
}

}  // namespace

std::vector<std::string> qexUtils::executeCliCommandAndFetchOutput(std::string command) {
  QEX_LOG_DEBUG(kTag, "The command is %s", command.c_str());
  qexCommandRunner::Result run = qexCommandRunner::run(command);
  // A run that did not complete (the runner logged why) gives no lines, as a
  // command that could not be started.
  if (!run.completed()) return {};
  return qexSplitLines(run.output, 2047);
}

// Each line is split at its first colon, so "Time: 09:05" gives the key "Time:" and the value
// "09:05", joined as " ,Time: 09:05". A line without a colon has an empty key: "abc" becomes " ,
// abc".
std::string qexUtils::parseEsxiCommandOutputAsCsv(std::vector<std::string> lines) {
  std::string joined;
  for (const std::string& line : lines) {
    std::string text = trimmed(line);
    size_t colon = text.find(':');
    std::string key = colon == std::string::npos ? "" : text.substr(0, colon + 1);
    std::string value = trimmed(colon == std::string::npos ? text : text.substr(colon + 1));
    joined += " ," + key + " " + value;
  }
  return joined;
}

std::string qexUtils::getValueByRegexFromLocalcli(std::string text, std::string pattern) {
  regex_t expression;
  int rc = regcomp(&expression, pattern.c_str(), REG_EXTENDED);
  // Nothing was compiled on this path, so it returns without regfree; once compilation has
  // succeeded, both outcomes of regexec reach the regfree below.
  if (rc != 0) {
    QEX_LOG_WARNING(kTag, "Error Compiling Regex, Return Value: %d, Error Info: %s", rc,
                    regexErrorText(rc, &expression).c_str());
    return "";
  }
  std::string value;
  regmatch_t match[1];
  rc = regexec(&expression, text.c_str(), 1, match, 0);
  if (rc != 0) {
    QEX_LOG_DEBUG(kTag, "Error detecting valueType : %s", regexErrorText(rc, &expression).c_str());
  } else {
    std::string matched = text.substr(match[0].rm_so, match[0].rm_eo - match[0].rm_so);
    size_t colon = matched.find(':');
    // A pattern such as "x*" can match with zero length, so a successful regexec does not yet mean
    // there is any text.
    if (matched.empty()) {
      QEX_LOG_WARNING(kTag, "Issue in identifying details from localcli output : %s", text.c_str());
    } else if (colon != std::string::npos && colon + 2 <= matched.size()) {
      // Skips the colon and the one character after it: "Size: 512" has its colon at 4, so the
      // value starts at 6. The length test keeps substr from throwing: "Size:" has 5 characters,
      // and position 6 would be out of range.
      value = matched.substr(colon + 2);
    }
  }
  regfree(&expression);
  return value;
}

// On true the compiled expression stays in the caller's buffer, and the caller releases it with
// regfree. matches[0] is the whole match, the following elements are the groups of the pattern.
bool qexUtils::executeRegexExpAndFetchOutput(std::string text, std::string pattern, re_pattern_buffer* buffer,
                                             regmatch_t* matches, int count) {
  // matches may be null only when count is 0. A negative count has to be turned away here, because
  // the casts to size_t below would make it enormous.
  if (buffer == nullptr || (count > 0 && matches == nullptr) || count < 0) return false;
  std::memset(matches, 0, sizeof(regmatch_t) * static_cast<size_t>(count));
  int rc = regcomp(buffer, pattern.c_str(), REG_EXTENDED);
  if (rc != 0) {
    QEX_LOG_DEBUG(kTag, "Error Compiling Regex, Return Value: %d, Error Info: %s", rc,
                  regexErrorText(rc, buffer).c_str());
    return false;
  }
  rc = regexec(buffer, text.c_str(), static_cast<size_t>(count), matches, 0);
  if (rc != 0) {
    QEX_LOG_DEBUG(kTag, "Error detecting match : %s", regexErrorText(rc, buffer).c_str());
    return false;
  }
  QEX_LOG_DEBUG(kTag, "Regex execution is successful");
  return true;
}

// With "(" and ")", the text "a(b)c" gives begin 2 and e 3, hence "b". Without start the result is
// the text up to end, and without either the whole text. The end is searched from the beginning of
// the text; if its first place lies before begin, everything after start is returned.
std::string qexUtils::getSubStr(std::string start, std::string end, std::string text) {
  size_t s = text.find(start);
  if (s == std::string::npos) return text.substr(0, text.find(end));
  size_t begin = s + start.size();
  size_t e = text.find(end);
  if (e != std::string::npos && e >= begin) return text.substr(begin, e - begin);
  return text.substr(begin);
}

// The pattern is a plain substring, not a regular expression. An empty result stands for both an
// unreadable file and no matching line; only the debug log tells them apart.
std::string qexUtils::getLineFromFile(std::string fileName, std::string pattern) {
  std::ifstream in(qexHostRoot::path(fileName));
  if (!in) {
    QEX_LOG_DEBUG(kTag, "Unable to open the file : %s, error : %s", fileName.c_str(), std::strerror(errno));
    return "";
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(pattern) != std::string::npos) return line;
  }
  QEX_LOG_DEBUG(kTag, "The string pattern : %s not found in the file : %s", pattern.c_str(), fileName.c_str());
  return "";
}

int qexUtils::getPCIString(std::string name, std::string& pciOut) {
  // The name goes into a grep pattern of a root shell: only a plain
  // identifier such as vmhba2 is let through.
  if (!qexCommandText::isPlainIdentifier(name)) {
    QEX_LOG_ERROR(kTag, "Refused adapter name [%s]: not a plain identifier.", qexDeviceText::forLog(name).c_str());
    return -1;
  }
  // -a makes grep treat its input as text; on bytes it took for binary it would print a notice in
  // place of the matching line.
  std::string command = "localcli storage core adapter list | grep -a -i '" + name + "'";
  qexCommandRunner::Result run = qexCommandRunner::run(command);
  if (!run.completed()) {
    QEX_LOG_ERROR(kTag, "Error occurred in identifying PCI string.");
    return -1;
  }
  // The result is 1 even when no address was found, and pciOut then keeps its old value, so a
  // caller should clear it beforehand to notice that.
  readPCIString(run.output, pciOut);
  return 1;
}

void qexUtils::readPCIString(const std::string& lines, std::string& pciOut) {
  size_t open = lines.find('(');
  size_t close = lines.find(')');
  if (!lines.empty() && open != std::string::npos && close != std::string::npos && close > open) {
    // For "vmhba2 (0000:3b:00.0)" open is 7 and close is 20, so 20 - 7 - 1 = 12 characters are
    // taken from position 8.
    pciOut = lines.substr(open + 1, close - open - 1);
  }
}

void qexUtils::synchronizePersistentStorage() {
  std::string command = qexCommandText::shellWord(qexHostRoot::path("/bin/vim-cmd")) + " hostsvc/firmware/sync_config";
  int status = qexCommandRunner::run(command).status;
  if (status < 0) {
    // errno is copied before logging, since the calls made for the message may change it.
    int error = errno;
    QEX_LOG_WARNING(kTag, "Failed to synchronize persistent storage: [%d] - [%s]", error,
                    getErrorDescription(error).c_str());
  } else if (status != 0) {
    QEX_LOG_WARNING(kTag, "Failed to synchronize persistent storage. (0x%X)", static_cast<unsigned>(status));
  }
}

int qexUtils::dirList(const std::string& directory, std::vector<std::string>& names) {
  std::string path = listingPath(directory);
  // A link gives 0 and leaves names untouched, which differs from the -1 of a directory that
  // cannot be read.
  if (isSymbolicLink(path)) return 0;
  return listDirectory(path, [](const char* n) { return !isDotEntry(n); }, Placement::FrontAscending, names);
}

int qexUtils::dirListIB(const std::string& directory, std::vector<std::string>& names) {
  std::string path = listingPath(directory);
  if (isSymbolicLink(path)) return 0;
  auto keep = [](const char* n) { return !isDotEntry(n) && std::strstr(n, "ib") != nullptr; };
  return listDirectory(path, keep, Placement::FrontAscending, names);
}

int qexUtils::dirPciList(const std::string& directory, std::vector<std::string>& names) {
  std::string path = listingPath(directory);
  if (isSymbolicLink(path)) return 0;
  // The dot entries need no test of their own, as neither begins with "00"; a name such as
  // "0000:3b:00.0" is kept.
  return listDirectory(path, [](const char* n) { return std::strncmp(n, "00", 2) == 0; },
                       Placement::FrontAscending, names);
}

// Unlike the other listings, this one does not stop at a symbolic link: scandir follows it. The
// names are appended with the last in sort order first, and an empty prefix keeps all but the dot
// entries.
int qexUtils::dirListNvmeNameSpaces(const std::string& directory, std::string prefix, std::vector<std::string>& names) {
  std::string path = listingPath(directory);
  auto keep = [&prefix](const char* n) { return !isDotEntry(n) && std::strncmp(n, prefix.c_str(), prefix.size()) == 0; };
  return listDirectory(path, keep, Placement::BackDescending, names);
}
