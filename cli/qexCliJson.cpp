#include "qexCliJson.h"

#include <sys/stat.h>

#include <json/json.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "qexCliExchange.h"
#include "qexEventType.h"
#include "qexFileDescriptor.h"
#include "qexHostRoot.h"
#include "qexJsonReader.h"
#include "qexLog.h"
#include "qexMessageInfra.h"
#include "qexOwnFile.h"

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

// Reads the -f file as the product reads its own files: a regular file
// only, without waiting on its open, within the bound, whole or not at all.
// False (the reason printed) when nothing is to be sent; a file that cannot
// be opened leaves the text empty, which the validation then refuses.
bool readJsonFile(const std::string& name, std::string& text) {
  qexFileDescriptor file;
  struct stat st {};
  int reason = qexOwnFile::openRegular(qexHostRoot::path(name), file, st);
  if (reason == qexOwnFile::kNotRegularFile) {
    std::printf("qexCli: JSON input File %s is not a regular file. Nothing was sent.\n", name.c_str());
    return false;
  }
  if (reason != 0) {
    std::printf("qexCli: Open of JSON input File %s failed.\n", name.c_str());
    return true;
  }
  reason = qexOwnFile::readOpened(file.get(), QEX_CLI_MAX_JSON, text);
  if (reason == qexOwnFile::kTooLarge) {
    std::fputs("qexCli: Json File is too big to process.\n", stdout);
    return false;
  }
  if (reason != 0) {
    std::printf("qexCli: Read of JSON input File %s failed: %s. Nothing was sent.\n", name.c_str(),
                qexOwnFile::reasonText(reason).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool validateJsonEventPacket(const std::string& text) {
  // JSON allows no raw control character, and the request record carries
  // the text only up to its first NUL: such a text is refused, not cut.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    printInvalidFormat("a NUL byte at offset " + std::to_string(nul) + " (JSON allows no raw control character)");
    return false;
  }
  Json::Value root;
  std::string errors;
  bool parsed = qexJsonReader::parse(text, &root, &errors);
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
    if (!readJsonFile(argument, text)) return QEX_CLI_FAILED;
  }
  bool valid = validateJsonEventPacket(text);
  std::fflush(stdout);
  if (!valid) return QEX_CLI_FAILED;
  return executeQexcliCommand(code, text.c_str());
}
