// An allocation failure while the I/O matrix loads is a failed load, not an
// abort: the daemon then ends in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ioCardsData.h"
#include "ioMatrixLog.h"

namespace {
// While armed, every allocation of this size or more fails. Reading the data
// file needs one.
std::atomic<bool> gFailLargeAllocations{false};
const std::size_t kLarge = 2048;
}  // namespace

void* operator new(std::size_t size) {
  if (gFailLargeAllocations && size >= kLarge) throw std::bad_alloc();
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

TEST(IOCardsDataAlloc, AllocationFailureIsAFailedLoad) {
  ioCardsData* data = ioCardsData::getInstance();
  data->getCSVPath();  // the logger, configuration and base paths exist before the allocator fails
  qexTest::logWatch log;
  gFailLargeAllocations = true;
  const int failed = data->loadAndPopulateIOMatrixFromCSV();
  gFailLargeAllocations = false;
  EXPECT_EQ(failed, -1);
  EXPECT_TRUE(log.has("[ERROR]")) << log.since();
  EXPECT_EQ(data->queryIOMatrix("8086157280860007"), nullptr);

  ASSERT_EQ(data->loadAndPopulateIOMatrixFromCSV(), 0);
  EXPECT_NE(data->queryIOMatrix("8086157280860007"), nullptr);
}
