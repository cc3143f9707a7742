// The host's dotted-quad IPv4 addresses, in the order they were found.
#ifndef QEX_HOST_IPV4_ADDRESSES_H
#define QEX_HOST_IPV4_ADDRESSES_H

#include <string>
#include <vector>

class qexHostIPv4Addresses {
 public:
  void setIPv4Address(const std::vector<std::string>& addresses) { IPv4Address = addresses; }
  std::vector<std::string> getIPv4Address() const { return IPv4Address; }

 private:
  std::vector<std::string> IPv4Address;
};

#endif
