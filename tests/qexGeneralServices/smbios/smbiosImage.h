// Writes a generated SMBIOS table image into the test's simulated host.
#ifndef QEX_TEST_SMBIOS_IMAGE_H
#define QEX_TEST_SMBIOS_IMAGE_H

#include <cstdlib>
#include <string>

#include "qexTestHost.h"

namespace qexTest {

inline std::string smbiosDevicePath() { return hostRoot() + "/vmfs/devices/char/mem/smbios"; }

// Runs the fixture generator on the JSON description; true on success.
inline bool writeSmbiosImage(const std::string& json) {
  const std::string desc = simDir() + "/smbios-case.json";
  writeFile(desc, json);
  const std::string cmd = "python3 '" + sourceDir() + "/sim/tools/smbios-gen.py' '" + desc + "' '" +
                          smbiosDevicePath() + "'";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace qexTest

#endif
