// A program that links libqex runs none of the Fibre Channel access's tools
// and loads none of its vendor libraries until it asks for the access; the
// callers that ask first, at the same moment, share one access built once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qexFCTestHost.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"

namespace {

// How many times the ESXi tools were asked for the alias list.
size_t aliasListRuns() {
  const std::string log = qexTest::readFile(qexTest::simDir() + "/commands.log");
  size_t runs = 0;
  for (size_t at = log.find("esxcli device alias list"); at != std::string::npos;
       at = log.find("esxcli device alias list", at + 1))
    ++runs;
  return runs;
}

TEST(FCAccessFirstUse, BuiltOnTheFirstRequestNotWhileTheLibraryLoads) {
  qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
  ASSERT_NE(os, nullptr) << "the OS interface itself exists from the library's load";
  EXPECT_EQ(aliasListRuns(), 0u) << "no tool ran before the access was asked for";
  EXPECT_TRUE(qexFCTest::calls("LoadLibrary").empty()) << "no vendor library loaded before it was asked for";

  // The first requests, from several threads let go together.
  qexFCTest::prepareHost();
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  const size_t kCallers = 4;
  std::vector<qexFCInterface*> got(kCallers, nullptr);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return go; });
      }
      got[i] = os->getFCInterface();
    });
  }
  {
    std::lock_guard<std::mutex> hold(m);
    go = true;
  }
  cv.notify_all();
  for (std::thread& t : callers) t.join();
  ASSERT_NE(got[0], nullptr);
  for (qexFCInterface* access : got) EXPECT_EQ(access, got[0]);
  EXPECT_EQ(os->getFCInterface(), got[0]);
  EXPECT_EQ(aliasListRuns(), 1u) << "the maps were built once, on the first request";
  EXPECT_EQ(qexFCTest::calls("LoadLibrary").size(), 1u);
}

}  // namespace
