/*
 * Chooses the physical-location interface from the platform family and keeps it in one atomic
 * pointer. The first caller takes the lock, picks a getInstance function and runs it through
 * initializePhysLocInterface, which turns a binding failure into the mock. Later callers return
 * the stored pointer without locking.
 */
#include "qexPhysLocFactory.h"

#include "qexLog.h"
#include "qexMockPhysLocInterface.h"
#include "qexUtils.h"

// The pointer and the mutex both have constexpr constructors, so they are ready before any dynamic
// initializer could call the factory.
std::atomic<qexPhysLocInterface*> qexPhysLocFactory::pllInterface{nullptr};
std::mutex qexPhysLocFactory::factoryLock;

namespace {

const char kTag[] = "PL_FACT";

// The platform interfaces over libgeoloc1.so and libgeoloc2.so are not part
// of this build yet: their getInstance fails the way a missing library does,
// and the factory falls back to the mock.
qexPhysLocInterface* platformInterfaceNotBuilt(std::string libraryPath) {
  throw qexPhysLoc::LibraryLoadFailedException(libraryPath, "platform interface not built into this library");
}

const qexPhysLocFactory::GetInstanceFunction qjGetInstance = platformInterfaceNotBuilt;
const qexPhysLocFactory::GetInstanceFunction mrvtGetInstance = platformInterfaceNotBuilt;

}  // namespace

qexPhysLocInterface* qexPhysLocFactory::getPhysLocInterface() {
  // Acquire pairs with the store below: a thread that sees the pointer also sees the finished
  // object behind it.
  qexPhysLocInterface* current = pllInterface.load(std::memory_order_acquire);
  if (current != nullptr) return current;
  std::lock_guard<std::mutex> guard(factoryLock);
  // Another thread may have stored the interface while this one waited for the lock; without this
  // second look it would be chosen twice.
  current = pllInterface.load(std::memory_order_acquire);
  if (current != nullptr) return current;

  std::string family = qexUtils::getPlatformFamily();
  if (family == "PLATFORMID00001") {
    current = initializePhysLocInterface(qjGetInstance, "libgeoloc1.so", "QJ");
  } else if (family == "PLATFORMID00002" || family == "PLATFORMID00003") {
    current = initializePhysLocInterface(mrvtGetInstance, "libgeoloc2.so", "MR/VT");
  } else {
    QEX_LOG_WARNING(kTag,
                    "Unable to determine platform type [%s]. Physical location will be reported by QEX as "
                    "FFFFFFFFFFFFFFFF for all FRUs.",
                    family.c_str());
    current = initializePhysLocInterface(__qexMockPhysLocInterface__getInstance, "Mock PL Library", "Mock");
  }
  // A mock chosen after a failure is stored too, so the platform library is not tried again in
  // this process.
  pllInterface.store(current, std::memory_order_seq_cst);
  return current;
}

qexPhysLocInterface* qexPhysLocFactory::initializePhysLocInterface(GetInstanceFunction getInstance,
                                                                   std::string libraryPath, std::string label) {
  try {
    qexPhysLocInterface* made = getInstance(libraryPath);
    QEX_LOG_DEBUG(kTag, "Successfully created %s PL interface object.", label.c_str());
    return made;
  } catch (const qexPhysLoc::qexPhysLocInterfaceException& e) {
    // Only binding failures end here. Any other exception leaves getPhysLocInterface before its
    // store, so a later call starts the choice afresh.
    QEX_LOG_WARNING(kTag, "Failed to create %s PL interface object: %s! (%s)", label.c_str(), e.what(),
                    libraryPath.c_str());
    QEX_LOG_WARNING(kTag, "Physical location will be reported by QEX as FFFFFFFFFFFFFFFF for all FRUs.");
    return __qexMockPhysLocInterface__getInstance("");
  }
}
