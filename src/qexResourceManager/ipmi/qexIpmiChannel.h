// The one place that knows what /dev/ipmi0 is.
//
// On an ESXi host the node is the OpenIPMI character device and requests go
// through its ioctls. On the simulated host a Unix socket of type
// SOCK_SEQPACKET sits in its place and is served by the simulated RMC: a
// request packet is the network function, the command and the request data;
// a reply packet is the completion code followed by the answer data, exactly
// what the driver's receive gives. Everything above this class is shared.
#ifndef QEX_IPMI_CHANNEL_H
#define QEX_IPMI_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace ipmi {

class qexIpmiChannel {
 public:
  // Size of the driver's answer data buffer (completion code included).
  static constexpr size_t kAnswerCapacity = 272;

  qexIpmiChannel() = default;
  ~qexIpmiChannel();
  qexIpmiChannel(const qexIpmiChannel&) = delete;
  qexIpmiChannel& operator=(const qexIpmiChannel&) = delete;

  // Opens the node at path (already under the host root): a socket is
  // connected, anything else is opened read-write. Returns the descriptor or
  // -1 with errno set.
  int open(const std::string& path);
  void close();
  int descriptor() const { return m_fd; }

  // Submits one request. Returns 0, or the failing call's result.
  int send(uint8_t netFn, uint8_t cmd, const uint8_t* data, size_t length);
  // Waits at most timeoutMs for the answer; true when it can be read.
  bool waitReadable(int timeoutMs);
  // Fetches the answer into answer (kAnswerCapacity bytes, cleared here);
  // length receives its size, completion code included.
  bool receive(uint8_t* answer, size_t& length);

 private:
  int m_fd = -1;
  bool m_socket = false;
  long m_msgId = 0;
};

}  // namespace ipmi

#endif
