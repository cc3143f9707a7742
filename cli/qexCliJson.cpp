#include "qexCliJson.h"

#include <json/json.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "qexCliExchange.h"
#include "qexEventType.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexMessageInfra.h"

namespace {

const char kTag[] = "QEX_CLI";

void printInvalidFormat(const std::string& error) {
  std::printf("qexCli: Unable to send TEST EVENT due to invalid format of json string.\nError: %s\n", error.c_str());
}

void printIncomplete() { std::fputs("qexCli: Unable to send TEST EVENT as json string is incomplete.\n", stdout); }

// The event class of the "ID" member; false when it is not an unsigned
// integer.
bool eventClassOf(const Json::Value& id, int& eventClass) {
  if (!id.isUInt()) return false;
  unsigned int number = id.asUInt();
  eventClass = number > static_cast<unsigned int>(INT_MAX) ? -1 : getEventType(static_cast<int>(number));
  return true;
}

// Reads at most limit + 1 bytes, enough to tell a file that is too big
// (a device such as /dev/zero never ends).
bool readFileText(const std::string& name, std::string& text, size_t limit) {
  std::ifstream in(qexHostRoot::path(name), std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    std::printf("qexCli: Open of JSON input File %s failed.\n", name.c_str());
    return false;
  }
  text.assign(limit + 1, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace

bool validateJsonEventPacket(const std::string& text) {
  Json::CharReaderBuilder reader;
  Json::Value root;
  std::string errors;
  std::istringstream in(text);
  bool parsed = Json::parseFromStream(reader, in, &root, &errors);
  if (!parsed || root.size() < 2) {
    printInvalidFormat(errors);
    return false;
  }
  // Members can only be looked up in an object.
  if (!root.isObject()) {
    printInvalidFormat("the event must be a JSON object");
    return false;
  }
  for (const char* name : {"EventTime", "HostName", "ID", "IPv4Addresses", "OSType", "OSVersion", "Source"}) {
    if (!root.isMember(name)) {
      printIncomplete();
      return false;
    }
  }
  int eventClass = -1;
  if (!eventClassOf(root["ID"], eventClass)) {
    printInvalidFormat("ID must be an unsigned integer");
    return false;
  }
  switch (eventClass) {
    case 1: case 2: case 5: case 6: case 7:
      return true;
    case 3: case 4:
      if (root.isMember("PhysicalLocation")) return true;
      std::fputs("qexCli: Unable to send TEST EVENT as json string is incomplete.PhysicalLocation is missing.\n", stdout);
      return false;
    default:
      QEX_LOG_DEBUG(kTag, "%s", "Packet/file content is not validated for eventID.\n");
      return true;
  }
}

int sendJsonTestEvent(int kind, const std::string& argument) {
  std::string text;
  uint16_t code = QEX_REQUEST_JSON_EVENT;
  if (kind == QEX_CLI_JSON_FROM_TEXT) {
    text = argument;
    if (text.size() > QEX_CLI_MAX_JSON) {
      std::fputs("qexCli: Json Packet is too big to process.\n", stdout);
      return QEX_CLI_FAILED;
    }
  } else {
    code = QEX_REQUEST_JSON_EVENT_FILE;
    // An unreadable file leaves the text empty, which the validation refuses.
    if (readFileText(argument, text, QEX_CLI_MAX_JSON) && text.size() > QEX_CLI_MAX_JSON) {
      std::fputs("qexCli: Json File is too big to process.\n", stdout);
      return QEX_CLI_FAILED;
    }
  }
  bool valid = validateJsonEventPacket(text);
  std::fflush(stdout);
  if (!valid) return QEX_CLI_FAILED;
  return executeQexcliCommand(code, text.c_str());
}
