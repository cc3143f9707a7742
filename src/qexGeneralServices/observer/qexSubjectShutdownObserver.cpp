/*
 * Keeps a shutdown flag for one subject at a time. notifyAttach records the subject and clears the
 * flag, notifyChange sets it, and notifyDetach forgets the subject but leaves the flag as it is. A
 * mutex guards the subject pointer and the attached mark; the flag is atomic, so polling it needs
 * no lock.
 */
#include "qexSubjectShutdownObserver.h"

#include <utility>

#include "qexLog.h"

namespace {
const char* const TAG = "QSSO";

// The notify methods call this with observerMutex held, so a subject's getSubjectName must not
// call back into a method here that locks it.
std::string nameOf(ISubject* subject) { return subject ? subject->getSubjectName() : std::string("null"); }
}  // namespace

qexSubjectShutdownObserver::qexSubjectShutdownObserver(std::string name, ISubject* subject)
    : observerName(std::move(name)) {
  if (subject != nullptr) {
    QEX_LOG_DEBUG(TAG, "Register observer [%s] in construction with subject [%s].", observerName.c_str(),
                  nameOf(subject).c_str());
    // Called without the mutex, so the subject can call notifyAttach from inside attach. Only
    // notifyAttach stores the subject; a returned status alone doesn't.
    qexObservableStatus status = subject->attach(this, QEX_ASPECT_SUBJECT_SHUTDOWN);
    if (status != QEX_OBSERVER_REGISTERED) {
      QEX_LOG_DEBUG(TAG, "Failed to register observer [%s] with subject [%s] during construction. (status: %d)",
                    observerName.c_str(), nameOf(subject).c_str(), static_cast<int>(status));
      // The destructor doesn't run after a throw from the constructor, so no detach follows a
      // refused registration.
      throw status;
    }
  }
  QEX_LOG_DEBUG(TAG, "Observer[%s]: created.", observerName.c_str());
}

qexSubjectShutdownObserver::~qexSubjectShutdownObserver() {
  ISubject* subject = nullptr;
  {
    std::lock_guard<std::mutex> guard(observerMutex);
    if (attachedSubject != nullptr) {
      QEX_LOG_DEBUG(TAG, "Observer [%s]: Clearing subject during cleanup.", observerName.c_str());
      // The pointer is taken and cleared under the lock, but detach is called after its release: a
      // notifyDetach made from inside detach locks the same non-recursive mutex and would
      // otherwise deadlock.
      subject = attachedSubject;
      attachedSubject = nullptr;
    }
  }
  if (subject != nullptr) {
    QEX_LOG_DEBUG(TAG, "Attempting de-registration of observer [%s] from subject [%s] during cleanup.",
                  observerName.c_str(), nameOf(subject).c_str());
    subject->detach(this);
  }
  QEX_LOG_DEBUG(TAG, "Observer[%s]: destroyed.", observerName.c_str());
}

ISubject* qexSubjectShutdownObserver::getSubject() {
  std::lock_guard<std::mutex> guard(observerMutex);
  return attachedSubject;
}

qexObservableStatus qexSubjectShutdownObserver::notifyAttach(ISubject* subject, qexObservableAspect aspect) {
  std::lock_guard<std::mutex> guard(observerMutex);
  if (aspect != QEX_ASPECT_SUBJECT_SHUTDOWN) {
    QEX_LOG_DEBUG(TAG, "Observer[%s]: Unrecognized aspect [%d].", observerName.c_str(), static_cast<int>(aspect));
    return QEX_ASPECT_NOT_SUPPORTED;
  }
  if (!isAttached && attachedSubject == nullptr) {
    attachedSubject = subject;
    // A new attachment starts with no shutdown signalled, even if an earlier subject had signalled
    // one.
    shutdownSignalled.store(false);
    isAttached = true;
    QEX_LOG_DEBUG(TAG, "Observer[%s]: Processing attach notification from subject [%s].", observerName.c_str(),
                  nameOf(subject).c_str());
    return QEX_OBSERVER_REGISTERED;
  }
  if (!isAttached) return QEX_OBSERVER_HAS_DETACHED_SUBJECT;
  if (attachedSubject == subject) {
    QEX_LOG_DEBUG(TAG, "Observer[%s]: Duplicate attach notification from subject [%s].", observerName.c_str(),
                  nameOf(subject).c_str());
    return QEX_OBSERVER_REGISTERED;
  }
  QEX_LOG_DEBUG(TAG,
                "Observer[%s]: Attach notification received from subject [%s] when already attached to subject [%s].",
                observerName.c_str(), nameOf(subject).c_str(), nameOf(attachedSubject).c_str());
  return QEX_OBSERVER_ATTACHED_ELSEWHERE;
}

void qexSubjectShutdownObserver::notifyDetach(ISubject* subject, qexObservableAspect aspect) {
  std::lock_guard<std::mutex> guard(observerMutex);
  // A null attachedSubject with isAttached still true is the state the destructor leaves before it
  // calls detach; it's accepted here so that this last notification completes.
  if (isAttached && (attachedSubject == subject || attachedSubject == nullptr) &&
      aspect == QEX_ASPECT_SUBJECT_SHUTDOWN) {
    QEX_LOG_DEBUG(TAG, "Observer[%s]: Detaching from subject [%s].", observerName.c_str(), nameOf(subject).c_str());
    attachedSubject = nullptr;
    isAttached = false;
    return;
  }
  QEX_LOG_WARNING(TAG,
                  "Observer[%s]: Not detached due to unregistered observer [%s], unrecognized subject [%s] or "
                  "aspect [%d].",
                  observerName.c_str(), isAttached ? "true" : "false", nameOf(subject).c_str(),
                  static_cast<int>(aspect));
}

void qexSubjectShutdownObserver::notifyChange(ISubject* subject, qexObservableAspect aspect, std::string, ...) {
  std::lock_guard<std::mutex> guard(observerMutex);
  // A signal from a subject other than the attached one is ignored, as is one that arrives after
  // the pointer was cleared.
  if (isAttached && attachedSubject == subject && aspect == QEX_ASPECT_SUBJECT_SHUTDOWN) {
    shutdownSignalled.store(true);
  }
}
