// The esxtop sample is read into a buffer no larger than its output needs:
// a limit-sized buffer per build is memory the allocator keeps afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "HostResourceManager.h"
#include "hostsideTestHelpers.h"

namespace {
// The largest allocation made while armed.
std::atomic<bool> gWatching{false};
std::atomic<std::size_t> gLargest{0};
}  // namespace

void* operator new(std::size_t size) {
  if (gWatching) {
    std::size_t seen = gLargest.load();
    while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced pair allocates with malloc and frees with free; the compiler
// cannot see that they belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

TEST(EsxtopRead, BufferFollowsTheOutput) {
  hostside::setEsxtopFixture("esxtop-memory.csv");
  HostResourceManager* host = HostResourceManager::getInstance();
  ASSERT_EQ(host->getTotalPhysicalMemory().size(), 2u);  // paths and logger exist before watching
  gLargest = 0;
  gWatching = true;
  std::vector<double> memory = host->getTotalPhysicalMemory();
  gWatching = false;
  ASSERT_EQ(memory.size(), 2u);
  EXPECT_GT(memory[0], 0.0);
  EXPECT_LT(gLargest.load(), std::size_t{256 * 1024});
}
