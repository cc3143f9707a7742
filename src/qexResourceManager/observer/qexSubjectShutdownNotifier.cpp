/*
 * Keeps a list of observers and calls them back when they join, when they leave and when the
 * subject shuts down. One mutex guards the list and stays locked during those callbacks, so an
 * observer must not call attach, detach, getObserverCount, signalSubjectShutdown or
 * detachAllObservers of the same subject from inside one. The shutdown flag is atomic and can be
 * read without the lock. It turns true once and is not reset, which closes attach for good while
 * detach still works.
 */
#include "qexSubjectShutdownNotifier.h"

#include <algorithm>
#include <utility>

#include "qexLog.h"

namespace {
const char* const TAG = "QSSN";
}

qexSubjectShutdownNotifier::qexSubjectShutdownNotifier(std::string name) : subjectName(std::move(name)) {
  QEX_LOG_DEBUG(TAG, "Subject[%s]: created.", subjectName.c_str());
}

qexSubjectShutdownNotifier::~qexSubjectShutdownNotifier() {
  detachAllObservers();
  QEX_LOG_DEBUG(TAG, "Subject[%s]: destroyed.", subjectName.c_str());
}

std::string qexSubjectShutdownNotifier::getSubjectName() { return subjectName; }

// The caller must already hold subjectMutex. An observer that is not listed leaves the list
// unchanged.
void qexSubjectShutdownNotifier::removeLocked(IObserver* observer) {
  observerList.erase(std::remove(observerList.begin(), observerList.end(), observer), observerList.end());
}

qexObservableStatus qexSubjectShutdownNotifier::attach(IObserver* observer, qexObservableAspect aspect) {
  const std::string observerName = observer->getObserverName();
  QEX_LOG_DEBUG(TAG, "Subject[%s]: Received attach request for observer [%s].", subjectName.c_str(),
                observerName.c_str());
  if (aspect != QEX_ASPECT_SUBJECT_SHUTDOWN) {
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Observable aspect [%d] not supported.", subjectName.c_str(),
                  static_cast<int>(aspect));
    return QEX_ASPECT_NOT_SUPPORTED;
  }
  std::lock_guard<std::mutex> guard(subjectMutex);
  // Checked under the lock that signalSubjectShutdown also holds, so an observer is either listed
  // in time to be notified or turned away.
  if (shutdownSignalled.load()) {
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Not registering observer [%s] since shutdown is already initiated.",
                  subjectName.c_str(), observerName.c_str());
    return QEX_SUBJECT_SHUTDOWN_SIGNALLED;
  }
  // Attaching twice leaves one entry: with A and B listed, attaching A again gives B, A. The old
  // entry goes before the query, so an observer that now declines ends up unregistered.
  removeLocked(observer);
  qexObservableStatus status = observer->notifyAttach(this, QEX_ASPECT_SUBJECT_SHUTDOWN);
  if (status != QEX_OBSERVER_REGISTERED) {
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Observer [%s] failed notify-attach query with status [%d].",
                  subjectName.c_str(), observerName.c_str(), static_cast<int>(status));
    return status;
  }
  observerList.push_back(observer);
  QEX_LOG_DEBUG(TAG, "Subject[%s]: Observer [%s] successfully added to registered observers list.",
                subjectName.c_str(), observerName.c_str());
  return QEX_OBSERVER_REGISTERED;
}

void qexSubjectShutdownNotifier::detach(IObserver* observer) {
  std::lock_guard<std::mutex> guard(subjectMutex);
  const std::string observerName = observer->getObserverName();
  QEX_LOG_DEBUG(TAG, "Subject[%s]: Received detach request for observer [%s].", subjectName.c_str(),
                observerName.c_str());
  // An observer that is not listed gets no notifyDetach, yet its name has been read by now, so the
  // pointer must be valid even then.
  if (std::find(observerList.begin(), observerList.end(), observer) == observerList.end()) {
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Observer [%s] not found in registered observers list!",
                  subjectName.c_str(), observerName.c_str());
    return;
  }
  removeLocked(observer);
  observer->notifyDetach(this, QEX_ASPECT_SUBJECT_SHUTDOWN);
  QEX_LOG_DEBUG(TAG, "Subject[%s]: Detached observer [%s].", subjectName.c_str(), observerName.c_str());
}

size_t qexSubjectShutdownNotifier::getObserverCount() {
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(subjectMutex);
    count = observerList.size();
  }
  QEX_LOG_DEBUG(TAG, "Subject[%s]: # of registered observers = [%zu].", subjectName.c_str(), count);
  return count;
}

void qexSubjectShutdownNotifier::signalSubjectShutdown() {
  std::lock_guard<std::mutex> guard(subjectMutex);
  QEX_LOG_DEBUG(TAG, "Subject[%s]: signalSubjectShutdown() called.", subjectName.c_str());
  if (shutdownSignalled.load()) {
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Shutdown already signalled prevously.", subjectName.c_str());
    return;
  }
  // Set before the loop, so isSubjectShutdownInitiated already answers true inside notifyChange.
  // Observers stay listed afterwards until they are detached.
  shutdownSignalled.store(true);
  for (IObserver* observer : observerList) {
    const std::string observerName = observer->getObserverName();
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Notifying observer [%s] of subject shutdown event.", subjectName.c_str(),
                  observerName.c_str());
    observer->notifyChange(this, QEX_ASPECT_SUBJECT_SHUTDOWN, subjectName);
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Notified observer [%s] of subject shutdown.", subjectName.c_str(),
                  observerName.c_str());
  }
}

// Calls through each listed pointer, also on behalf of the destructor, so an observer must be
// detached before it is destroyed. The shutdown flag is left alone: without a signal, observers
// may attach again.
void qexSubjectShutdownNotifier::detachAllObservers() {
  std::lock_guard<std::mutex> guard(subjectMutex);
  QEX_LOG_DEBUG(TAG, "Subject[%s]: Detaching all observers.", subjectName.c_str());
  for (IObserver* observer : observerList) {
    observer->notifyDetach(this, QEX_ASPECT_SUBJECT_SHUTDOWN);
    QEX_LOG_DEBUG(TAG, "Subject[%s]: Detached observer [%s].", subjectName.c_str(),
                  observer->getObserverName().c_str());
  }
  observerList.clear();
}
