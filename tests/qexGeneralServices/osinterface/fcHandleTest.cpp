// Every handle the access opens is closed exactly once, whichever path
// discards its record: a fetch, a new enumeration, a failed read, the end.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "qexFCTestHost.h"
#include "qexFCVMwareInterface.h"

namespace {

TEST(FCHandles, EachOpenedHandleIsClosedOnceOverRebuilds) {
  qexFCTest::prepareHost();
  {
    qexFCVMwareInterface access;  // loads the library again, as the daemon's own does
    qexFCTest::clearCallLog();
    // After each enumeration only its own handles are open: those of the
    // one before were closed by it, not left to the library's release.
    auto onlyTheLastTwoOpen = [](int round) {
      int unknown = 0;
      std::map<unsigned, int> closes = qexFCTest::closesPerOpenedHandle(unknown);
      std::vector<Json::Value> opens = qexFCTest::calls("OpenAdapter");
      ASSERT_GE(opens.size(), 2u);
      for (size_t i = 0; i + 2 < opens.size(); ++i)
        EXPECT_EQ(1, closes[opens[i]["handle"].asUInt()]) << "round " << round << ": handle " << i << " still open";
      for (size_t i = opens.size() - 2; i < opens.size(); ++i)
        EXPECT_EQ(0, closes[opens[i]["handle"].asUInt()]) << "round " << round << ": the new enumeration's handle";
    };
    for (int round = 0; round < 3; ++round) {
      std::list<std::string> names;
      access.populateFCInstances(names);  // a rebuild: enumerate,
      ASSERT_EQ(2u, names.size());
      onlyTheLastTwoOpen(round);
      FCDeviceInfo port;
      access.fetchFCProperties("vmhba2", port);  // fetch one port (closing its handle),
      access.fetchFCProperties("vmhba2", port);  // fetch it again (nothing left to close),
      access.discoverFCStatusInfo("vmhba3", port);  // and query the other one's state
    }
    std::list<std::string> names;
    access.populateFCInstances(names);  // the last enumeration stays unread
    onlyTheLastTwoOpen(3);
  }
  int unknown = 0;
  std::map<unsigned, int> closes = qexFCTest::closesPerOpenedHandle(unknown);
  EXPECT_EQ(0, unknown);
  EXPECT_EQ(3u * 3 + 2, closes.size()) << "each round opens 2 and 1 for the status query";
  for (const auto& handle : closes) EXPECT_EQ(1, handle.second) << "vendor handle " << handle.first;
  EXPECT_EQ(1u, qexFCTest::calls("FreeLibrary").size());
}

}  // namespace
