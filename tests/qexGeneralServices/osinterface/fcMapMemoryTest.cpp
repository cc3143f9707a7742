// Building the Fibre Channel maps costs memory in step with the tool output
// it reads, not with the reader's bound: the access is built on its first
// use, while the other managers allocate in the same heap, and a block of
// the whole bound there stays behind as a hole. The program's own operator
// new records the largest block asked for while the maps are built.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <new>
#include <string>

#include "qexFCTestHost.h"
#include "qexFCVMwareInterface.h"

namespace {

std::atomic<bool> recording{false};
std::atomic<size_t> largest{0};

void note(size_t size) {
  if (!recording.load(std::memory_order_relaxed)) return;
  size_t seen = largest.load();
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}

}  // namespace

// GCC takes the free() of these replacements for a mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  note(size);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(FCMapMemory, BlocksGrowWithTheToolOutputNotWithTheBound) {
  qexFCTest::prepareHost();
  std::list<std::string> names;
  largest = 0;
  recording = true;
  {
    qexFCVMwareInterface access;
    access.populateFCInstances(names);
  }
  recording = false;
  EXPECT_EQ(names, (std::list<std::string>{"vmhba2", "vmhba3"})) << "the maps were built";
  EXPECT_LT(largest.load(), size_t(64) << 10) << "largest block asked for while the maps were built";
}

}  // namespace
