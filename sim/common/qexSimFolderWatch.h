// What a stand-in's event thread waits on: a folder of the scenario that
// files are dropped into. wait() blocks until something may have arrived
// there (a file written, moved in or created), or until wake() is called
// from another thread. A folder that does not exist yet is awaited through
// its parent, and again when it is removed. Only when neither the folder nor
// its parent can be watched (the parent is missing too, or no watches are
// left) is the folder looked at once a second, the watch being set up again
// after each look. Each stand-in compiles its own copy (internal linkage),
// as with qexSimScenarioFile.h.
#ifndef QEX_SIM_FOLDER_WATCH_H
#define QEX_SIM_FOLDER_WATCH_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace {

class qexSimFolderWatch {
 public:
  explicit qexSimFolderWatch(std::string folder) : dir_(std::move(folder)) {
    std::string::size_type slash = dir_.find_last_of('/');
    parent_ = slash == std::string::npos ? "." : slash == 0 ? "/" : dir_.substr(0, slash);
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (pipe2(stop_, O_NONBLOCK | O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    arm();
  }
  ~qexSimFolderWatch() {
    for (int fd : {notify_, stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
  }
  qexSimFolderWatch(const qexSimFolderWatch&) = delete;
  qexSimFolderWatch& operator=(const qexSimFolderWatch&) = delete;

  // False once wake() was called; true when the folder may hold new files.
  bool wait() {
    pollfd fds[2] = {{stop_[0], POLLIN, 0}, {notify_, POLLIN, 0}};
    // Nothing watched (no inotify, no folder and no parent, or no watches
    // left): a look every second.
    int timeout = folder_ >= 0 || parentWatch_ >= 0 ? -1 : 1000;
    while (poll(fds, 2, timeout) < 0 && errno == EINTR) {
    }
    if (fds[0].revents) return false;
    drain();
    return true;
  }
  // Ends the current and every later wait(); safe from any thread.
  void wake() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
  }

 private:
  static constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF;

  // Watches the folder, or its parent until the folder is there.
  void arm() {
    if (notify_ < 0 || folder_ >= 0) return;
    folder_ = inotify_add_watch(notify_, dir_.c_str(), kFolderEvents | IN_ONLYDIR);
    if (folder_ >= 0) {
      if (parentWatch_ >= 0) inotify_rm_watch(notify_, parentWatch_);
      parentWatch_ = -1;
      return;
    }
    if (parentWatch_ < 0)
      parentWatch_ = inotify_add_watch(notify_, parent_.c_str(), IN_CREATE | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR);
    // The folder may have come between the two.
    folder_ = inotify_add_watch(notify_, dir_.c_str(), kFolderEvents | IN_ONLYDIR);
    if (folder_ >= 0 && parentWatch_ >= 0) {
      inotify_rm_watch(notify_, parentWatch_);
      parentWatch_ = -1;
    }
  }

  // Reads the pending notifications; a folder gone is awaited again, and so
  // is a parent gone or moved away (its watch ends: a moved watch would
  // follow the folder to its new name).
  void drain() {
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while (notify_ >= 0 && (got = read(notify_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->wd == folder_ && (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
          if (!(e->mask & IN_IGNORED)) inotify_rm_watch(notify_, folder_);
          folder_ = -1;
        }
        if (e->wd == parentWatch_ && (e->mask & (IN_IGNORED | IN_MOVE_SELF))) {
          if (!(e->mask & IN_IGNORED)) inotify_rm_watch(notify_, parentWatch_);
          parentWatch_ = -1;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    arm();
  }

  std::string dir_, parent_;
  int notify_ = -1;
  int stop_[2] = {-1, -1};
  int folder_ = -1;
  int parentWatch_ = -1;
};

}  // namespace

#endif
