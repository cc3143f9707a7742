// qexSimRmc: the simulated rack management controller.
//
//   qexSimRmc --socket PATH --log FILE [--scenario FILE]
//             [--refuse STATUS] [--refuse-frame N] [--completion-code CC]
//             [--silent] [--short-answer]
//
// Serves a SOCK_SEQPACKET Unix socket at PATH (the simulated host's
// /dev/ipmi0). A request packet is NetFn, command, data; a reply is the
// completion code and the answer data. RMC CLI frames (NetFn 0x3A, command
// 0x80) are checked strictly (frame index, byte 2, the length field, the
// final NUL) and reassembled; each whole command is appended to FILE as one
// JSON line {"seq", "name", "payload", "length", "frames"}. A frame that
// breaks the protocol is answered with transfer status 3 and logged with an
// "error" member. Door-bell queries (0x81 to 0x83) are answered from the
// scenario and logged as {"seq", "doorbell"}.
//
// The scenario (JSON, re-read for every request) may hold:
//   "doorbell": text of the 0x81 answer (also "doorbell82", "doorbell83")
//   "refuseStatus": transfer status to answer, "refuseFrame": on which frame
//   "exitStatus": command exit status byte of every answer
//   "completionCode": completion code of every RMC CLI answer
//   "silent": true to answer nothing
//   "shortAnswer": true to answer RMC CLI frames with two status bytes only
//   "answerDelayMs": milliseconds to wait before every answer (a slow RMC)
//   "delayCommands": list of RMC CLI command names: only their frames are
//     answered late (default: every request); "doorbell" names the door-bell
//     queries
//   "logTransfers": true to log a command's first frame as {"seq", "begin":
//     name, "length"} and a connection closed in the middle of a command as
//     {"seq", "broken": name, "frames"} (frames taken until then), and a
//     door-bell query as {"seq", "asked": cmd} when it comes in
// Options given on the command line win over the scenario.
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

struct Behaviour {
  std::string doorbell[3];
  int refuseStatus = -1;
  int refuseFrame = 0;
  int exitStatus = 0;
  int completionCode = 0;
  bool silent = false;
  bool shortAnswer = false;
  int answerDelayMs = 0;
  std::vector<std::string> delayCommands;
  bool logTransfers = false;
};

struct Options {
  std::string socketPath, logPath, scenarioPath;
  int refuseStatus = -1, refuseFrame = -1, completionCode = -1;
  bool silent = false, shortAnswer = false;
};

// One connection's command being reassembled.
struct Transfer {
  bool active = false;
  std::string name;
  std::vector<uint8_t> payload;
  uint32_t expected = 0;
  uint16_t nextIndex = 0;
  unsigned frames = 0;
};

Options g_opt;
long g_seq = 0;

Behaviour loadBehaviour() {
  Behaviour b;
  if (!g_opt.scenarioPath.empty()) {
    std::ifstream in(g_opt.scenarioPath);
    Json::Value root;
    Json::CharReaderBuilder rb;
    std::string errs;
    if (in && Json::parseFromStream(rb, in, &root, &errs) && root.isObject()) {
      const char* keys[3] = {"doorbell", "doorbell82", "doorbell83"};
      for (int i = 0; i < 3; ++i)
        if (root[keys[i]].isString()) b.doorbell[i] = root[keys[i]].asString();
      if (root["refuseStatus"].isInt()) b.refuseStatus = root["refuseStatus"].asInt();
      if (root["refuseFrame"].isInt()) b.refuseFrame = root["refuseFrame"].asInt();
      if (root["exitStatus"].isInt()) b.exitStatus = root["exitStatus"].asInt();
      if (root["completionCode"].isInt()) b.completionCode = root["completionCode"].asInt();
      if (root["silent"].isBool()) b.silent = root["silent"].asBool();
      if (root["shortAnswer"].isBool()) b.shortAnswer = root["shortAnswer"].asBool();
      if (root["answerDelayMs"].isInt()) b.answerDelayMs = root["answerDelayMs"].asInt();
      for (const Json::Value& name : root["delayCommands"])
        if (name.isString()) b.delayCommands.push_back(name.asString());
      if (root["logTransfers"].isBool()) b.logTransfers = root["logTransfers"].asBool();
    }
  }
  if (g_opt.refuseStatus >= 0) b.refuseStatus = g_opt.refuseStatus;
  if (g_opt.refuseFrame >= 0) b.refuseFrame = g_opt.refuseFrame;
  if (g_opt.completionCode >= 0) b.completionCode = g_opt.completionCode;
  if (g_opt.silent) b.silent = true;
  if (g_opt.shortAnswer) b.shortAnswer = true;
  return b;
}

