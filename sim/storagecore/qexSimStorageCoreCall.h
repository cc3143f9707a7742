// One call of the libstoragecore.so stand-in: the call logged with its CDA,
// the CDA's controller from a fresh read of storagecore.json, and the knobs
// of that controller (or of one of its devices) that shape the answer.
#ifndef QEX_SIM_STORAGE_CORE_CALL_H
#define QEX_SIM_STORAGE_CORE_CALL_H

#include "qexSimStorageCore.h"

namespace qexSimStorageCore {

struct Call {
  std::shared_ptr<const Scenario> scenario;  // keeps *controller alive
  const Json::Value* controller = nullptr;
  bool usable = false;
};

// Logs the call and finds the CDA's controller; usable when the CDA is live,
// bound and its controller still listed.
Call begin(const char* name, void* cda);
// The "results" knob of a controller or device object for this call, or normal.
long resultKnob(const Json::Value* object, const char* name, long normal);
// Writes a text the way the object's "texts" knob for this call says
// ("null": fails, "unterminated": fills the buffer without a NUL).
char* textOut(const Json::Value* object, const char* name, const std::string& text, char* buffer,
              unsigned long size);
// A number field given as a JSON number or a text with a base prefix; 0 when absent.
unsigned long numberOf(const Json::Value& object, const char* key);
// A device's library index: its "index", else its position in the list.
unsigned short indexOf(const Json::Value& item, Json::ArrayIndex position);
// The device of the controller's list with this index, or null.
const Json::Value* deviceAt(const Call& call, const char* list, unsigned short index);
std::string field(const Call& call, const char* key);
unsigned int number(const Call& call, const char* key);

}  // namespace qexSimStorageCore

#endif
