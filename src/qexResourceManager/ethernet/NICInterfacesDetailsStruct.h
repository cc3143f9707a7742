// One row of "localcli network nic list", its columns in order.
#ifndef QEX_NIC_INTERFACES_DETAILS_STRUCT_H
#define QEX_NIC_INTERFACES_DETAILS_STRUCT_H

#include <string>

struct NICInterfacesDetailsStruct {
  std::string name;
  std::string pciDevice;
  std::string driver;
  std::string adminStatus;
  std::string linkStatus;
  std::string speed;
  std::string duplex;
  std::string macAddress;
  std::string mtu;
  std::string nicDescription;  // rest of the line after the ninth word, leading blanks kept
};

#endif
