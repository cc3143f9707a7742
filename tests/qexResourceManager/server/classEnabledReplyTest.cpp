// What a save and a test event answer before the first inventory push,
// by what the configuration enables: with no class enabled nothing ever
// comes, with any class (the last one, GPUDevices, alone too) the answer is
// that the inventory is not there yet.
#include <gtest/gtest.h>

#include <chrono>

#include "qexConfig.h"
#include "qexMessageInfra.h"
#include "qexRequestHandler.h"

namespace {

uint64_t failed(uint32_t reason) { return qexReplyStatus(QEX_REPLY_FAILED, reason); }

TEST(ClassEnabledReply, AnswersBeforeTheFirstPush) {
  // Built once for each host: QEX_GPU_ONLY tells which one it runs on.
  const bool gpuOnly = QEX_GPU_ONLY != 0;
  ASSERT_EQ(qexConfig::getInstance()->isResourceEnabled(5), gpuOnly);
  for (int id = 0; id < 5; ++id) ASSERT_FALSE(qexConfig::getInstance()->isResourceEnabled(id)) << id;
  const uint64_t eventAnswer = gpuOnly ? failed(QEX_FAILED_HELD_BACK) : failed(QEX_FAILED_NO_CLASS_ENABLED);
  const uint64_t saveAnswer = gpuOnly ? QEX_REPLY_FAILED : failed(QEX_FAILED_NO_CLASS_ENABLED);
  for (const char* payload : {"708", "678", "835 0123456789ABCDEF"}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(sendTestEventWithEventId(payload), eventAnswer) << payload;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << payload;
  }
  EXPECT_EQ(saveInventory("/tmp/inventory.json"), saveAnswer);
}

}  // namespace
