// qex-sim-drives [--models DIR] [-- COMMAND [ARGS...]]
//
// Serves the simulated host's drives and adapters: for every model file in
// DIR (default $QEX_SIM_DIR/drives) it binds a SOCK_SEQPACKET socket at the
// model's "node" under $QEX_HOST_ROOT, where the product's pass-through seam
// finds it in place of the device node. With a COMMAND it runs it, serves
// while it runs and exits with its status; without, it serves until SIGTERM.
// Every request is logged to $QEX_SIM_DIR/drives.log as "NODE KIND BYTES".
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qexDriveModel.h"
#include "qexPassThroughWire.h"

namespace {

// Runs as one thread: openListeners binds a socket for each usable model, then main polls those
// sockets and their connections, and serveOne turns one request packet into one reply packet. A
// connection is tied to its model through an index into the listener vector, so that vector must
// stay unchanged once the loop runs. Sockets are bound before the command is forked, so the
// command finds them listening from its start. The loop ends when a signal sets g_stop or the
// command exits, and main then removes the socket paths.
volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Maps an unset variable to an empty string, since building a std::string from a null pointer is
// undefined.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// main owns fd and closes it at exit. The socket path is the host root followed by the node:
// "/tmp/h" and "/dev/sg0" give "/tmp/h/dev/sg0".
struct Listener {
  int fd;
  std::string node;
  std::string model;
  std::string socketPath;
};

// Creates the parents only: "/a/b/s" makes "/a" and "/a/b". Results are ignored because the
// directories may exist already; a real failure shows up in bind.
void makeDirs(const std::string& path) {
  for (size_t pos = 1; (pos = path.find('/', pos)) != std::string::npos; pos++)
    mkdir(path.substr(0, pos).c_str(), 0755);
}

int bindSocket(const std::string& path) {
  struct sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating NUL must fit as well, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "qex-sim-drives: socket path too long: %s\n", path.c_str());
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  makeDirs(path);
  // bind fails on a path that exists, such as a socket left by an earlier run.
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    std::fprintf(stderr, "qex-sim-drives: cannot serve %s: %s\n", path.c_str(), std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<Listener> openListeners(const std::string& modelDir, const std::string& root) {
  std::vector<Listener> listeners;
  struct dirent** list = nullptr;
  // A folder that cannot be read gives -1, so the loop is skipped and no listener results.
  int n = scandir(modelDir.c_str(), &list, nullptr, alphasort);
  for (int i = 0; i < n; i++) {
    std::string name = list[i]->d_name;
    free(list[i]);
    // The size test keeps the compare position in range and skips a file named just ".json".
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    std::string model = modelDir + "/" + name;
    std::string node = qexSim::modelNode(model);
    // A model without a node gets no socket, but others can still name it as their base.
    if (node.empty()) continue;
    std::string path = root + node;
    int fd = bindSocket(path);
    if (fd >= 0) listeners.push_back({fd, node, model, path});
  }
  free(list);
  return listeners;
}

void logRequest(const std::string& node, const qexPtRequest& req) {
  std::string sim = env("QEX_SIM_DIR");
  if (sim.empty()) return;
  FILE* f = std::fopen((sim + "/drives.log").c_str(), "a");
  if (f == nullptr) return;
  if (req.kind == QEX_PT_OPEN) {
    std::fprintf(f, "%s open %x\n", node.c_str(), req.code);
  } else if (req.kind == QEX_PT_IOCTL) {
    std::fprintf(f, "%s ioctl %08x\n", node.c_str(), req.code);
  } else {
    std::fprintf(f, "%s cdb", node.c_str());
    for (unsigned i = 0; i < req.cmd_len && i < sizeof req.cdb; i++) std::fprintf(f, " %02x", req.cdb[i]);
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}

// Reads one request from a connection and answers it; false when the
// connection is finished.
bool serveOne(int conn, const Listener& l) {
  // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole request; bytes beyond
  // this size would be dropped.
  std::vector<unsigned char> packet(sizeof(qexPtRequest) + 64 * 1024);
  ssize_t got = recv(conn, packet.data(), packet.size(), 0);
  if (got <= 0) return false;
  if (static_cast<size_t>(got) < sizeof(qexPtRequest)) return false;
  qexPtRequest req;
  std::memcpy(&req, packet.data(), sizeof req);
  // Clamped before logging and matching, so that neither works with a length beyond the cdb array.
  if (req.cmd_len > sizeof req.cdb) req.cmd_len = sizeof req.cdb;
  std::vector<unsigned char> buffer(packet.begin() + sizeof req, packet.begin() + got);
  logRequest(l.node, req);

  qexSim::DriveReply r;
  std::string error;
  if (req.kind == QEX_PT_OPEN) {
    // Errors travel as negative errno values: an open_errno of 19 is sent as -19, and 0 means the
    // open worked.
    r.result = -qexSim::openErrno(l.model);
  } else if (!qexSim::answer(l.model, req, buffer, r, error)) {
    std::fprintf(stderr, "qex-sim-drives: %s: %s\n", l.model.c_str(), error.c_str());
    // Drops whatever answer had filled in before it failed, so the client sees nothing but EIO.
    r = qexSim::DriveReply();
    r.result = -EIO;
  }
  qexPtReply rep;
  std::memset(&rep, 0, sizeof rep);
  rep.result = r.result;
  rep.status = r.status;
  rep.masked_status = r.maskedStatus;
  rep.host_status = r.hostStatus;
  rep.driver_status = r.driverStatus;
  rep.resid = r.resid;
  rep.info = r.info;
  // The sense length is sent in eight bits; without the cut, 256 bytes would be announced as 0.
  if (r.sense.size() > 255) r.sense.resize(255);
  rep.sb_len_wr = static_cast<uint8_t>(r.sense.size());
  rep.data_len = static_cast<uint32_t>(r.data.size());
  std::vector<unsigned char> out(sizeof rep);
  std::memcpy(out.data(), &rep, sizeof rep);
  // Sense comes before data, directly behind the fixed header whose two lengths tell where each
  // part ends.
  out.insert(out.end(), r.sense.begin(), r.sense.end());
  out.insert(out.end(), r.data.begin(), r.data.end());
  return send(conn, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string modelDir = env("QEX_SIM_DIR") + "/drives";
  int cmdAt = -1;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--models" && i + 1 < argc) {
      modelDir = argv[++i];
    } else if (a == "--") {
      // Parsing stops here so that the command's own options are left alone. A bare "--" at the
      // end leaves cmdAt equal to argc, and no command is run.
      cmdAt = i + 1;
      break;
    } else {
      std::fprintf(stderr, "usage: qex-sim-drives [--models DIR] [-- COMMAND [ARGS...]]\n");
      return 2;
    }
  }
  std::string root = env("QEX_HOST_ROOT");
  // With an empty root, bindSocket would unlink and replace the machine's real device nodes.
  if (root.empty()) {
    std::fprintf(stderr, "qex-sim-drives: QEX_HOST_ROOT is not set; refusing to run off the simulated host\n");
    return 127;
  }
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  signal(SIGPIPE, SIG_IGN);
  std::vector<Listener> listeners = openListeners(modelDir, root);

  pid_t child = -1;
  if (cmdAt > 0 && cmdAt < argc) {
    child = fork();
    if (child == 0) {
      execvp(argv[cmdAt], argv + cmdAt);
      std::fprintf(stderr, "qex-sim-drives: cannot run %s: %s\n", argv[cmdAt], std::strerror(errno));
      // _exit keeps the forked child from running the parent's exit handlers; 127 is the shell's
      // status for a command that cannot be run.
      _exit(127);
    }
  }

  std::map<int, size_t> connections;  // connection fd -> listener index
  int exitStatus = 0;
  while (!g_stop) {
    if (child > 0) {
      int st = 0;
      if (waitpid(child, &st, WNOHANG) == child) {
        // Follows the shell convention: exit code 3 stays 3, death by SIGTERM (15) becomes 143.
        exitStatus = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
    }
    std::vector<struct pollfd> fds;
    // Listeners go first, so a position below listeners.size() is also the listener's index. It
    // also puts accepts ahead of closes, so no descriptor number closed in this pass is reused
    // within it.
    for (const auto& l : listeners) fds.push_back({l.fd, POLLIN, 0});
    for (const auto& c : connections) fds.push_back({c.first, POLLIN, 0});
    // The timeout bounds how long a command's exit or a stop flag goes unnoticed. An interrupted
    // poll returns -1 and takes the same way back to those checks.
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t i = 0; i < fds.size(); i++) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (i < listeners.size()) {
        int conn = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) connections[conn] = i;
      } else {
        int conn = fds[i].fd;
        if (!serveOne(conn, listeners[connections[conn]])) {
          close(conn);
          connections.erase(conn);
        }
      }
    }
  }
  for (const auto& c : connections) close(c.first);
  for (const auto& l : listeners) {
    close(l.fd);
    unlink(l.socketPath.c_str());
  }
  // When a signal ended the loop the command has not been reaped yet, so it is told to stop and
  // waited for; exitStatus stays 0.
  if (child > 0 && g_stop) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  return exitStatus;
}
