// Collects the inventories of the enabled resource managers into one
// document {"HostDataCollection": {...}} and sends it to the RMC as
// "WriteInventory": after the readiness wait, then every push interval and
// on request. Keeps the text of the last document for inventory saves.
#ifndef QEX_JSON_AGGREGATOR_H
#define QEX_JSON_AGGREGATOR_H

#include "qexMonotonicCondition.h"
#include "qexResourceManager.h"

#include <json/json.h>
#include <pthread.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class qexJsonAggregator {
 public:
  using ManagerLookup = std::function<qexResourceManager*(int)>;

  static qexJsonAggregator* getInstance();

  // false: starts the push thread; true: asks for a push.
  void sendInventory(bool request);
  bool isInventorySent() const { return firstInventoryPushComplete.load(); }
  void stopqexJsonAggregator();
  // Writes the last document to the file at path (an absolute path is taken
  // below the host root, its folders resolved inside it): 0 when written, 1
  // when there is nothing to save yet, 2 when it could not be written, with
  // the reason in *error (an errno, or QEX_WRITE_NOT_REGULAR_FILE for a path
  // that names no regular file).
  int saveJsonInventoryAsFile(std::string path, int* error = nullptr);
  // True once a document has been built that a save can write.
  bool hasInventoryText() const;

  // The document collected from the managers that lookup gives for the
  // enabled ids (the object that goes under "HostDataCollection").
  Json::Value collectInventory(const ManagerLookup& lookup) const;
  // Where the managers come from; the resource-manager factory unless a
  // test or tool puts its own in place before the push thread starts.
  static void setManagerLookup(ManagerLookup lookup);
  // Run by the push thread first thing, before it takes any lock; a test
  // puts one in place to hold the thread back.
  static void setPushThreadStartHook(std::function<void()> hook);

  // The push's stop, readable without cmutex (the transport asks it between
  // two frames, holding its own lock): the transfer of a document ends there
  // once it is set.
  static bool pushStopped() { return stopAggr.load(); }

  // The push thread's body.
  void initializeCachePush();

  static pthread_mutex_t cmutex;
  // Its timed waits run on the monotonic clock: a wall clock set back or
  // forth neither stretches nor cuts them.
  static qexMonotonicCondition cond;
  // Set under cmutex; read without it by the transport.
  static std::atomic<bool> stopAggr;
  static bool pushInventory;
  static std::atomic<bool> firstInventoryPushComplete;

 private:
  qexJsonAggregator();

  bool checkIfInventoryReady();
  void createInventoryJsonString();
  void sendJsonString();
  // Waits with cmutex held until the seconds have passed, a stop is asked
  // for or, with untilRequest, a push is requested; both flags are looked at
  // before the first wait, so a stop signalled earlier is never missed.
  bool aggrThreadSleep(long seconds, bool untilRequest = false);

  Json::Value inventoryRoot;
  Json::Value inventoryDocument;
  std::map<int, std::string> qex_RM_to_string;

  static pthread_t thread;
  static bool threadStarted;
  static std::mutex mlock;
  static std::string qexInvString;
  static ManagerLookup managerLookup;
  static std::function<void()> pushThreadStartHook;
};

void* startInventoryPushThread(void*);

#endif
