// Shared by the two storage-core stand-ins (libsyscore_host.so and
// libstoragecore.so): the layout of their allocator blocks, descriptors and
// CDAs, the scenario's storagecore.json and the call log storagecore.log.
//
// storagecore.json:
//   {"delayMs": 0,                       list creation sleeps this long
//    "logCalls": false,                  true: every call is logged (faults, "ERROR ...", always are)
//    "holdWhile": "FILE",                and waits while FILE is in the folder
//    "controllers": [{"pci": "0:59:0.0",  library PCI text (may be "UNKNOWN")
//      "serial": "SN", "pciValue1": "0x9005028F", "pciValue2": "0x90050807",
//      "firmware": "3.21", "build": 7, "status": 0,
//      "allocFail": false,               _SA_malloc of its CDA gives null
//      "results": {"SA_InitializeCDA": 0, ...},   result of that call
//      "texts": {"SA_GetControllerFirmwareVersion": "null"|"unterminated"},
//      "delayMs": {"SA_InitializeCDA": 100}}]}
// A controller is known to a CDA by its index in the list it was made from.
#ifndef QEX_SIM_STORAGE_CORE_H
#define QEX_SIM_STORAGE_CORE_H

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#define QEX_SC_EXPORT extern "C" __attribute__((visibility("default")))

namespace qexSimStorageCore {

constexpr uint32_t kBlockMagic = 0x53434d42;  // allocator block header
constexpr uint32_t kCdaMagic = 0x53434441;
constexpr uint32_t kDescriptorMagic = 0x53434453;

enum BlockState : uint32_t { BLOCK_LIVE = 1, BLOCK_FREED = 2 };

// Precedes every block of _SA_malloc; freed blocks are kept, marked, so that
// a later use of a freed CDA is seen and logged instead of crashing.
struct Block {
  uint32_t magic;
  uint32_t state;
  uint64_t id;
  uint64_t size;
  uint64_t pad;
};

struct Descriptor {
  uint32_t magic;
  uint32_t index;
  char pci[64];
};

struct Cda {
  uint32_t magic;
  uint32_t initialized;
  uint32_t index;
  char pci[64];
};

// storagecore.json as last read, with its controllers by PCI text.
struct Scenario {
  Json::Value root{Json::objectValue};
  std::map<std::string, const Json::Value*> byPci;  // the first of each PCI text
  bool logCalls = false;
  // The controller listed with that PCI text, or null.
  const Json::Value* controller(const std::string& pci) const;
};

// The scenario folder (QEX_SIM_DIR, else the working directory).
std::string simDir();
// Read again when the file's size, time or inode changed (or changed just
// before it was read), parsed again only when its text changed.
std::shared_ptr<const Scenario> loadedScenario();
std::shared_ptr<const Json::Value> sharedScenario();
Json::Value scenario();
// Appends one line to storagecore.log when the scenario asks for the log;
// a line starting "ERROR" always.
void logLine(const std::string& line);
// The controller at index of the scenario, or null.
const Json::Value* controllerAt(const Json::Value& root, uint32_t index);
// The block header of a block, or null when it carries none.
Block* headerOf(void* data);
// Sleeps for the knob's milliseconds, when set.
void delayFor(const Json::Value& knobs, const char* call);
// Waits, at most a minute, while the file exists in the scenario folder.
void holdWhile(const std::string& file);

}  // namespace qexSimStorageCore

#endif
