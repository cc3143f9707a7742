#include "qexMdadmPlatformVersion.h"

#include <unistd.h>

#include <cerrno>

#include "qexCommandRunner.h"
#include "qexCommandText.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexPlatformVersionTable.h"

namespace {

constexpr const char* kTag = "STOR_LB";

struct Cache {
  std::string output;  // the table lines of mdadm's answer, newlines kept
  qexPlatformVersionTable table;
  bool parsed = false;  // set after a parse and when mdadm is missing
};

Cache& cache() {
  static Cache c;
  return c;
}

// The rooted path of mdadm at its usual places; "" when neither is there.
std::string mdadmPath() {
  for (const char* place : {"/usr/sbin/mdadm", "/sbin/mdadm"}) {
    std::string path = qexHostRoot::path(place);
    if (access(path.c_str(), R_OK | X_OK) == 0) return path;
  }
  return "";
}

// mdadm's platform details are a few dozen lines.
const size_t kMaxPlatformDetails = 64 * 1024;

// Runs mdadm and keeps the lines of its answer that the table reads; false
// when the run did not complete (the next call tries again).
bool readPlatformDetails(const std::string& mdadm, std::string& output) {
  const std::string command = qexCommandText::shellWord(mdadm) + " --detail-platform";
  qexCommandRunner::Result run = qexCommandRunner::run(command, qexCommandRunner::withBound(kMaxPlatformDetails));
  if (!run.completed()) {
    QEX_LOG_ERROR(kTag, "popen(%s) failed: %d", command.c_str(), errno);
    return false;
  }
  const std::string& raw = run.output;
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(start, end - start);
    if (qexPlatformVersionTable::isTableLine(line)) output += line + "\n";
    start = end + 1;
  }
  QEX_LOG_DEBUG(kTag, "mdadm output:\n%s\n", output.c_str());
  return true;
}

void load(Cache& c) {
  const std::string mdadm = mdadmPath();
  if (mdadm.empty()) {
    QEX_LOG_DEBUG(kTag, "Unable to find mdadm at standard locations.");
    c.parsed = true;
    return;
  }
  std::string output;
  if (!readPlatformDetails(mdadm, output)) return;
  c.output += output;
  c.table.parse(c.output);
  c.parsed = true;
}

}  // namespace

namespace qexMdadmPlatformVersion {

std::string find(const std::string& pciLocation) {
  Cache& c = cache();
  if (!c.parsed) load(c);
  const std::string* version = c.table.find(pciLocation);
  return version ? *version : "";
}

}  // namespace qexMdadmPlatformVersion
