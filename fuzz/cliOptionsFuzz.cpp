// The client's command line: the input's NUL-separated words as the
// arguments of one run in the full mode. No daemon listens, so a request
// that passes the checks ends at the refused exchange.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qexCliOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"qexCli"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 16; ++i) {
    if (data[i] == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (words.size() < 16 && !word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  runQexCli(static_cast<int>(words.size()), argv.data(), "inject");
  return 0;
}
