// Subject of the shutdown aspect: its owner signals it once when it is asked
// to stop, and every registered observer learns of it. After the signal no
// new observer is accepted. Observers are not owned.
#ifndef QEX_SUBJECT_SHUTDOWN_NOTIFIER_H
#define QEX_SUBJECT_SHUTDOWN_NOTIFIER_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "IObserver.h"
#include "ISubject.h"

class qexSubjectShutdownNotifier : public ISubject {
 public:
  explicit qexSubjectShutdownNotifier(std::string name);
  ~qexSubjectShutdownNotifier() override;
  qexSubjectShutdownNotifier(const qexSubjectShutdownNotifier&) = delete;
  qexSubjectShutdownNotifier& operator=(const qexSubjectShutdownNotifier&) = delete;

  qexObservableStatus attach(IObserver* observer, qexObservableAspect aspect) override;
  void detach(IObserver* observer) override;
  size_t getObserverCount() override;
  std::string getSubjectName() override;

  void signalSubjectShutdown();
  bool isSubjectShutdownInitiated() const { return shutdownSignalled.load(); }
  void detachAllObservers();

 private:
  void removeLocked(IObserver* observer);

  std::string subjectName;
  std::vector<IObserver*> observerList;
  std::atomic<bool> shutdownSignalled{false};
  std::mutex subjectMutex;
};

#endif
