// The stand-in's event thread: started by a registration, it hands every
// event file dropped into the scenario's megaraid-events/ folder to the
// registered callback, in name order, and renames the file NAME.done once
// the callback has returned (NAME.bad, holding the reason, when the file
// does not describe an event). It ends with a good unregistration, and at
// exit. Files whose names start with "." or end in ".tmp" are not read. The
// thread sleeps until the folder changes (it need not exist yet) or it is
// stopped.
//
// Event file (JSON; every key but "code" optional):
// { "controller": 0, "status": 0, "seq": 1001, "time": 0, "code": 114, "locale": 2, "class": 0,
//   "argType": 15, "args": [[0, 2, 10], [2, 1, 251], [3, 1, 1], [8, 4, 17]],   offset, width, value
//   "description": "State change on PD 0a(e0xfb/s1)", "unterminated": false }
#ifndef QEX_SIM_STORELIB_EVENTS_H
#define QEX_SIM_STORELIB_EVENTS_H

#include "qexStorelibEventTypes.h"

#include <json/json.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class qexSimStorelibEvents {
 public:
  using Log = std::function<void(const Json::Value&)>;
  qexSimStorelibEvents(std::string folder, Log log);
  ~qexSimStorelibEvents();

  // Starts delivering to the callback (a running thread takes the new one).
  void start(qexAENCallbackFn callback);
  // Waits for a callback in progress; nothing is delivered afterwards.
  void stop();

  // Fills an event from its description; false with the reason when it is malformed.
  static bool build(const Json::Value& file, _SL_EVENT_DETAIL_T& event, std::string& why);

 private:
  struct Watch;  // the folder's watch, made for each run of the thread
  void run();
  void deliverPending();

  std::string dir;
  Log logLine;
  std::mutex delivery;  // held while a callback runs, and to stop
  qexAENCallbackFn target = nullptr;
  std::atomic<bool> running{false};
  std::unique_ptr<Watch> watch;
  std::thread worker;
};

#endif
