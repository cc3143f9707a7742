// Stand-in for libsyscore_host.so: controller descriptor lists and their
// iterators, made from the scenario's storagecore.json at each list
// creation, and the tagged allocator that hands out the CDAs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "qexSimStorageCore.h"
#include "qexStorageCoreTypes.h"

using namespace qexSimStorageCore;

namespace {

// Owns the descriptors. Item pointers given to callers point into this vector and end with the
// list.
struct List {
  std::vector<Descriptor> items;
};

// Borrows the list, which must outlive it.
struct Iterator {
  List* list;
  size_t position;
};

// Guards the block table, the id counter and the live count. It is held while logging, so the
// log's own lock is taken inside it.
std::mutex blockLock;
// Every block ever handed out, kept to the end of the process (the set
// itself too, so the blocks stay reachable after static destructors ran).
std::unordered_set<Block*>& blocks() {
  static std::unordered_set<Block*>* all = new std::unordered_set<Block*>();
  return *all;
}
uint64_t nextBlockId = 1;
size_t live = 0;

size_t liveBlocks() { return live; }

std::string where(const char* file, unsigned int line) {
  return std::string(file ? file : "?") + ":" + std::to_string(line);
}

// Compares the address only and never reads through it, so a pointer from elsewhere can be tested
// before its header is touched.
bool known(Block* header) { return blocks().count(header) != 0; }

// Set when the list item most recently taken asks that its CDA allocation fail.
bool nextAllocationFails = false;

}  // namespace

QEX_SC_EXPORT void InitializeSysCore(const char* text) { logLine(std::string("init syscore ") + (text ? text : "(null)")); }

QEX_SC_EXPORT void UnInitializeSysCore(void) { logLine("uninit syscore"); }

QEX_SC_EXPORT void* SC_CreateControllerDescriptorList(void) {
  // Holding this pointer keeps one snapshot for the whole call: edits to the file during the delay
  // or hold below do not reach this list.
  std::shared_ptr<const Json::Value> shared = sharedScenario();
  const Json::Value& root = *shared;
  logLine("list create begin");
  delayFor(root, "delayMs");
  holdWhile(root["holdWhile"].asString());
  List* list = new List();
  const Json::Value& controllers = root["controllers"];
  for (Json::ArrayIndex i = 0; controllers.isArray() && i < controllers.size(); i++) {
    Descriptor d{};
    d.magic = kDescriptorMagic;
    // The array position is kept so that SC_GetDeviceListItemAt() can find the controller's entry
    // again.
    d.index = i;
    // snprintf cuts an overlong text and still ends it with a NUL.
    std::snprintf(d.pci, sizeof d.pci, "%s", controllers[i]["pci"].asString().c_str());
    list->items.push_back(d);
  }
  logLine("list create n=" + std::to_string(list->items.size()));
  return list;
}

QEX_SC_EXPORT void SC_DestroyDeviceDescriptorList(void* list) {
  logLine("list destroy");
  delete static_cast<List*>(list);
}

QEX_SC_EXPORT void* SC_CreateDeviceListIterator(void* list) {
  if (list == nullptr) return nullptr;
  return new Iterator{static_cast<List*>(list), 0};
}

QEX_SC_EXPORT int SC_IsDeviceListIteratorEnd(void* iterator) {
  Iterator* it = static_cast<Iterator*>(iterator);
  // A null iterator counts as being at the end, so a loop over a list that could not be iterated
  // stops at once.
  return it == nullptr || it->position >= it->list->items.size();
}

// Besides returning the item, this arms or disarms the refusal in _SA_malloc(). It reads the
// current scenario, not the one the list was built from, and each item taken overwrites an earlier
// request that was not used.
QEX_SC_EXPORT void* SC_GetDeviceListItemAt(void* iterator) {
  Iterator* it = static_cast<Iterator*>(iterator);
  if (it == nullptr || it->position >= it->list->items.size()) return nullptr;
  Descriptor* d = &it->list->items[it->position];
  std::shared_ptr<const Json::Value> root = sharedScenario();
  const Json::Value* c = controllerAt(*root, d->index);
  nextAllocationFails = c && (*c)["allocFail"].asBool();
  return d;
}

QEX_SC_EXPORT void SC_MoveDeviceListIteratorNext(void* iterator) {
  Iterator* it = static_cast<Iterator*>(iterator);
  // May step beyond the end; the tests above use >=, so such a position still reads as the end.
  if (it) it->position++;
}

QEX_SC_EXPORT void SC_DestroyDeviceListIterator(void* iterator) { delete static_cast<Iterator*>(iterator); }

#ifndef QEX_SC_NO_COPY_DESCRIPTOR
// Hands back the same pointer, so the "copy" still belongs to the list and ends with it.
QEX_SC_EXPORT void* SC_CopyDeviceDescriptor(void* descriptor) { return descriptor; }
#endif

QEX_SC_EXPORT void* _SA_malloc(unsigned long size, const char* file, unsigned int line) {
  std::lock_guard<std::mutex> hold(blockLock);
  // The refusal works once: it is cleared here, so the next allocation succeeds.
  if (nextAllocationFails) {
    nextAllocationFails = false;
    logLine("refused allocation " + where(file, line));
    return nullptr;
  }
  // One zeroed allocation holds the header and the data, and the caller gets the address just
  // behind the header.
  Block* b = static_cast<Block*>(std::calloc(1, sizeof(Block) + size));
  if (b == nullptr) return nullptr;
  *b = Block{kBlockMagic, BLOCK_LIVE, nextBlockId++, size, 0};
  blocks().insert(b);
  live++;
  logLine("alloc " + std::to_string(b->id) + " " + where(file, line) + " live=" + std::to_string(liveBlocks()));
  return b + 1;
}

// Memory is never returned to the system. The header stays readable with its id and state, which
// is how a second free or a later call on a freed CDA is recognised.
QEX_SC_EXPORT void _SA_free(void* block, const char* file, unsigned int line) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> hold(blockLock);
  Block* b = static_cast<Block*>(block) - 1;
  if (!known(b)) {
    logLine("ERROR free-unknown " + where(file, line));
    return;
  }
  if (b->state == BLOCK_FREED) {
    logLine("ERROR double-free " + std::to_string(b->id) + " " + where(file, line));
    return;
  }
  b->state = BLOCK_FREED;
  live--;
  // Overwrites the data but not the header, so stale reads see the pattern and not plausible old
  // values.
  std::memset(b + 1, 0xA5, b->size);
  logLine("free " + std::to_string(b->id) + " " + where(file, line) + " live=" + std::to_string(liveBlocks()));
}

// Always moves to a new block. If that allocation fails, the old block stays live and untouched.
QEX_SC_EXPORT void* _SA_realloc(void* block, unsigned long size, const char* file, unsigned int line) {
  void* fresh = _SA_malloc(size, file, line);
  if (fresh == nullptr || block == nullptr) return fresh;
  Block* old = static_cast<Block*>(block) - 1;
  {
    std::lock_guard<std::mutex> hold(blockLock);
    // An unknown block has no header to give its size, so nothing is copied or freed.
    if (!known(old)) return fresh;
    // Copies the smaller size: growing 8 to 32 bytes copies 8, and shrinking 32 to 8 also copies
    // 8. The lock's scope ends before _SA_free(), which takes the same non-recursive mutex.
    std::memcpy(fresh, block, old->size < size ? old->size : size);
  }
  _SA_free(block, file, line);
  return fresh;
}
