// The I/O matrix: the start-up load of the shipped data file, and on a large
// generated data file (made by the product's generator at build time) the
// integrity check and decoding, the plug-in's parse into the row map and the
// look-ups the device code makes.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "IioMatrixLoader.h"
#include "ioCardsData.h"
#include "qexIOMatrixIntegrity.h"
#include "secureFileInterface.h"

namespace {

std::string buildDir() {
  const char* dir = std::getenv("QEX_BUILD_DIR");
  return dir ? dir : "";
}
std::string largeDataFile() { return buildDir() + "/gen/bench/iomatrix-large.db"; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The integrity value the generator wrote into its header for the large file.
long long largeFileIntegrity() {
  const std::string header = readFile(buildDir() + "/gen/bench/iomatrix-large.h");
  const std::string marker = "QEX_IOMATRIX_EXPECTED_HASH = ";
  const size_t at = header.find(marker);
  return at == std::string::npos ? 0 : std::strtoll(header.c_str() + at + marker.size(), nullptr, 10);
}

// The large file checked and decoded, or empty.
std::string decodeLargeFile() {
  secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
  std::string decoded;
  if (!reader.verifyFileAndDecodeOutput(largeDataFile(), largeFileIntegrity(), decoded)) return "";
  return decoded;
}

// The plug-in, opened as the core library opens it.
class Plugin {
 public:
  Plugin() : m_handle(dlopen("libiocatalog.so", RTLD_LAZY | RTLD_GLOBAL)) {
    if (m_handle == nullptr) return;
    m_create = reinterpret_cast<qexCreateIOMatrixLoaderFn>(dlsym(m_handle, "createObject"));
    m_destroy = reinterpret_cast<qexDestroyIOMatrixLoaderFn>(dlsym(m_handle, "destroyObject"));
  }
  ~Plugin() {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool ready() const { return m_create != nullptr && m_destroy != nullptr; }
  int load(const std::string& text, qexIODeviceMap& out) {
    IioMatrixLoader* loader = m_create();
    int rc = loader->loadIOMatrixMapfromCSV(text, out);
    m_destroy(loader);
    return rc;
  }

 private:
  void* m_handle;
  qexCreateIOMatrixLoaderFn m_create = nullptr;
  qexDestroyIOMatrixLoaderFn m_destroy = nullptr;
};

// The map owns its rows; an NVMe row sits under two keys.
void release(qexIODeviceMap& map) {
  std::set<qexIODevice*> rows;
  for (auto& entry : map) rows.insert(entry.second);
  for (qexIODevice* row : rows) delete row;
  map.clear();
}

// The start-up load as the core library runs it (integrity check, decoding,
// the plug-in's parse), on the shipped file with the integrity value built
// into libqex. The singleton's own load is meant to run once per process, so
// it is repeated here on a map of the benchmark's own.
void BM_IOMatrixShippedLoad(benchmark::State& state) {
  const std::string path = ioCardsData::getInstance()->getCSVPath();
  Plugin plugin;
  if (!plugin.ready()) {
    state.SkipWithError("no plug-in");
    return;
  }
  size_t keys = 0;
  for (auto _ : state) {
    secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
    std::string decoded;
    qexIODeviceMap map;
    if (!reader.verifyFileAndDecodeOutput(path, QEX_IOMATRIX_EXPECTED_HASH, decoded) ||
        plugin.load(decoded, map) != 0) {
      state.SkipWithError("the shipped data file did not load");
      break;
    }
    keys = map.size();
    state.PauseTiming();
    release(map);
    state.ResumeTiming();
  }
  state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_IOMatrixShippedLoad)->Unit(benchmark::kMicrosecond);

void BM_IOMatrixLargeVerifyAndDecode(benchmark::State& state) {
  const std::string path = largeDataFile();
  const long long expected = largeFileIntegrity();
  size_t size = 0;
  for (auto _ : state) {
    secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
    std::string decoded;
    if (!reader.verifyFileAndDecodeOutput(path, expected, decoded)) {
      state.SkipWithError("the large data file did not verify");
      break;
    }
    size = decoded.size();
  }
  state.counters["file_bytes"] = static_cast<double>(readFile(path).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_IOMatrixLargeVerifyAndDecode)->Unit(benchmark::kMillisecond);

void BM_IOMatrixLargeParse(benchmark::State& state) {
  const std::string text = decodeLargeFile();
  Plugin plugin;
  if (text.empty() || !plugin.ready()) {
    state.SkipWithError("no large data file or no plug-in");
    return;
  }
  size_t keys = 0;
  for (auto _ : state) {
    qexIODeviceMap map;
    if (plugin.load(text, map) != 0) {
      state.SkipWithError("the plug-in refused the text");
      break;
    }
    keys = map.size();
    state.PauseTiming();
    release(map);
    state.ResumeTiming();
  }
  state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_IOMatrixLargeParse)->Unit(benchmark::kMillisecond);

// Look-ups in the large map: every key in turn, then as many misses.
void BM_IOMatrixLargeLookup(benchmark::State& state) {
  const std::string text = decodeLargeFile();
  Plugin plugin;
  qexIODeviceMap map;
  if (text.empty() || !plugin.ready() || plugin.load(text, map) != 0 || map.empty()) {
    state.SkipWithError("no large map");
    return;
  }
  std::vector<std::string> keys;
  for (auto& entry : map) keys.push_back(entry.first);
  for (auto& entry : map) keys.push_back(entry.first + "x");
  size_t next = 0;
  size_t found = 0;
  for (auto _ : state) {
    auto it = map.find(keys[next]);
    found += it != map.end();
    benchmark::DoNotOptimize(it);
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  benchmark::DoNotOptimize(found);
  state.counters["keys"] = static_cast<double>(map.size());
  release(map);
}
BENCHMARK(BM_IOMatrixLargeLookup);

// The core library's look-up on the shipped map (its one load of the
// process), a known card and a miss.
void BM_IOMatrixShippedQuery(benchmark::State& state) {
  ioCardsData* data = ioCardsData::getInstance();
  // The benchmark function runs several times; the load only on the first.
  static const int loaded = data->loadAndPopulateIOMatrixFromCSV();
  if (loaded != 0 || data->queryIOMatrix("8086157280860007") == nullptr) {
    state.SkipWithError("the shipped data file did not load");
    return;
  }
  const std::string keys[] = {"8086157280860007", "ffff000000000000"};
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data->queryIOMatrix(keys[next]));
    next ^= 1;
  }
}
BENCHMARK(BM_IOMatrixShippedQuery);

}  // namespace
