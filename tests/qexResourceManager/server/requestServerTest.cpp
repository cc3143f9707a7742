#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <thread>

#include "GPUResourceManager.h"
#include "HostResourceManager.h"
#include "NICResourceManager.h"
#include "QEXServer.h"
#include "qexEventHandler.h"
#include "qexFileDescriptor.h"
#include "qexJsonAggregator.h"
#include "qexRequestHandler.h"
#include "nicTestHost.h"
#include "requestClient.h"

namespace {
// While set, no delivery thread of the event handler can be started.
std::atomic<bool> deliveryThreadsFail{false};
}  // namespace

// The event handler's thread start, interposed: the delivery thread fails
// to start while deliveryThreadsFail is set; every other thread starts.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
  if (start == startEventGeneration && deliveryThreadsFail.load()) return EAGAIN;
  return real(thread, attr, start, arg);
}

namespace {

using hostside::request;
using hostside::rooted;

long failed(uint32_t reason) { return static_cast<long>(qexReplyStatus(QEX_REPLY_FAILED, reason)); }
long writeFailed(uint32_t reason) { return static_cast<long>(qexReplyStatus(QEX_REPLY_WRITE_FAILED, reason)); }

std::unique_ptr<hostside::SimRmc> rmc;

// The forwarded event texts since the mark.
std::vector<std::string> eventsSince(size_t mark) {
  std::vector<std::string> texts;
  std::vector<Json::Value> all = rmc->commands();
  for (size_t i = mark; i < all.size(); ++i) {
    if (all[i]["name"].asString() == "MPEventGen") texts.push_back(all[i]["payload"].asString());
  }
  return texts;
}

class RequestServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rmc = std::make_unique<hostside::SimRmc>();
    // Something that is not a FIFO stands where the request pipe goes.
    qexTest::writeFile(rooted(QEX_DAEMON_PIPE), "");
    // The host manager has an inventory, so it answers isRunning at once.
    hostside::setEsxtopFixture("esxtop-memory.csv");
    HostResourceManager::getInstance()->cacheBuild();
    QEXServer::initializeQEXServer();
  }
  static void TearDownTestSuite() { rmc.reset(); }
  size_t mark() const { return rmc->commands().size(); }
};

