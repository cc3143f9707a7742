/*
 * Turns the CDA handed to an exported function into the scenario entry its answer is drawn from,
 * then shapes numbers and texts out of that entry. The Call from begin must outlive the JSON
 * pointers taken from it, since they point into the scenario it holds. A call that is not usable
 * gives null, an empty text or 0 from the lookups here, not an error of its own.
 */
#include "qexSimStorageCoreCall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qexSimStorageCore {

Call begin(const char* name, void* cda) {
  Call call;
  Block* header = headerOf(cda);
  std::string id = header ? std::to_string(header->id) : "?";
  // A freed block is caught before its contents are read or the scenario is loaded, so the
  // returned Call has a null scenario as well as no controller.
  if (header && header->state == BLOCK_FREED) {
    logLine(std::string("ERROR freed-cda ") + name + " cda=" + id);
    return call;
  }
  call.scenario = loadedScenario();
  if (call.scenario->logCalls) logLine(std::string("call ") + name + " cda=" + id);
  Cda* c = static_cast<Cda*>(cda);
  // The header test must stay first: without a header, c may be null or foreign memory and must
  // not be read.
  if (header == nullptr || c->magic != kCdaMagic || !c->initialized) return call;
  call.controller = call.scenario->controller(c->pci);
  if (call.controller) delayFor((*call.controller)["delayMs"], name);
  call.usable = call.controller != nullptr;
  return call;
}

long resultKnob(const Json::Value* object, const char* name, long normal) {
  if (object == nullptr || !object->isObject()) return normal;
  const Json::Value& v = (*object)["results"][name];
  return v.isInt64() ? static_cast<long>(v.asInt64()) : normal;
}

char* textOut(const Json::Value* object, const char* name, const std::string& text, char* buffer,
              unsigned long size) {
  if (object == nullptr || !object->isObject() || buffer == nullptr || size == 0) return nullptr;
  std::string mode = (*object)["texts"][name].asString();
  if (mode == "null") return nullptr;
  if (mode == "unterminated") {
    std::memset(buffer, 'Z', size);
    return buffer;
  }
  // Cuts the text to size - 1 characters: "ABCDEF" with size 4 leaves "ABC" and a NUL.
  std::snprintf(buffer, size, "%s", text.c_str());
  return buffer;
}

unsigned long numberOf(const Json::Value& object, const char* key) {
  if (!object.isObject()) return 0;
  const Json::Value& v = object[key];
  if (v.isUInt64()) return static_cast<unsigned long>(v.asUInt64());
  // Base 0 follows the prefix: "0x11" gives 17, "010" gives 8.
  if (v.isString()) return std::strtoul(v.asCString(), nullptr, 0);
  return 0;
}

unsigned short indexOf(const Json::Value& item, Json::ArrayIndex position) {
  return item.isObject() && item.isMember("index") ? static_cast<unsigned short>(numberOf(item, "index"))
                                : static_cast<unsigned short>(position);
}

const Json::Value* deviceAt(const Call& call, const char* list, unsigned short index) {
  if (!call.usable) return nullptr;
  const Json::Value& items = (*call.controller)[list];
  if (!items.isArray()) return nullptr;
  // Indexes are unique; most lists give each device its position.
  if (index < items.size() && items[index].isObject() && indexOf(items[index], index) == index) return &items[index];
  // Reached when position and index differ: with indexes 4 and 5, a search for 5 ends at position
  // 1.
  for (Json::ArrayIndex i = 0; items.isArray() && i < items.size(); i++)
    if (items[i].isObject() && indexOf(items[i], i) == index) return &items[i];
  return nullptr;
}

std::string field(const Call& call, const char* key) {
  return call.usable ? (*call.controller)[key].asString() : std::string();
}

unsigned int number(const Call& call, const char* key) {
  return call.usable ? static_cast<unsigned int>(numberOf(*call.controller, key)) : 0;
}

}  // namespace qexSimStorageCore
