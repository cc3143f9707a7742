// The notifier's polling thread: it polls the ports listed when it starts,
// and a stop ends it without waiting out its pause.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "nicCapturingObserver.h"
#include "nicTestHost.h"
#include "qexNICVmwareEventNotifier.h"

TEST(NicPolling, PollsTheListedPortsAndStopsPromptly) {
  qexNICVmwareEventNotifier* notifier = qexNICVmwareEventNotifier::getInstance();
  nicCapturingObserver observer;
  ASSERT_EQ(notifier->attach(&observer, QEX_ASPECT_ETHERNET_POLLING), 0);
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Down"));
  notifier->updateNICDevicesStatusMap({{"vmnic1", {QEX_STATE_ONLINE, QEX_HEALTH_OK}}});
  ASSERT_EQ(notifier->startMonitoring(), 0);
  for (int i = 0; i < 600 && observer.count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(notifier->stopMonitoring(), 0);  // joins the thread, so the list is settled
  EXPECT_EQ(observer.ids(), std::vector<int>{1384}) << "the first pass runs at once";
  notifier->detach(&observer);

  // A thread started after the stop ends before it polls.
  ASSERT_EQ(notifier->startMonitoring(), 0);
  EXPECT_EQ(notifier->stopMonitoring(), 0);
  EXPECT_EQ(observer.count(), 1u);
}