void logLine(Json::Value entry) {
  entry["seq"] = static_cast<Json::Int64>(++g_seq);
  Json::StreamWriterBuilder wb;
  wb["indentation"] = "";
  std::ofstream out(g_opt.logPath, std::ios::app);
  out << Json::writeString(wb, entry) << "\n";
}

void logError(const std::string& what, const Transfer& t) {
  Json::Value e;
  e["error"] = what;
  e["name"] = t.name;
  e["frames"] = t.frames;
  logLine(e);
}

uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

std::vector<uint8_t> cliAnswer(uint8_t status, uint16_t index, const Behaviour& b) {
  std::vector<uint8_t> r = {0, status, static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8),
                            static_cast<uint8_t>(b.exitStatus)};
  if (b.completionCode != 0) r[0] = static_cast<uint8_t>(b.completionCode);
  if (b.shortAnswer) r.resize(3);
  return r;
}

// Answers one RMC CLI frame of 60 data bytes.
std::vector<uint8_t> handleFrame(Transfer& t, const uint8_t* d, size_t len, const Behaviour& b) {
  auto reject = [&](const std::string& why) {
    logError(why, t);
    t = Transfer();
    return cliAnswer(3, 0, b);
  };
  if (len != 60) return reject("frame of " + std::to_string(len) + " bytes");
  uint16_t index = getU16(d);
  unsigned frameNo = t.active ? t.frames : 0;
  if (b.refuseStatus >= 0 && static_cast<int>(frameNo) == b.refuseFrame && b.refuseStatus > 2) {
    Json::Value e;
    e["refused"] = b.refuseStatus;
    e["frames"] = frameNo + 1;
    logLine(e);
    t = Transfer();
    return cliAnswer(static_cast<uint8_t>(b.refuseStatus), 0, b);
  }
  size_t chunkAt;
  size_t room;
  if (!t.active) {
    if (index != 0) return reject("first frame with index " + std::to_string(index));
    if (d[2] != 0x14) return reject("first frame with byte 2 = " + std::to_string(d[2]));
    const uint8_t* nameEnd = static_cast<const uint8_t*>(std::memchr(d + 3, 0, 20));
    if (nameEnd == nullptr) return reject("command name without NUL");
    t = Transfer();
    t.active = true;
    t.name.assign(reinterpret_cast<const char*>(d + 3), static_cast<size_t>(nameEnd - (d + 3)));
    t.expected = getU32(d + 23);
    if (t.expected == 0) return reject("payload length 0");
    if (t.expected > 64u * 1024 * 1024) return reject("payload length " + std::to_string(t.expected));
    chunkAt = 27;
    room = 33;
    if (b.logTransfers) {
      Json::Value e;
      e["begin"] = t.name;
      e["length"] = t.expected;
      logLine(e);
    }
  } else {
    if (index != t.nextIndex) return reject("frame index " + std::to_string(index) + " instead of " +
                                            std::to_string(t.nextIndex));
    if (d[2] != 0) return reject("later frame with byte 2 = " + std::to_string(d[2]));
    chunkAt = 3;
    room = 57;
  }
  size_t want = t.expected - t.payload.size();
  size_t take = want < room ? want : room;
  t.payload.insert(t.payload.end(), d + chunkAt, d + chunkAt + take);
  for (size_t i = chunkAt + take; i < 60; ++i)
    if (d[i] != 0) return reject("non-zero byte after the payload at " + std::to_string(i));
  ++t.frames;
  if (t.payload.size() < t.expected) {
    t.nextIndex = static_cast<uint16_t>(t.frames);
    int status = (b.refuseStatus >= 0 && b.refuseStatus <= 2 && static_cast<int>(frameNo) == b.refuseFrame)
                     ? b.refuseStatus
                     : 1;
    return cliAnswer(static_cast<uint8_t>(status), t.nextIndex, b);
  }
  if (t.payload.back() != 0) return reject("payload without final NUL");
  Json::Value e;
  e["name"] = t.name;
  e["payload"] = std::string(reinterpret_cast<const char*>(t.payload.data()), t.payload.size() - 1);
  e["length"] = t.expected;
  e["frames"] = t.frames;
  if (b.completionCode != 0) e["completionCode"] = b.completionCode;
  logLine(e);
  int status = (b.refuseStatus >= 0 && b.refuseStatus <= 2 && static_cast<int>(frameNo) == b.refuseFrame)
                   ? b.refuseStatus
                   : 0;
  t = Transfer();
  return cliAnswer(static_cast<uint8_t>(status), 0, b);
}

