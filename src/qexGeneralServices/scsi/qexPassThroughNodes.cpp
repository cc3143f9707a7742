/*
 * Keeps one mutex-guarded record per open descriptor, so that later exchanges can skip fstat and
 * repeated setsockopt calls.
 */
#include "qexPassThroughNodes.h"

qexPassThroughNodes& qexPassThroughNodes::instance() {
  static qexPassThroughNodes table;
  return table;
}

void qexPassThroughNodes::opened(int fd, Kind kind) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> hold(lock);
  // Assignment replaces any old record, so a reused number starts with no time-out set.
  nodes[fd] = Node{kind, std::nullopt};
}

void qexPassThroughNodes::closed(int fd) {
  std::lock_guard<std::mutex> hold(lock);
  nodes.erase(fd);
}

qexPassThroughNodes::Kind qexPassThroughNodes::kind(int fd) const {
  std::lock_guard<std::mutex> hold(lock);
  auto it = nodes.find(fd);
  return it == nodes.end() ? Kind::Unknown : it->second.kind;
}

bool qexPassThroughNodes::timeoutToSet(int fd, unsigned timeoutMs) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = nodes.find(fd);
  // Only service sockets are remembered; for other descriptors the answer stays true.
  if (it == nodes.end() || it->second.kind != Kind::Service) return true;
  if (it->second.timeoutMs == timeoutMs) return false;
  it->second.timeoutMs = timeoutMs;
  return true;
}