TEST_F(RequestServer, ReplacesANonFifoAtThePipesPath) {
  struct stat st {};
  ASSERT_EQ(::lstat(rooted(QEX_DAEMON_PIPE).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(RequestServer, SaveBeforeTheFirstPushFails) {
  EXPECT_EQ(request(QEX_REQUEST_SAVE_INVENTORY, "/tmp/inventory.json"), 1);
  EXPECT_FALSE(hostside::exists(rooted("/tmp/inventory.json")));
  // Not ready is the answer even where nothing could be written.
  EXPECT_EQ(request(QEX_REQUEST_SAVE_INVENTORY, "/tmp/no-such-folder/inventory.json"), 1);
}

// The packet as received goes to the log escaped: a raw newline inside one
// of its strings starts no line of its own.
TEST_F(RequestServer, ReceivedPacketIsLoggedEscaped) {
  const std::string log = rooted("/var/log/ozrqex/qex.log");
  const size_t before = qexTest::readFile(log).size();
  EXPECT_EQ(request(256, "{\"A\":\"x\nFORGED line\",\"B\":1}"), 0);
  const std::string added = qexTest::readFile(log).substr(before);
  EXPECT_NE(added.find("x\\x0aFORGED line"), std::string::npos) << added;
  EXPECT_EQ(added.find("\nFORGED"), std::string::npos) << added;
}

TEST_F(RequestServer, JsonEventsAreForwardedWithTheirSource) {
  struct Case {
    uint16_t code;
    std::string payload, sent;
  };
  const Case cases[] = {
      {256, "{\"ID\":700,\"EventTime\":\"t\",\"Source\":\"mine\"}",
       "{\"EventTime\":\"t\",\"ID\":700,\"Source\":\"QEX-CLI\"}"},
      {257, "{\"ID\":701}", "{\"ID\":701}"},
      {999, "{\"A\":1,\"B\":2}", "{\"A\":1,\"B\":2,\"Source\":\"QEX-CLI\"}"},
      {256, "[1,2,3]", "[1,2,3]"},
      {256, "{\"ID\":702,\"Text\":\"bad\xff\xfe\xc3(\xe2\x80\xa6" "end\"}",
       "{\"ID\":702,\"Source\":\"QEX-CLI\",\"Text\":\"bad\\ufffd\\ufffd\\ufffd(\\u2026end\"}"},
  };
  for (const Case& c : cases) {
    size_t m = mark();
    EXPECT_EQ(request(c.code, c.payload), 0) << c.payload;
    EXPECT_EQ(eventsSince(m), std::vector<std::string>{c.sent}) << c.payload;
  }
}

// A payload that does not parse as JSON, under any code, is refused: nothing
// reaches the RMC, the reader's reason is logged, and the server goes on.
TEST_F(RequestServer, PayloadsThatAreNotJsonAreRefused) {
  struct Case {
    uint16_t code;
    std::string payload, reason;
  };
  const Case cases[] = {
      {256, "this is {not json", "Syntax error"},
      {256, "", "Syntax error"},
      {999, "", "Syntax error"},
      {257, "{\"A\":1,", "Missing"},
      {256, std::string(1001, '['), "stackLimit"},
  };
  const std::string log = rooted("/var/log/ozrqex/qex.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 20));
    const size_t before = qexTest::readFile(log).size();
    size_t m = mark();
    EXPECT_EQ(request(c.code, c.payload), failed(QEX_FAILED_NOT_JSON));
    EXPECT_TRUE(eventsSince(m).empty());
    const std::string added = qexTest::readFile(log).substr(before);
    EXPECT_NE(added.find("JSON event refused, nothing was sent to the RMC: the payload is not JSON"),
              std::string::npos)
        << added;
    EXPECT_NE(added.find(c.reason), std::string::npos) << added;
  }
  EXPECT_EQ(request(258, "434"), 0) << "the server still answers";
}

TEST_F(RequestServer, RefusedEventIsAnsweredWithOne) {
  const std::string scenario = qexTest::simDir() + "/rmc.json";
  const std::string saved = qexTest::readFile(scenario);
  qexTest::writeFile(scenario, "{\"completionCode\": 193}");
  EXPECT_EQ(request(256, "{\"A\":1,\"B\":2}"), failed(QEX_FAILED_BY_RMC));
  qexTest::writeFile(scenario, "{\"refuseStatus\": 3}");
  EXPECT_EQ(request(256, "{\"A\":1,\"B\":2}"), failed(QEX_FAILED_BY_RMC));
  qexTest::writeFile(scenario, saved);
  EXPECT_EQ(request(258, "434"), 0) << "a test event after a failed JSON event";
}

TEST_F(RequestServer, TestEventsByNumber) {
  size_t m = mark();
  EXPECT_EQ(request(258, "434"), 0);
  std::vector<std::string> sent = eventsSince(m);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("\"ID\":434"), std::string::npos);
  EXPECT_NE(sent[0].find("\"Source\":\"QEX-CLI\""), std::string::npos);

  // Before the first inventory push only the start-up events pass: every
  // other class's event is held back, and the answer says so. The 708 that
  // will be held back is not built: the Ethernet manager, which never ran
  // here, is not asked whether it runs (its three checks take 15 s).
  m = mark();
  for (const char* payload : {"708", "678", "835 0123456789ABCDEF", "1183 FFFFFFFFFFFFFFFF", "390"}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(request(258, payload), failed(QEX_FAILED_HELD_BACK)) << payload;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << payload;
  }
  EXPECT_TRUE(eventsSince(m).empty());
  // Payloads that raise nothing are answered as not sent: letters, a number
  // of no class, and a leading blank (the number text before it is empty).
  testing::internal::CaptureStdout();
  EXPECT_EQ(request(258, "letters"), failed(QEX_FAILED_NO_EVENT));
  EXPECT_EQ(request(258, "1148"), failed(QEX_FAILED_NO_EVENT));
  EXPECT_EQ(request(258, " 708"), failed(QEX_FAILED_NO_EVENT));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid eventId.\nInvalid eventId.\nInvalid eventId.\n");
  EXPECT_TRUE(eventsSince(m).empty());
}

TEST_F(RequestServer, MalformedRecordsDoNotStopTheServer) {
  // A record cut short after its payload's first bytes: the rest reads as zero.
  const int pid = 6161;
  ::unlink(hostside::replyPipe(pid).c_str());
  ASSERT_EQ(::mkfifo(hostside::replyPipe(pid).c_str(), 0600), 0);
  _QEX_MESSAGE_PACKET cut = hostside::makeRequest(258, "434", pid);
  size_t m = mark();
  ASSERT_TRUE(hostside::writeRaw(&cut, 20));
  EXPECT_EQ(hostside::readReply(pid), 0);
  ASSERT_EQ(eventsSince(m).size(), 1u);
  EXPECT_NE(eventsSince(m)[0].find("\"ID\":434"), std::string::npos);

  // A payload that fills the record to its end, without a terminator.
  std::string longText = "{\"A\":\"" + std::string(4079 - 14, 'x') + "\",\"B\":1}";
  ASSERT_EQ(longText.size(), 4079u);
  m = mark();
  EXPECT_EQ(request(256, longText), 0);
  ASSERT_EQ(eventsSince(m).size(), 1u);
  EXPECT_NE(eventsSince(m)[0].find("\"Source\":\"QEX-CLI\""), std::string::npos);
}

TEST_F(RequestServer, VanishedClientsAreGivenUp) {
  // The reply pipe exists, but nobody reads it any more.
  const int gone = 5151;
  ::unlink(hostside::replyPipe(gone).c_str());
  ASSERT_EQ(::mkfifo(hostside::replyPipe(gone).c_str(), 0600), 0);
  _QEX_MESSAGE_PACKET p = hostside::makeRequest(258, "abc", gone);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(hostside::writeRaw(&p, sizeof p));
  // Something other than a FIFO at a client's reply path is left alone.
  const int plain = 5152;
  qexTest::writeFile(hostside::replyPipe(plain), "keep");
  p = hostside::makeRequest(258, "abc", plain);
  ASSERT_TRUE(hostside::writeRaw(&p, sizeof p));
  // And a client without any pipe.
  p = hostside::makeRequest(258, "abc", 5153);
  ASSERT_TRUE(hostside::writeRaw(&p, sizeof p));

  testing::internal::CaptureStdout();
  EXPECT_EQ(request(258, "abc"), failed(QEX_FAILED_NO_EVENT));
  testing::internal::GetCapturedStdout();
  // Three 2-second give-ups, not a wait for ever; room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(qexTest::readFile(hostside::replyPipe(plain)), "keep");
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

TEST_F(RequestServer, SaveAfterTheFirstPushWritesTheSentDocument) {
  qexJsonAggregator::getInstance()->sendInventory(false);
  for (int i = 0; i < 300 && !qexJsonAggregator::getInstance()->isInventorySent(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(qexJsonAggregator::getInstance()->isInventorySent());
  std::string sent;
  for (const Json::Value& c : rmc->commands()) {
    if (c["name"].asString() == "WriteInventory") sent = c["payload"].asString();
  }
  ASSERT_FALSE(sent.empty());

  ::mkdir(rooted("/tmp/saves").c_str(), 0755);
  qexTest::writeFile(rooted("/tmp/saves/inventory.json"), "old");
  EXPECT_EQ(request(259, "/tmp/saves/inventory.json"), 0);
  EXPECT_EQ(qexTest::readFile(rooted("/tmp/saves/inventory.json")), sent);

  // Saves that cannot be written are answered as such, with the errno in
  // the high 32 bits, and leave nothing behind.
  EXPECT_EQ(request(259, "/tmp/no-such-folder/inventory.json"), writeFailed(ENOENT));
  ::mkdir(rooted("/tmp/saves/a-folder").c_str(), 0755);
  EXPECT_EQ(request(259, "/tmp/saves/a-folder"), writeFailed(EISDIR));
  // A name that ends in "/" (or "/.") names a folder: refused as the system
  // refuses it, the file of that name left as it was.
  EXPECT_EQ(request(259, "/tmp/saves/inventory.json/"), writeFailed(ENOTDIR));
  EXPECT_EQ(request(259, "/tmp/saves/inventory.json/."), writeFailed(ENOTDIR));
  EXPECT_EQ(request(259, "/tmp/saves/new.json/"), writeFailed(EISDIR));
  EXPECT_EQ(request(259, "/tmp/saves/a-folder/"), writeFailed(EISDIR));
  EXPECT_EQ(request(259, "/tmp/saves/" + std::string(300, 'n')), writeFailed(ENAMETOOLONG));
  EXPECT_EQ(request(259, ""), writeFailed(EINVAL));
  std::vector<std::string> left = filesIn(rooted("/tmp/saves"));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a-folder", "inventory.json"}));

  // Paths are absolute; "." and ".." are resolved by their text before the
  // host root applies, so nothing lands outside it.
  ::mkdir(rooted("/tmp/paths").c_str(), 0755);
  EXPECT_EQ(request(259, "tmp/paths/relative.json"), writeFailed(EINVAL));
  EXPECT_EQ(request(259, "./relative.json"), writeFailed(EINVAL));
  EXPECT_EQ(request(259, "/tmp/paths/./sub/../dots.json"), 0);
  EXPECT_EQ(qexTest::readFile(rooted("/tmp/paths/dots.json")), sent);
  EXPECT_EQ(request(259, "/../../tmp/paths/up.json"), 0);
  EXPECT_EQ(qexTest::readFile(rooted("/tmp/paths/up.json")), sent);
  const std::string above = qexTest::hostRoot() + "/../escaped.json";
  ::unlink(above.c_str());
  EXPECT_EQ(request(259, "/tmp/../../../escaped.json"), 0);
  EXPECT_FALSE(hostside::exists(above));
  EXPECT_TRUE(hostside::exists(rooted("/escaped.json")));
  left = filesIn(rooted("/tmp/paths"));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dots.json", "up.json"}));
  // A folder link that leads above the host root leads to the root's own
  // folder, as in a chroot; the marker folder beside the root stays empty.
  const std::string marker = qexTest::simDir() + "/outside";
  ::mkdir(marker.c_str(), 0755);
  ::mkdir(rooted("/outside").c_str(), 0755);
  ::unlink(rooted("/tmp/paths-link").c_str());
  ASSERT_EQ(::symlink("../../outside", rooted("/tmp/paths-link").c_str()), 0);
  EXPECT_EQ(request(259, "/tmp/paths-link/ozrqex"), 0);
  EXPECT_EQ(qexTest::readFile(rooted("/outside/ozrqex")), sent);
  EXPECT_TRUE(filesIn(marker).empty());
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_FALSE(hostside::exists(std::string(cwd) + "/relative.json"));
  EXPECT_FALSE(hostside::exists(std::string(cwd) + "/tmp/paths/relative.json"));
  qexJsonAggregator::getInstance()->stopqexJsonAggregator();
}

// Writes one request record for the client pid straight into the pipe.
void send(uint16_t code, const std::string& payload, int pid) {
  _QEX_MESSAGE_PACKET p = hostside::makeRequest(code, payload, pid);
  ASSERT_TRUE(hostside::writeRaw(&p, sizeof p));
}

const char* const kLog = "/var/log/ozrqex/qex.log";

// Waits until the log holds the line past the mark.
bool logged(const std::string& line, size_t logMark, double seconds = 20) {
  return qexTest::waitFor(
      [&] { return qexTest::readFile(rooted(kLog)).find(line, logMark) != std::string::npos; }, seconds);
}

// A refusal to a client that holds its pipe open waits for room in it, but
// not for long: into a full pipe it gives up after its wait (200 ms), and
// a pipe with no reader now costs it no wait at all.
TEST_F(RequestServer, RefusalWaitsBrieflyForRoom) {
  struct Case {
    const char* what;
    bool reader;
    std::chrono::milliseconds atLeast, below;
  };
  const Case cases[] = {
      {"held open and full", true, std::chrono::milliseconds(150), std::chrono::milliseconds(1000)},
      {"no reader", false, std::chrono::milliseconds(0), std::chrono::milliseconds(150)},
  };
  const int pid = 7251;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(hostside::replyPipe(pid).c_str());
    ASSERT_EQ(::mkfifo(hostside::replyPipe(pid).c_str(), 0600), 0);
    qexFileDescriptor reader(c.reader ? ::open(hostside::replyPipe(pid).c_str(), O_RDONLY | O_NONBLOCK) : -1);
    if (c.reader) {
      qexFileDescriptor filler(::open(hostside::replyPipe(pid).c_str(), O_WRONLY | O_NONBLOCK));
      ASSERT_GE(filler.get(), 0);
      const _QEX_MESSAGE_PACKET record = hostside::makeRequest(0, "", pid);
      while (::write(filler.get(), &record, sizeof record) == static_cast<ssize_t>(sizeof record)) {
      }
      ASSERT_EQ(errno, EAGAIN) << "the pipe is full";
    }
    const auto started = std::chrono::steady_clock::now();
    refuseRequest(pid, QEX_REQUEST_TEST_EVENT);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_GE(took.count(), c.atLeast.count()) << "the refusal did not wait for room (" << took.count() << " ms)";
    EXPECT_LT(took.count(), c.below.count()) << "the refusal waited " << took.count() << " ms";
  }
  ::unlink(hostside::replyPipe(pid).c_str());
}

// Every descriptor the process may have, taken while it lives.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
  }
  ~DescriptorsUsedUp() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

 private:
  struct rlimit saved_ {};
  std::vector<int> taken_;
};

// A reply or refusal the daemon cannot write for want of a descriptor is an
// error in the log, not only a debug line: the client waits in vain.
TEST_F(RequestServer, AnswerTheDaemonCannotWriteIsAnError) {
  constexpr int pid = 7261;
  hostside::ReplyPipe client(pid);
  struct Case {
    const char* what;
    std::function<void()> answer;
  };
  const Case cases[] = {
      {"reply", [] { sendResponseToClient(pid, QEX_REPLY_DONE, 300); }},
      {"refusal", [] { refuseRequest(pid, QEX_REQUEST_TEST_EVENT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t logMark = qexTest::readFile(rooted(kLog)).size();
    {
      DescriptorsUsedUp exhausted;
      c.answer();
    }
    const std::string line = std::string("Client 7261 not answered: the ") + c.what +
                             " could not be written to /var/run/ozrqexcli7261: Too many open files (24).";
    ASSERT_TRUE(logged(line, logMark, 5)) << qexTest::readFile(rooted(kLog)).substr(logMark);
    const std::string text = qexTest::readFile(rooted(kLog));
    const size_t at = text.find(line, logMark), start = text.rfind('\n', at);
    EXPECT_NE(text.substr(start + 1, at - start - 1).find("[ERROR]"), std::string::npos)
        << text.substr(start + 1, at - start - 1);
    EXPECT_EQ(client.read(100), -1) << "nothing reached the client";
  }
}

// The daemon's stop begins while a 708 waits out the Ethernet manager's
// liveness pauses (its loop runs on a host without ports, so each check
// fails), with two requests queued behind it. When the manager is stopped
// its pause ends at once; nothing more is carried out: each of the three is
// answered that the daemon is stopping, and nothing reaches the RMC.
TEST_F(RequestServer, StopDuringARequestCarriesOutNothingMore) {
  ASSERT_TRUE(qexJsonAggregator::getInstance()->isInventorySent());
  nicTest::setList(nicTest::header());
  auto loop = std::async(std::launch::async, [] { NICResourceManager::getInstance()->init(); });
  const size_t logMark = qexTest::readFile(rooted(kLog)).size();
  hostside::ReplyPipe busy(7101), queuedEvent(7102), queuedJson(7103);
  const size_t m = mark();
  send(258, "708", 7101);
  ASSERT_TRUE(logged("NICInventory.size() =0, retryCount = 0", logMark)) << "the 708 waits on the Ethernet manager";
  send(258, "708", 7102);
  send(256, "{\"A\":1,\"B\":2}", 7103);
  QEXServer::beginStop();
  const auto stopped = std::chrono::steady_clock::now();
  NICResourceManager::getInstance()->stopResourceManagerJob();
  EXPECT_EQ(busy.read(), failed(QEX_FAILED_STOPPING));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5))
      << "the manager's stop ended its liveness pause";
  EXPECT_EQ(loop.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the manager's loop ended";
  EXPECT_EQ(queuedEvent.read(), failed(QEX_FAILED_STOPPING));
  EXPECT_EQ(queuedJson.read(), failed(QEX_FAILED_STOPPING));
  EXPECT_TRUE(eventsSince(m).empty());
  // A stopped manager is not running, and says so at once.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(NICResourceManager::getInstance()->isRunning());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  QEXServer::stopQEXServer();
  EXPECT_FALSE(hostside::exists(rooted(QEX_DAEMON_PIPE)));
  QEXServer::initializeQEXServer();
}

// The stop begins while the last manager asked, the GPU manager, is in its
// liveness pause (it knows of GPUs but has no inventory of them): once it
// has answered, the test event is not raised and the client is told that
// the daemon is stopping.
TEST_F(RequestServer, StopDuringTheLastManagersAnswerRaisesNothing) {
  GPUResourceManager* gpu = GPUResourceManager::getInstance();
  ASSERT_EQ(gpu->getInventory(), 0);
  ASSERT_GT(gpu->getGpuCount(), 0u) << "the simulated host has GPUs";
  const size_t logMark = qexTest::readFile(rooted(kLog)).size();
  hostside::ReplyPipe client(7111);
  const size_t m = mark();
  send(258, "708", 7111);
  ASSERT_TRUE(logged("GPUInventory.size() = [0], retryCount = [0]", logMark)) << "the 708 waits on the GPU manager";
  QEXServer::beginStop();
  gpu->stopResourceManagerJob();
  EXPECT_EQ(client.read(), failed(QEX_FAILED_STOPPING));
  EXPECT_TRUE(eventsSince(m).empty()) << "the test event reached the RMC";
  QEXServer::stopQEXServer();
  QEXServer::initializeQEXServer();
}

// Clients that keep the pipe full do not hold off the stop: it ends the
// server within a bound, each record still in the pipe answered that the
// daemon is stopping, and the pipe gone, so that they can write no more.
TEST_F(RequestServer, ClientsThatKeepWritingDoNotHoldOffTheStop) {
  hostside::ReplyPipe reader(7201);
  // The writer's replies find no reader: before the stop each waits out
  // its bound.
  const int deaf = 7202;
  ::unlink(hostside::replyPipe(deaf).c_str());
  ASSERT_EQ(::mkfifo(hostside::replyPipe(deaf).c_str(), 0600), 0);
  std::atomic<int> written{0};
  std::atomic<bool> quit{false};
  // Its tenth record is of a client that reads its replies.
  auto writer = std::async(std::launch::async, [&written, &quit, deaf] {
    const _QEX_MESSAGE_PACKET deafSave = hostside::makeRequest(259, "/tmp/keep-writing.json", deaf);
    const _QEX_MESSAGE_PACKET mine = hostside::makeRequest(258, "434", 7201);
    while (!quit.load()) {
      int fd = ::open(rooted(QEX_DAEMON_PIPE).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT) return;  // the pipe is gone
      if (fd < 0) continue;
      // Writes as soon as the pipe has room for a record.
      struct pollfd room = {fd, POLLOUT, 0};
      if (::poll(&room, 1, 100) == 1) {
        const _QEX_MESSAGE_PACKET& p = written.load() == 9 ? mine : deafSave;
        if (qexWriteWithoutSigpipe(fd, &p, sizeof p) == static_cast<ssize_t>(sizeof p)) ++written;
      }
      ::close(fd);
    }
  });
  // The pipe is full: 16 records, and the server takes one out every 2 s.
  EXPECT_TRUE(qexTest::waitFor([&] { return written.load() >= 16; }, 20)) << "the writer filled the pipe";
  // The stop waits for the reply under way (2 s at most), then the pipe's
  // name goes: the writer can open it no more, and the drain ends as soon
  // as the writer has closed its end.
  auto stopping = std::async(std::launch::async, [] { QEXServer::stopQEXServer(); });
  EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(QEX_DRAIN_LIMIT_MS)), std::future_status::ready)
      << "stopQEXServer did not end within " << QEX_DRAIN_LIMIT_MS << " ms: the writer still wrote into the pipe";
  EXPECT_FALSE(hostside::exists(rooted(QEX_DAEMON_PIPE)));
  EXPECT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the writer still found the pipe 5 s after the stop";
  // A writer that is still at it ends now, and with it a drain it holds.
  quit = true;
  EXPECT_EQ(reader.read(1000), failed(QEX_FAILED_STOPPING)) << "the record in the pipe was answered";
  writer.wait();
  stopping.wait();
  ::unlink(hostside::replyPipe(deaf).c_str());
  QEXServer::initializeQEXServer();
}

// The stop answers what is left in the pipe until no writer has it open,
// 5 s at most: a writer that writes once the pipe ran empty is answered
// that the daemon is stopping, one that holds the pipe open and never
// writes does not hold the stop past the bound, and a server that nobody
// writes to stops at once.
TEST_F(RequestServer, TheStopsDrainEndsWhenNoWriterIsLeftOrAtItsBound) {
  struct Case {
    const char* what;
    bool holdsThePipe;
    bool writesLate;
    std::chrono::milliseconds within;
  };
  const Case cases[] = {
      {"an idle server", false, false, std::chrono::milliseconds(1000)},
      {"a writer that writes once the pipe ran empty", true, true, std::chrono::milliseconds(QEX_DRAIN_LIMIT_MS)},
      {"a writer that never writes", true, false, std::chrono::milliseconds(QEX_DRAIN_LIMIT_MS + 3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hostside::ReplyPipe late(7301);
    const std::string pipe = rooted(QEX_DAEMON_PIPE);
    qexFileDescriptor held(c.holdsThePipe ? ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK) : -1);
    ASSERT_EQ(held.get() >= 0, c.holdsThePipe);
    const auto started = std::chrono::steady_clock::now();
    auto stopping = std::async(std::launch::async, [] { QEXServer::stopQEXServer(); });
    if (c.writesLate) {
      // The drain has begun (the name goes first) and found the pipe empty.
      EXPECT_TRUE(qexTest::waitFor([&] { return !hostside::exists(pipe); }, 5)) << "the pipe's name went";
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const _QEX_MESSAGE_PACKET p = hostside::makeRequest(258, "434", 7301);
      EXPECT_EQ(qexWriteWithoutSigpipe(held.get(), &p, sizeof p), static_cast<ssize_t>(sizeof p));
      held.reset();
    }
    const bool ended = stopping.wait_for(c.within) == std::future_status::ready;
    EXPECT_TRUE(ended) << "stopQEXServer did not end within " << c.within.count() << " ms";
    // A drain that ignores its bound ends when the writer goes.
    held.reset();
    stopping.wait();
    if (c.writesLate) {
      EXPECT_EQ(late.read(1000), failed(QEX_FAILED_STOPPING)) << "the late record was answered";
    }
    EXPECT_FALSE(hostside::exists(pipe));
    std::cout << c.what << ": the stop took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                     .count()
              << " ms\n";
    QEXServer::initializeQEXServer();
  }
}

// A delivery thread that cannot start: the event was not sent, and the
// answer says why.
TEST_F(RequestServer, DeliveryThatCannotStartIsAnsweredNotStarted) {
  const size_t m = mark();
  deliveryThreadsFail = true;
  EXPECT_EQ(request(258, "434"), failed(QEX_FAILED_NOT_STARTED));
  EXPECT_EQ(request(258, "708"), failed(QEX_FAILED_NOT_STARTED));
  deliveryThreadsFail = false;
  EXPECT_TRUE(eventsSince(m).empty());
  EXPECT_EQ(request(258, "434"), 0);
}

// The framework test event reports every enabled and running class.
TEST_F(RequestServer, FrameworkTestEventNamesTheEnabledAndRunningClasses) {
  size_t m = mark();
  EXPECT_EQ(request(258, "708"), 0);
  std::vector<std::string> events = eventsSince(m);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("\"EnabledResourceType\":[\"HostOSInfo\",\"StorageControllers\",\"EthernetDevices\","
                           "\"FibreChannelDevices\",\"NVMeControllers\",\"GPUDevices\"]"),
            std::string::npos)
      << events[0];
  EXPECT_NE(events[0].find("\"OperationalResourceType\":[\"HostOSInfo\""), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("\"EventInfo\":\"QEX Test Event\""), std::string::npos);
}

// After the first push a test event is "sent" only when the RMC took it.
TEST_F(RequestServer, TestEventsAreAnsweredWithWhatTheRmcSaid) {
  ASSERT_TRUE(qexJsonAggregator::getInstance()->isInventorySent());
  const std::string scenario = qexTest::simDir() + "/rmc.json";
  const std::string saved = qexTest::readFile(scenario);
  size_t m = mark();
  EXPECT_EQ(request(258, "434"), 0);
  EXPECT_EQ(request(258, "678"), 0);
  EXPECT_EQ(eventsSince(m).size(), 2u);
  qexTest::writeFile(scenario, "{\"refuseStatus\": 3}");
  m = mark();
  for (const char* payload : {"708", "434", "678", "390 0123456789ABCDEF"}) {
    EXPECT_EQ(request(258, payload), failed(QEX_FAILED_BY_RMC)) << payload;
  }
  qexTest::writeFile(scenario, saved);
  EXPECT_TRUE(eventsSince(m).empty());
  EXPECT_EQ(request(258, "708"), 0);
  EXPECT_EQ(eventsSince(m).size(), 1u);
}

// A save writes a file and nothing else: what stands at the path and is no
// regular file (the daemon's own request pipe among them) is refused and
// left as it was.
TEST_F(RequestServer, SaveReplacesOnlyFiles) {
  ::mkdir(rooted("/tmp/kinds").c_str(), 0755);
  const std::string fifo = rooted("/tmp/kinds/fifo");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(request(259, "/tmp/kinds/fifo"), writeFailed(QEX_WRITE_NOT_REGULAR_FILE));
  EXPECT_EQ(request(259, QEX_DAEMON_PIPE), writeFailed(QEX_WRITE_NOT_REGULAR_FILE));
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(rooted(QEX_DAEMON_PIPE).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(filesIn(rooted("/tmp/kinds")), std::vector<std::string>{"fifo"});
  // The server still reads its pipe.
  testing::internal::CaptureStdout();
  EXPECT_EQ(request(258, "99999"), failed(QEX_FAILED_NO_EVENT));
  testing::internal::GetCapturedStdout();
}

// Every absolute path of a save is taken below the host root once: the
// simulated host's /dev/null is a file of the simulated host.
TEST_F(RequestServer, SaveRootsThePathOnce) {
  ::mkdir(rooted("/dev").c_str(), 0755);
  const std::string null = rooted("/dev/null");
  struct stat st {};
  if (::lstat(null.c_str(), &st) == 0) {
    ASSERT_EQ(::unlink(null.c_str()), 0);
  }
  EXPECT_EQ(request(259, "/dev/null"), 0);
  ASSERT_EQ(::lstat(null.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_FALSE(qexTest::readFile(null).empty());
  ::unlink(null.c_str());
}

TEST_F(RequestServer, StopRemovesThePipe) {
  QEXServer::stopQEXServer();
  EXPECT_FALSE(hostside::exists(rooted(QEX_DAEMON_PIPE)));
}

// A FIFO left at the pipe's path that others may write, or that another user
// owns, is replaced by the daemon's own owner-only pipe.
TEST_F(RequestServer, ReplacesAFifoOthersCouldWrite) {
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
  };
  for (const Case& c : {Case{"open to others", 0666, false}, Case{"open to the group", 0620, false},
                        Case{"another owner", 0600, true}}) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a file away
    const std::string path = rooted(QEX_DAEMON_PIPE);
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(path.c_str(), 1, 1), 0);
    }
    QEXServer::initializeQEXServer();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(request(258, "99999"), failed(QEX_FAILED_NO_EVENT));  // the server answers on its new pipe
    QEXServer::stopQEXServer();
  }
}

}  // namespace
