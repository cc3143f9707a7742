// An observer of the Ethernet notifier that records what it is told. The
// polling thread notifies while the test reads: the record is locked.
#ifndef QEX_NIC_CAPTURING_OBSERVER_H
#define QEX_NIC_CAPTURING_OBSERVER_H

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "IObserver.h"
#include "ISubject.h"
#include "NICDeviceInfo.h"

// Notifications are unpacked from a variable argument list into plain records that a test can
// inspect later. The mutex guards that list, and readers get a copy, so they can walk it while new
// notifications arrive. The answer given at construction decides whether an attach is accepted.
struct nicNotification {
  qexObservableAspect aspect;
  std::string text;
  std::string name;
  int eventId;
  int serviceEvent;
  NICDeviceInfo record;
};

class nicCapturingObserver : public IObserver {
 public:
  explicit nicCapturingObserver(qexObservableStatus answer = QEX_OBSERVER_REGISTERED) : answer(answer) {}
  int init() override { return 0; }
  void notifyChange(ISubject*, qexObservableAspect aspect, std::string text, ...) override {
    va_list args;
    va_start(args, text);
    nicNotification n{aspect, text, "", 0, 0, NICDeviceInfo()};
    // The caller must pass a non-null C string, two ints and a non-null record pointer in this
    // order, as va_arg checks nothing. The record is copied, so it need only live during the call.
    n.name = va_arg(args, const char*);
    n.eventId = va_arg(args, int);
    n.serviceEvent = va_arg(args, int);
    n.record = *va_arg(args, const NICDeviceInfo*);
    va_end(args);
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(n);
  }
  qexObservableStatus notifyAttach(ISubject* s, qexObservableAspect) override {
    // A refused attach leaves the subject unchanged.
    if (answer == QEX_OBSERVER_REGISTERED) subject = s;
    return answer;
  }
  void notifyDetach(ISubject*, qexObservableAspect aspect) override { detachAspects.push_back(aspect); }
  std::string getObserverName() override { return "capture"; }
  ISubject* getSubject() override { return subject; }

  std::vector<int> ids() const {
    std::vector<int> out;
    // The lock is taken inside notifications(); taking it here as well would deadlock.
    for (const auto& n : notifications()) out.push_back(n.eventId);
    return out;
  }
  std::vector<nicNotification> notifications() const {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
  size_t count() const {
    std::lock_guard<std::mutex> hold(lock);
    return seen.size();
  }
  void clear() {
    std::lock_guard<std::mutex> hold(lock);
    seen.clear();
  }

  qexObservableStatus answer;
  ISubject* subject = nullptr;
  std::vector<qexObservableAspect> detachAspects;

 private:
  mutable std::mutex lock;
  std::vector<nicNotification> seen;
};

#endif
