// Base of the device event managers: an observer that attaches to one
// subject for one aspect. It answers the attach and detach notifications;
// the derived class handles the changes (isNotifiedBy tells whether a
// change comes from the subject it is attached to).
#ifndef QEX_SINGLE_SUBJECT_OBSERVER_H
#define QEX_SINGLE_SUBJECT_OBSERVER_H

#include <string>

#include "IObserver.h"
#include "ISubject.h"

class qexSingleSubjectObserver : public IObserver {
 public:
  ~qexSingleSubjectObserver() override = default;

  int init() override { return -1; }
  // 0 first attach or a repeat from the same subject, 2 attached to another
  // subject, 4 another aspect, 1 an inconsistent state.
  qexObservableStatus notifyAttach(ISubject* subject, qexObservableAspect aspect) override;
  void notifyDetach(ISubject* subject, qexObservableAspect aspect) override;
  std::string getObserverName() override { return observerName; }
  ISubject* getSubject() override { return subject; }
  bool isAttached() const { return attached; }

 protected:
  qexSingleSubjectObserver(std::string name, qexObservableAspect aspect, const char* logTag);
  bool isNotifiedBy(ISubject* notifying, qexObservableAspect aspect) const;

 private:
  ISubject* subject = nullptr;
  std::string observerName;
  bool attached = false;
  const qexObservableAspect acceptedAspect;
  const char* const tag;
};

#endif