// Whether the request is one the scenario answers late: every request, or
// only the frames of the commands it names.
bool isDelayed(const Transfer& t, const uint8_t* p, size_t len, const Behaviour& b) {
  if (b.delayCommands.empty()) return true;
  if (len >= 2 && p[0] == 0x3A && p[1] >= 0x81 && p[1] <= 0x83) {
    for (const std::string& n : b.delayCommands)
      if (n == "doorbell") return true;
    return false;
  }
  if (len < 2 || p[0] != 0x3A || p[1] != 0x80) return false;
  std::string name = t.name;
  if (!t.active) {
    if (len < 2 + 23) return false;
    const char* at = reinterpret_cast<const char*>(p + 2 + 3);
    name.assign(at, strnlen(at, 20));
  }
  for (const std::string& n : b.delayCommands)
    if (n == name) return true;
  return false;
}

// A connection that closes in the middle of a command leaves it unfinished.
void closeConnection(const Transfer& t) {
  if (!t.active || !loadBehaviour().logTransfers) return;
  Json::Value e;
  e["broken"] = t.name;
  e["frames"] = t.frames;
  logLine(e);
}

std::vector<uint8_t> handlePacket(Transfer& t, const uint8_t* p, size_t len, bool& answer) {
  Behaviour b = loadBehaviour();
  answer = !b.silent;
  if (b.logTransfers && len >= 2 && p[0] == 0x3A && p[1] >= 0x81 && p[1] <= 0x83) {
    Json::Value e;
    e["asked"] = p[1];
    logLine(e);
  }
  if (b.answerDelayMs > 0 && answer && isDelayed(t, p, len, b))
    std::this_thread::sleep_for(std::chrono::milliseconds(b.answerDelayMs < 60000 ? b.answerDelayMs : 60000));
  if (len < 2) return {0xC7};
  uint8_t netFn = p[0], cmd = p[1];
  if (b.silent) {
    Json::Value e;
    e["silent"] = cmd;
    logLine(e);
    return {};
  }
  if (netFn == 0x3A && cmd == 0x80) return handleFrame(t, p + 2, len - 2, b);
  if (netFn == 0x3A && cmd >= 0x81 && cmd <= 0x83) {
    Json::Value e;
    e["doorbell"] = cmd;
    logLine(e);
    const std::string& text = b.doorbell[cmd - 0x81];
    std::vector<uint8_t> r(1, 0);
    r.insert(r.end(), text.begin(), text.end());
    if (r.size() > 272) r.resize(272);
    return r;
  }
  return {0xC1};  // invalid command
}

int usage() {
  std::fprintf(stderr,
               "usage: qexSimRmc --socket PATH --log FILE [--scenario FILE] [--refuse STATUS] [--refuse-frame N]\n"
               "                 [--completion-code CC] [--silent] [--short-answer]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--silent") g_opt.silent = true;
    else if (a == "--short-answer") g_opt.shortAnswer = true;
    else if ((a == "--socket" || a == "--log" || a == "--scenario" || a == "--refuse" || a == "--refuse-frame" ||
              a == "--completion-code") && (v = next()) != nullptr) {
      if (a == "--socket") g_opt.socketPath = v;
      else if (a == "--log") g_opt.logPath = v;
      else if (a == "--scenario") g_opt.scenarioPath = v;
      else if (a == "--refuse") g_opt.refuseStatus = std::atoi(v);
      else if (a == "--refuse-frame") g_opt.refuseFrame = std::atoi(v);
      else g_opt.completionCode = std::atoi(v);
    } else {
      return usage();
    }
  }
  if (g_opt.socketPath.empty() || g_opt.logPath.empty()) return usage();

  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (g_opt.socketPath.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "qexSimRmc: socket path too long\n");
    return 1;
  }
  std::memcpy(addr.sun_path, g_opt.socketPath.c_str(), g_opt.socketPath.size() + 1);
  int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  unlink(g_opt.socketPath.c_str());
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0) {
    std::fprintf(stderr, "qexSimRmc: cannot serve %s: %s\n", g_opt.socketPath.c_str(), std::strerror(errno));
    return 1;
  }

  std::map<int, Transfer> clients;
  while (!g_stop) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (auto& c : clients) fds.push_back({c.first, POLLIN, 0});
    int rc = poll(fds.data(), fds.size(), 200);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) clients[c] = Transfer();
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      int fd = fds[i].fd;
      uint8_t packet[512];
      ssize_t got = recv(fd, packet, sizeof packet, 0);
      if (got <= 0) {
        closeConnection(clients[fd]);
        close(fd);
        clients.erase(fd);
        continue;
      }
      bool answer = true;
      std::vector<uint8_t> reply = handlePacket(clients[fd], packet, static_cast<size_t>(got), answer);
      if (answer && !reply.empty()) send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }
  for (auto& c : clients) close(c.first);
  close(listener);
  unlink(g_opt.socketPath.c_str());
  return 0;
}
