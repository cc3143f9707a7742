/*
 * Keeps the binding of an observer to one subject in two fields, subject and attached, which an
 * accepted attach sets together and a detach clears together. An attach is tested in order for a
 * wrong aspect, a first subject, a repeat and another subject. isNotifiedBy accepts a change only
 * when both subject and aspect match the binding. The class takes no lock, so its callers must
 * serialize these calls.
 */
#include "qexSingleSubjectObserver.h"

#include <utility>

#include "qexLog.h"

qexSingleSubjectObserver::qexSingleSubjectObserver(std::string name, qexObservableAspect aspect, const char* logTag)
    : observerName(std::move(name)), acceptedAspect(aspect), tag(logTag) {}

qexObservableStatus qexSingleSubjectObserver::notifyAttach(ISubject* notifying, qexObservableAspect aspect) {
  const char* name = observerName.c_str();
  if (aspect != acceptedAspect) {
    QEX_LOG_DEBUG(tag, "Observer[%s]: Unrecognized aspect [%d].", name, static_cast<int>(aspect));
    return QEX_ASPECT_NOT_SUPPORTED;
  }
  if (!attached && subject == nullptr) {
    QEX_LOG_DEBUG(tag, "Observer[%s]: Processing attach notification from subject [%s].", name,
                  notifying->getSubjectName().c_str());
    subject = notifying;
    attached = true;
    return QEX_OBSERVER_REGISTERED;
  }
  // A repeat gets the success status and changes nothing.
  if (attached && subject == notifying) {
    QEX_LOG_DEBUG(tag, "Observer[%s]: Duplicate attach notification from subject [%s].", name,
                  notifying->getSubjectName().c_str());
    return QEX_OBSERVER_REGISTERED;
  }
  if (attached && subject != nullptr) {
    QEX_LOG_DEBUG(tag, "Observer[%s]: Attach notification received from subject [%s] when already attached to "
                  "subject [%s].", name, notifying->getSubjectName().c_str(), subject->getSubjectName().c_str());
    return QEX_OBSERVER_ATTACHED_ELSEWHERE;
  }
  // Reached only when the two fields disagree, which attach and detach here do not bring about.
  return QEX_OBSERVER_HAS_DETACHED_SUBJECT;
}

void qexSingleSubjectObserver::notifyDetach(ISubject* notifying, qexObservableAspect aspect) {
  // An attached observer also lets go when its subject field is null; on a mismatch the binding
  // stays and a warning is logged.
  if (attached && (subject == notifying || subject == nullptr) && aspect == acceptedAspect) {
    QEX_LOG_DEBUG(tag, "Observer[%s]: Detaching from subject [%s].", observerName.c_str(),
                  notifying->getSubjectName().c_str());
    subject = nullptr;
    attached = false;
    return;
  }
  QEX_LOG_WARNING(tag, "Observer[%s]: Not detached due to unregistered observer [%s], unrecognized subject [%s] or "
                  "aspect [%d].", observerName.c_str(), attached ? "true" : "false",
                  notifying->getSubjectName().c_str(), static_cast<int>(aspect));
}

bool qexSingleSubjectObserver::isNotifiedBy(ISubject* notifying, qexObservableAspect aspect) const {
  return attached && subject == notifying && aspect == acceptedAspect;
}
