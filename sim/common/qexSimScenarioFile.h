// What every vendor-library stand-in needs of its scenario: the path of a
// file in the simulated host's folder (QEX_SIM_DIR), and a JSON file read
// again only when its modification time or size changed. Each stand-in
// compiles its own copy (internal linkage), so libraries loaded side by side
// never share these symbols.
#ifndef QEX_SIM_SCENARIO_FILE_H
#define QEX_SIM_SCENARIO_FILE_H

#include <json/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string simPath(const char* file) {
  const char* dir = std::getenv("QEX_SIM_DIR");
  return std::string(dir ? dir : ".") + "/" + file;
}

// One scenario file and the stamp of the text last read from it.
class qexSimScenarioFile {
 public:
  explicit qexSimScenarioFile(const char* file) : file_(file) {}

  // True with ROOT set when the file changed since the last call: its
  // object, or an empty object when it is gone or does not parse.
  bool reloadIfChanged(Json::Value& root) {
    struct stat st {};
    if (stat(simPath(file_).c_str(), &st) != 0) {
      if (size_ == kGone) return false;
      size_ = kGone;
      root = Json::Value(Json::objectValue);
      return true;
    }
    if (st.st_mtim.tv_sec == seen_.tv_sec && st.st_mtim.tv_nsec == seen_.tv_nsec && st.st_size == size_) return false;
    seen_ = st.st_mtim;
    size_ = st.st_size;
    std::ifstream in(simPath(file_));
    Json::CharReaderBuilder reader;
    reader["allowComments"] = true;
    std::string errors;
    if (!Json::parseFromStream(reader, in, &root, &errors)) root = Json::Value(Json::objectValue);
    return true;
  }

 private:
  static constexpr off_t kGone = -2;
  const char* file_;
  struct timespec seen_ {};
  off_t size_ = -1;
};

}  // namespace

#endif
