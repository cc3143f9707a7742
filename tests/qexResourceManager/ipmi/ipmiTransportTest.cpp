// The IPMI transport against an in-process RMC that records raw frames.
#include "IPMIUtils.h"
#include "qexStopNotice.h"
#include "rmcTestServers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using rmcTest::FakeRmc;
using Packet = FakeRmc::Packet;

namespace {

// Accepts every frame; the index it hands out is 0x0100 + frame number so
// that the echo into the next frame is visible.
Packet acceptAll(const Packet&, size_t n) {
  // n counts frames from 0, so the answer to frame 0 hands out 0x0101, which frame 1 must send
  // back. The answer holds a completion code, the transfer status, the index with its low byte
  // first, and the exit status.
  uint16_t next = static_cast<uint16_t>(0x0100 + n + 1);
  return {0x00, 0x00, static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>(next >> 8), 0x00};
}

// The letters repeat every 26 bytes while frames carry 33 or 57, so neighbouring chunks begin with
// different letters and a swapped or repeated chunk shows.
std::string textOf(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// Reads a little-endian number. The top byte is widened to unsigned first, since shifting it left
// by 24 as an int could reach the sign bit.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

TEST(RmcCliFraming, FramesCarryNameLengthAndPayloadInOrder) {
  struct Case {
    size_t textLength;
    size_t frames;
  };
  // The payload is the text and its NUL; the first frame takes 33 bytes of it and later ones 57.
  // So 32 + 1 fits one frame, 89 + 1 fills two, and 90 + 1 needs a third. For 20000, 19968 bytes
  // are left after the first frame, which rounds up to 351 more, 352 in all.
  const Case cases[] = {{32, 1}, {33, 2}, {89, 2}, {90, 3}, {20000, 1 + (20001 - 33 + 56) / 57}};
  for (const Case& c : cases) {
    SCOPED_TRACE("text length " + std::to_string(c.textLength));
    FakeRmc rmc(acceptAll);
    const std::string text = textOf(c.textLength);
    ASSERT_EQ(0, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("WriteInventory", text));
    std::vector<Packet> frames = rmc.requests();
    ASSERT_EQ(c.frames, frames.size());

    std::string stream;  // payload bytes as they arrived, NUL included
    for (size_t i = 0; i < frames.size(); ++i) {
      const Packet& f = frames[i];
      ASSERT_EQ(62u, f.size()) << "frame " << i;
      EXPECT_EQ(0x3A, f[0]);
      EXPECT_EQ(0x80, f[1]);
      const uint8_t* d = f.data() + 2;
      uint16_t index = static_cast<uint16_t>(d[0] | (d[1] << 8));
      size_t at, room;
      // The first frame's data holds the index (bytes 0-1), 0x14 (2), the name padded with zeros
      // (3-22), the payload length (23-26) and payload from 27. Later frames hold the index, a
      // zero and payload from 3. Both layouts fill the 60 data bytes: 27 + 33 and 3 + 57.
      if (i == 0) {
        EXPECT_EQ(0, index);
        EXPECT_EQ(0x14, d[2]);
        EXPECT_STREQ("WriteInventory", reinterpret_cast<const char*>(d + 3));
        for (size_t k = 3 + 14; k < 23; ++k) EXPECT_EQ(0, d[k]);
        EXPECT_EQ(c.textLength + 1, u32(d + 23));
        at = 27;
        room = 33;
      } else {
        EXPECT_EQ(0x0100 + i, index) << "frame " << i;
        EXPECT_EQ(0, d[2]);
        at = 3;
        room = 57;
      }
      // The last frame takes just what is left: for a text of 33 the two frames carry 33 bytes and
      // 1 byte.
      size_t take = std::min(room, c.textLength + 1 - stream.size());
      stream.append(reinterpret_cast<const char*>(d + at), take);
      for (size_t k = at + take; k < 60; ++k) ASSERT_EQ(0, d[k]) << "frame " << i << " byte " << k;
    }
    ASSERT_EQ(c.textLength + 1, stream.size());
    EXPECT_EQ('\0', stream.back());
    EXPECT_EQ(text, stream.substr(0, c.textLength));
  }
}

TEST(RmcCliTransferStatus, StatusesAboveTwoStopTheTransferWithTheirText) {
  // Indexed by transfer status. The entries for 0 to 2 are not looked up; 7 and 9 have no text of
  // their own and get the general one, and only 8 adds the payload size.
  const char* texts[] = {
      nullptr,
      nullptr,
      nullptr,
      "Transfer Status is 0x3[Error in index] and Cmd Exit Status is 0x7",
      "Transfer Status is 0x4[Cli entries full] and Cmd Exit Status is 0x7",
      "Transfer Status is 0x5[Provided command not supported] and Cmd Exit Status is 0x7",
      "Transfer Status is 0x6[Memory could not be allocated] and Cmd Exit Status is 0x7",
      "RMC Cli Command Execution failed",
      "Transfer Status is 0x8[Request command length exceeded] and Cmd Exit Status is 0x7. Payload size:100",
      "RMC Cli Command Execution failed",
  };
  for (uint8_t status = 0; status <= 9; ++status) {
    SCOPED_TRACE("transfer status " + std::to_string(status));
    FakeRmc rmc([status](const Packet&, size_t n) {
      return Packet{0x00, status, static_cast<uint8_t>(n + 1), 0x00, 0x07};
    });
    const std::string text = textOf(100);  // three frames
    ipmi::IPMIUtils device;
    uint8_t ts = 0xEE, es = 0xEE;
    // RMC_CLI_Exec returns 1 once the RMC has answered properly, even with a refusal, which shows
    // only in the two statuses. RMC_CLI_Cmd_Execution below turns the outcome into 0 for success
    // and 1 for failure.
    EXPECT_EQ(1, device.RMC_CLI_Exec("MPEventGen", text, &ts, &es));
    if (status <= 2) {
      EXPECT_EQ(3u, rmc.requests().size());
      EXPECT_EQ(0xEE, ts) << "statuses stay untouched on a completed transfer";
    } else {
      EXPECT_EQ(1u, rmc.requests().size());
      EXPECT_EQ(status, ts);
      EXPECT_EQ(0x07, es);
      EXPECT_EQ(texts[status], ipmi::IPMIUtils::transferStatusText(status, 0x07, text.size()));
    }
    EXPECT_EQ(status <= 2 ? 0 : 1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", text));
  }
}

TEST(RmcCliTransferStatus, AnswersWithoutFourGoodStatusBytesFailTheCommand) {
  struct Case {
    const char* what;
    Packet answer;
  };
  const Case cases[] = {
      {"completion code 0xC1", {0xC1, 0x00, 0x01, 0x00, 0x00}},
      {"completion code 0xFF alone", Packet(1, 0xFF)},
      {"two status bytes", {0x00, 0x00, 0x01}},
      {"three status bytes", {0x00, 0x00, 0x01, 0x00}},
      {"completion code only", Packet(1, 0x00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRmc rmc([&c](const Packet&, size_t) { return c.answer; });
    ipmi::IPMIUtils device;
    uint8_t ts = 0xEE, es = 0xEE;
    // A return of 0 means that the exchange itself failed; the transfer status is then overwritten
    // with 0, not left at 0xEE.
    EXPECT_EQ(0, device.RMC_CLI_Exec("MPEventGen", textOf(100), &ts, &es));
    EXPECT_EQ(1u, rmc.requests().size()) << "no frame after a failed one";
    EXPECT_EQ(0, ts);
    EXPECT_EQ(1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", "{}"));
  }
}

TEST(RmcCliTransferStatus, SilentRmcTimesOut) {
  FakeRmc rmc([](const Packet&, size_t) { return Packet{}; });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", "{}"));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(ipmi::kAnswerTimeoutMs - 100));
  EXPECT_LT(took, std::chrono::milliseconds(ipmi::kAnswerTimeoutMs + 10000));
}

TEST(DoorBell, AnswerTextDecidesAndIsBoundedByTheBuffer) {
  struct Case {
    const char* what;
    std::string text;
    bool wantsInventory;
  };
  // The word may stand anywhere in the text but must lie whole within the first 254 bytes: 240 +
  // 14 letters end exactly there, while 241 + 14 lose the last letter and do not match.
  const Case cases[] = {
      {"exact", "WriteInventory", true},
      {"inside other text", "xxWriteInventory yy", true},
      {"other request", "WriteEvents", false},
      {"empty", "", false},
      {"254 bytes, no zero, word at the end", std::string(240, 'A') + "WriteInventory", true},
      {"word cut at the 254th byte", std::string(241, 'A') + "WriteInventory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRmc rmc([&c](const Packet& req, size_t) {
      Packet r(1 + c.text.size(), 0x00);
      if (req.size() == 2 && req[0] == 0x3A && req[1] == 0x81)
        for (size_t k = 0; k < c.text.size(); ++k) r[1 + k] = static_cast<uint8_t>(c.text[k]);
      return r;
    });
    ipmi::IPMIUtils device;
    EXPECT_EQ(c.wantsInventory, device.checkIPMIDBRequest());
    ASSERT_EQ(1u, rmc.requests().size());
    EXPECT_EQ(2u, rmc.requests()[0].size()) << "the door-bell request carries no data";
  }
}

TEST(DoorBell, FailedExchangeIsNoRequest) {
  auto rmc = std::make_unique<FakeRmc>([](const Packet&, size_t) { return Packet{0x00, 'W'}; });
  ipmi::IPMIUtils device;
  // Makes sure the device was open, so that the false below comes from the failed exchange and not
  // from a failed open.
  ASSERT_TRUE(device.isIpmiChannelInitialized());
  rmc.reset();  // the RMC goes away under the open device
  EXPECT_FALSE(device.checkIPMIDBRequest());
}

TEST(IpmiDevice, DescriptorZeroIsAnOpenDevice) {
  FakeRmc rmc(acceptAll);
  // An open takes the lowest free descriptor, so with 0 closed the device gets 0, which a check
  // for values above 0 would take for a failure. The fake RMC is made before this, so it does not
  // take 0 itself. The inner block ends the device before descriptor 0 is restored.
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  bool initialised;
  {
    ipmi::IPMIUtils device;
    initialised = device.isIpmiChannelInitialized();
  }
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_TRUE(initialised);
}

TEST(IpmiDevice, MissingDeviceRunsRecoveryTwiceThenGivesUp) {
  ::unlink(rmcTest::devicePath().c_str());
  qexTest::writeFile(qexTest::simDir() + "/commands.log", "");
  ipmi::IPMIUtils device;
  EXPECT_FALSE(device.isIpmiChannelInitialized());
  std::string log = qexTest::readFile(qexTest::simDir() + "/commands.log");
  const std::string recovery =
      "modprobe ipmi_msghandler\nmodprobe ipmi_si\nmodprobe ipmi_devintf\nmodprobe ipmi_watchdog\n"
      "modprobe ipmi_ssif\nmknod -m 0600 /dev/ipmi0 c 243 0\n";
  EXPECT_EQ(recovery + recovery, log);
}

// Once the daemon stops, a device that cannot be opened costs no recovery
// pauses (two of 3 s each otherwise). In a child: the stop is for good.
TEST(IpmiDevice, StopCutsTheRecoveryPausesShort) {
  ::unlink(rmcTest::devicePath().c_str());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);
    qexStopNotice::raise();
    const auto start = std::chrono::steady_clock::now();
    ipmi::IPMIUtils device;
    const auto took = std::chrono::steady_clock::now() - start;
    // The codes keep the outcomes apart: 2 for a channel that opened, 0 for a quick failure, 1 for
    // a slow one. _exit() leaves the child without running the test program's exit handlers.
    _exit(device.isIpmiChannelInitialized() ? 2 : took < std::chrono::seconds(2) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(2, WEXITSTATUS(status)) << "no device, yet the channel opened";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the recovery waited out its pauses during the stop";
}

TEST(RmcCliStop, StopEndsTheTransferBeforeTheNextFrame) {
  struct Case {
    size_t answeredBeforeStop;  // frames the RMC has answered when the stop comes
  };
  const Case cases[] = {{0}, {1}, {3}};
  const std::string text = textOf(400);  // 1 + 7 frames
  for (const Case& c : cases) {
    SCOPED_TRACE("stop after " + std::to_string(c.answeredBeforeStop) + " frames");
    FakeRmc rmc(acceptAll);
    size_t asked = 0;
    // The transfer asks before each frame. With 1 frame to be answered, the first question
    // compares 0 >= 1 and the frame goes out; the second compares 1 >= 1 and stops the transfer.
    auto stop = [&] { return asked++ >= c.answeredBeforeStop; };
    EXPECT_EQ(1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("WriteInventory", text, stop));
    EXPECT_EQ(c.answeredBeforeStop, rmc.requests().size());
    // Without a stop the command runs whole, from a first frame.
    EXPECT_EQ(0, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("WriteInventory", text));
    std::vector<Packet> frames = rmc.requests();
    // The fake RMC keeps the frames of both commands. The whole one has 401 bytes, 33 + 6 * 57 +
    // 26, which makes 8 frames.
    ASSERT_EQ(c.answeredBeforeStop + 8, frames.size());
    // This byte is 0x14 in a first frame and 0 in later ones, so the new command did not carry on
    // from the stopped one.
    EXPECT_EQ(0x14, frames[c.answeredBeforeStop][4]);
  }
}

// Another command holds the transport (a long push under way): a door-bell
// query and a command given a stop check give up once it says stop and they
// are woken, with no exchange; without one they wait for the lock.
TEST(RmcCliStop, WaitForTheTransportEndsOnStop) {
  FakeRmc rmc(acceptAll);
  std::atomic<bool> stopping{false};
  auto stop = [&] { return stopping.load(); };
  std::unique_ptr<qexTransportLock::Holder> held(
      new qexTransportLock::Holder(ipmi::IPMIUtils::mlock, qexTransportLock::StopCheck()));
  auto bell = std::async(std::launch::async, [&] {
    ipmi::IPMIUtils device;
    return device.checkIPMIDBRequest(stop);
  });
  auto command = std::async(std::launch::async,
                            [&] { return ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", "{}", stop); });
  EXPECT_EQ(std::future_status::timeout, bell.wait_for(std::chrono::milliseconds(300))) << "the lock is held";
  // The flag is set before the wake; a waiter woken earlier would find it false and wait on.
  stopping.store(true);
  ipmi::IPMIUtils::wakeWaiters();
  const bool bellEnded = bell.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const bool commandEnded = command.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Released before get(), so that a task still waiting for the lock can finish and the test
  // reports a failure instead of hanging.
  held.reset();
  EXPECT_TRUE(bellEnded) << "the door bell waited for the transport";
  EXPECT_TRUE(commandEnded) << "the command waited for the transport";
  EXPECT_FALSE(bell.get());
  EXPECT_EQ(1, command.get());
  EXPECT_TRUE(rmc.requests().empty());
}
