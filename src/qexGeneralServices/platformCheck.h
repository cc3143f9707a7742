// Product base paths and the card manufacturer.
//
// A holder of process-wide facts, all static: the product base directory
// ("/opt/ozrqex"), the start-up file prefix ("/opt/ozrqex/vital/ozr", to which
// file names are appended without a separator) and the server's system
// manufacturer as SMBIOS names it. Every getter fills its value first when it
// is still empty, so any component may ask at any time, static initialisers
// included. On the simulated host the paths come back below the host root.
#ifndef QEX_PLATFORM_CHECK_H
#define QEX_PLATFORM_CHECK_H

#include <pthread.h>

#include <string>

// Guards the three values; recursive and usable before any constructor runs.
extern pthread_mutex_t platformCheckLock;

class platformCheck {
 public:
  platformCheck() = delete;

  // Reads the card manufacturer from SMBIOS (problems go to syslog) and sets
  // the two paths, whatever SMBIOS gave. The client's build reads no SMBIOS.
  static void setDirectoryPath();

  static std::string getDirectoryPath();
  static std::string getStartupFilePath();
  static std::string getCardManufacturer();

 private:
  static std::string& payloadPath();
  static std::string& qexStartupFile();
  static std::string& cardManufacturer();
  static std::string getValue(std::string& (*value)());
};

#endif
