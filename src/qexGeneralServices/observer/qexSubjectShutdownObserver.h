// Observer of the shutdown aspect. Long loops poll isSubjectShutdownInitiated
// and give up once their owner's subject has signalled shutdown.
#ifndef QEX_SUBJECT_SHUTDOWN_OBSERVER_H
#define QEX_SUBJECT_SHUTDOWN_OBSERVER_H

#include <atomic>
#include <mutex>
#include <string>

#include "IObserver.h"
#include "ISubject.h"

class qexSubjectShutdownObserver : public IObserver {
 public:
  // With a subject, registers at once and throws the qexObservableStatus
  // when the subject refuses.
  explicit qexSubjectShutdownObserver(std::string name, ISubject* subject = nullptr);
  ~qexSubjectShutdownObserver() override;
  qexSubjectShutdownObserver(const qexSubjectShutdownObserver&) = delete;
  qexSubjectShutdownObserver& operator=(const qexSubjectShutdownObserver&) = delete;

  int init() override { return -1; }
  void notifyChange(ISubject* subject, qexObservableAspect aspect, std::string subjectName, ...) override;
  qexObservableStatus notifyAttach(ISubject* subject, qexObservableAspect aspect) override;
  void notifyDetach(ISubject* subject, qexObservableAspect aspect) override;
  std::string getObserverName() override { return observerName; }
  ISubject* getSubject() override;

  bool isSubjectShutdownInitiated() const { return shutdownSignalled.load(); }

 private:
  ISubject* attachedSubject = nullptr;
  std::string observerName;
  bool isAttached = false;
  std::atomic<bool> shutdownSignalled{false};
  std::mutex observerMutex;
};

#endif
