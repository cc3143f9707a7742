// A file descriptor that closes itself: the one owner of an open file,
// folder or pipe end.
#ifndef QEX_FILE_DESCRIPTOR_H
#define QEX_FILE_DESCRIPTOR_H

#include <unistd.h>

class qexFileDescriptor {
 public:
  explicit qexFileDescriptor(int fd = -1) : fd_(fd) {}
  ~qexFileDescriptor() { reset(); }
  qexFileDescriptor(const qexFileDescriptor&) = delete;
  qexFileDescriptor& operator=(const qexFileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes what it holds and takes fd.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives up the descriptor without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

#endif
