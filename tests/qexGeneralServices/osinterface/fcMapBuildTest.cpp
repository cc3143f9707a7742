// The maps built from the ESXi tools decide each adapter's host name: odd
// tool output is logged and costs only what it must. Each case builds an
// access object of its own on the edited tool output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <list>
#include <string>

#include "qexFCTestHost.h"
#include "qexFCVMwareInterface.h"

namespace {

std::string commandsDir() { return qexTest::simDir() + "/commands/"; }

TEST(FCMapBuild, ToolOutputDecidesTheHostNames) {
  // The default texts serve twice: the cases are cut from them or add to them, and the end of the
  // test writes them back.
  const std::string aliasList = qexTest::readFile(commandsDir() + "fc-alias-list.txt");
  const std::string aliasGet3 = qexTest::readFile(commandsDir() + "fc-alias-vmhba3.txt");
  const std::string sanList = qexTest::readFile(commandsDir() + "fc-san-list.txt");
  // Starting at the first node line drops the adapter line above it, which gives a SAN list whose
  // first line has the wrong kind.
  const std::string nodeFirst = sanList.substr(sanList.find("   Node Name:"));
  // Were the alias let through, the shell would run this harmless command.
  const std::string marker = qexTest::hostRoot() + "/alias-injected";
  // A marker left by an earlier run would look as if the refused text had run.
  std::remove(marker.c_str());
  // Empty names also mean that no library may be loaded. In the alias case ${IFS} replaces the
  // blanks, so that the whole text remains the last word of its line and is taken as one alias.
  struct Case {
    const char* what;
    std::string aliasList, aliasGet3, sanList;
    std::list<std::string> names;
    std::string stale = "";  // left in both temporary files by an earlier run
  } cases[] = {
      {"the default host", aliasList, aliasGet3, sanList, {"vmhba2", "vmhba3"}},
      {"an alias that is no plain name is skipped", aliasList + "pci       s00000009.01         vmhba9;touch" + "${IFS}" + marker + "\n",
       aliasGet3, sanList, {"vmhba2", "vmhba3"}},
      {"files a killed run left are not read again", aliasList, aliasGet3, sanList, {"vmhba2", "vmhba3"},
       "left over\n"},
      {"alias list without its header: no library is loaded", aliasList.substr(aliasList.find('\n') + 1), aliasGet3,
       sanList, {}},
      {"vmhba3's details without an address", aliasList, "Bus type  Bus address   Alias\n--------\npci  s1  vmhba3\n",
       sanList, {"vmhba2", "emulex-LPe32002-M2-1"}},
      {"SAN list not led by an adapter line", aliasList, aliasGet3, nodeFirst + "\n",
       {"emulex-LPe32002-M2-0", "emulex-LPe32002-M2-1"}},
      {"SAN list without adapters: no library is loaded", aliasList, aliasGet3, "Port ID: 0A0100\n", {}},
  };
  // Each case writes all three tool outputs, so nothing carries over from the case before it.
  for (const Case& c : cases) {
    qexTest::writeFile(commandsDir() + "fc-alias-list.txt", c.aliasList);
    qexTest::writeFile(commandsDir() + "fc-alias-vmhba3.txt", c.aliasGet3);
    qexTest::writeFile(commandsDir() + "fc-san-list.txt", c.sanList);
    qexTest::writeFile(qexTest::simDir() + "/commands.log", "");
    qexFCTest::clearCallLog();
    // Most cases leave these files empty. The stale case fills both, so an access that read old
    // content would show it in the names.
    for (const char* temp : {"/opt/ozrqex/tmp/fcHbaInfo.txt", "/opt/ozrqex/tmp/fc_name.txt"})
      qexTest::writeFile(qexTest::hostRoot() + temp, c.stale);
    std::list<std::string> names;
    {
      // The inner block ends the object's life before the calls are counted, as the release of the
      // library is logged only then.
      qexFCVMwareInterface access;
      access.populateFCInstances(names);
    }
    EXPECT_EQ(c.names, names) << c.what;
    // One load and one release are expected when adapters were named, and none of either
    // otherwise.
    size_t loads = c.names.empty() ? 0 : 1;
    EXPECT_EQ(loads, qexFCTest::calls("LoadLibrary").size()) << c.what;
    EXPECT_EQ(loads, qexFCTest::calls("FreeLibrary").size()) << c.what << ": only what was loaded is released";
    std::string commands = qexTest::readFile(qexTest::simDir() + "/commands.log");
    EXPECT_EQ(std::string::npos, commands.find("alias-injected")) << c.what << ": refused text never reaches a shell";
    // A nonzero result means that the marker does not exist.
    EXPECT_NE(0, ::access(marker.c_str(), F_OK)) << c.what << ": refused text never runs";
    for (const char* temp : {"/opt/ozrqex/tmp/fcHbaInfo.txt", "/opt/ozrqex/tmp/fc_name.txt"})
      EXPECT_TRUE(qexTest::readFile(qexTest::hostRoot() + temp).empty()) << c.what << ": " << temp << " removed";
  }
  // The checks in the loop do not end the test when they fail, so these writes are still reached
  // and later tests find the default host again.
  qexTest::writeFile(commandsDir() + "fc-alias-list.txt", aliasList);
  qexTest::writeFile(commandsDir() + "fc-alias-vmhba3.txt", aliasGet3);
  qexTest::writeFile(commandsDir() + "fc-san-list.txt", sanList);
}

}  // namespace
