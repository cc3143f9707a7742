// What each descriptor that qex_device_open() gave stands for: a device
// node or a pass-through service socket, decided once when the node is
// opened, and the receive time-out last set on a service socket. An
// exchange then asks the system neither again. Descriptors from elsewhere
// are Unknown and are examined at every exchange.
#ifndef QEX_PASS_THROUGH_NODES_H
#define QEX_PASS_THROUGH_NODES_H

#include <mutex>
#include <optional>
#include <unordered_map>

class qexPassThroughNodes {
 public:
  enum class Kind { Unknown, Device, Service };

  static qexPassThroughNodes& instance();

  // fd was just opened (or connected) for a node of that kind.
  void opened(int fd, Kind kind);
  // fd was closed by the pass-through code.
  void closed(int fd);
  Kind kind(int fd) const;
  // True when the receive time-out of service socket fd must be set to
  // timeoutMs (any value, 0 too), i.e. it is not known to be set so;
  // records it as set. A socket just opened has none set.
  bool timeoutToSet(int fd, unsigned timeoutMs);

 private:
  struct Node {
    Kind kind = Kind::Unknown;
    std::optional<unsigned> timeoutMs;  // empty: not set yet
  };
  mutable std::mutex lock;
  std::unordered_map<int, Node> nodes;
};

#endif
