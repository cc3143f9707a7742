/*
 * Checks the shutdown handshake between a subject and its observers from both sides: the status
 * that attach returns, the subject's observer count, and the subject that the observer remembers.
 * An attach can be refused by the subject, for a wrong aspect or after its shutdown signal, or by
 * the observer through the status it answers. The tests then follow a signal to the attached
 * observers and check what is left when either side is destroyed. Most cases use the real
 * observer; the scripted one steps in where callbacks are counted or the answer has to be chosen.
 */
#include <gtest/gtest.h>

#include <memory>

#include "qexSubjectShutdownNotifier.h"
#include "qexSubjectShutdownObserver.h"

namespace {

// An observer that answers attach requests with a fixed status and counts
// the callbacks it gets.
class ScriptedObserver : public IObserver {
 public:
  explicit ScriptedObserver(qexObservableStatus answer) : answer(answer) {}
  int init() override { return 0; }
  void notifyChange(ISubject*, qexObservableAspect, std::string, ...) override { ++changes; }
  qexObservableStatus notifyAttach(ISubject*, qexObservableAspect) override {
    ++attaches;
    return answer;
  }
  void notifyDetach(ISubject*, qexObservableAspect) override { ++detaches; }
  std::string getObserverName() override { return "SCRIPTED"; }
  // No subject is remembered here and no destructor detaches, so a test has to declare this
  // observer before the subject: locals are destroyed in reverse order.
  ISubject* getSubject() override { return nullptr; }

  // Public so that a test can change the answer between two attach calls.
  qexObservableStatus answer;
  int changes = 0, attaches = 0, detaches = 0;
};

TEST(ShutdownNotifier, RefusesOtherAspectsAndLateRegistrations) {
  ScriptedObserver scripted(QEX_OBSERVER_REGISTERED);  // outlives the subject
  qexSubjectShutdownNotifier subject("SAS_RM");
  qexSubjectShutdownObserver observer("STOR_FACT");
  EXPECT_EQ(subject.attach(&observer, QEX_ASPECT_ETHERNET_POLLING), QEX_ASPECT_NOT_SUPPORTED);
  EXPECT_EQ(subject.getObserverCount(), 0u);
  EXPECT_EQ(observer.getSubject(), nullptr);

  subject.signalSubjectShutdown();
  EXPECT_EQ(subject.attach(&scripted, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_SUBJECT_SHUTDOWN_SIGNALLED);
  EXPECT_EQ(scripted.attaches, 0) << "a signalled subject must not ask the observer";
  EXPECT_EQ(subject.getObserverCount(), 0u);
}

TEST(ShutdownNotifier, RepeatedAttachListsOnce) {
  qexSubjectShutdownNotifier subject("SAS_RM");
  qexSubjectShutdownObserver observer("STOR_FACT");
  EXPECT_EQ(subject.attach(&observer, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  // A repeat is answered like a first registration, not as an error, yet the count stays at 1.
  EXPECT_EQ(subject.attach(&observer, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  EXPECT_EQ(subject.getObserverCount(), 1u);
  EXPECT_EQ(observer.getSubject(), &subject);
}

TEST(ShutdownNotifier, ObserverAttachedElsewhereIsRefusedBySecondSubject) {
  qexSubjectShutdownNotifier a("A"), b("B");
  qexSubjectShutdownObserver observer("OBS");
  ASSERT_EQ(a.attach(&observer, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  // The refusal must leave the first link whole on both sides: a still lists the observer, b lists
  // nothing, and the observer still points to a.
  EXPECT_EQ(b.attach(&observer, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_ATTACHED_ELSEWHERE);
  EXPECT_EQ(a.getObserverCount(), 1u);
  EXPECT_EQ(b.getObserverCount(), 0u);
  EXPECT_EQ(observer.getSubject(), &a);
}

TEST(ShutdownNotifier, RefusalByObserverDropsAnEarlierListing) {
  ScriptedObserver scripted(QEX_OBSERVER_REGISTERED);  // outlives the subject
  qexSubjectShutdownNotifier subject("S");
  ASSERT_EQ(subject.attach(&scripted, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  scripted.answer = QEX_OBSERVER_HAS_DETACHED_SUBJECT;
  // The observer is asked again although it is already listed, and its new answer decides: the
  // count falls from 1 to 0.
  EXPECT_EQ(subject.attach(&scripted, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_HAS_DETACHED_SUBJECT);
  EXPECT_EQ(subject.getObserverCount(), 0u);
}

TEST(ShutdownNotifier, SignalReachesAttachedObserversOnce) {
  ScriptedObserver counting(QEX_OBSERVER_REGISTERED);  // outlives the subject
  qexSubjectShutdownNotifier subject("SAS_RM");
  qexSubjectShutdownObserver attached("ONE"), never("NEVER");
  ASSERT_EQ(subject.attach(&attached, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  ASSERT_EQ(subject.attach(&counting, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);

  EXPECT_FALSE(subject.isSubjectShutdownInitiated());
  subject.signalSubjectShutdown();
  // The second signal must not be delivered again: counting.changes ends at 1, not 2.
  subject.signalSubjectShutdown();
  EXPECT_TRUE(subject.isSubjectShutdownInitiated());
  EXPECT_TRUE(attached.isSubjectShutdownInitiated());
  EXPECT_FALSE(never.isSubjectShutdownInitiated());
  EXPECT_EQ(counting.changes, 1);
  EXPECT_EQ(subject.getObserverCount(), 2u) << "observers stay listed after the signal";
}

TEST(ShutdownNotifier, ReattachClearsAnEarlierSignal) {
  qexSubjectShutdownObserver observer("OBS");
  {
    // The inner scope ends this subject's life while the observer lives on with its shutdown flag
    // set.
    qexSubjectShutdownNotifier first("FIRST");
    ASSERT_EQ(first.attach(&observer, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
    first.signalSubjectShutdown();
    ASSERT_TRUE(observer.isSubjectShutdownInitiated());
  }
  EXPECT_EQ(observer.getSubject(), nullptr) << "a destroyed subject lets its observers go";
  qexSubjectShutdownNotifier second("SECOND");
  ASSERT_EQ(second.attach(&observer, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  // The flag set by the first subject must not carry over, as the second one has not signalled.
  EXPECT_FALSE(observer.isSubjectShutdownInitiated());
}

TEST(ShutdownObserver, DestructionDetachesFromSubject) {
  qexSubjectShutdownNotifier subject("S");
  // Held by pointer so that this observer can be destroyed while the subject and the other
  // observer still live.
  auto first = std::make_unique<qexSubjectShutdownObserver>("ONE");
  qexSubjectShutdownObserver second("TWO");
  ASSERT_EQ(subject.attach(first.get(), QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  ASSERT_EQ(subject.attach(&second, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  first.reset();
  EXPECT_EQ(subject.getObserverCount(), 1u);
}

TEST(ShutdownObserver, ConstructorRegistersOrThrowsTheStatus) {
  qexSubjectShutdownNotifier subject("S");
  qexSubjectShutdownObserver registered("REG", &subject);
  EXPECT_EQ(registered.getSubject(), &subject);
  EXPECT_EQ(subject.getObserverCount(), 1u);

  subject.signalSubjectShutdown();
  try {
    qexSubjectShutdownObserver late("LATE", &subject);
    // Reached only if the constructor returns normally; the status itself is the thrown object, so
    // the handler catches it by value.
    FAIL() << "construction with a signalled subject must throw";
  } catch (qexObservableStatus status) {
    EXPECT_EQ(status, QEX_SUBJECT_SHUTDOWN_SIGNALLED);
  }
}

TEST(ShutdownObserver, DetachFromForeignSubjectChangesNothing) {
  qexSubjectShutdownNotifier mine("MINE"), other("OTHER");
  qexSubjectShutdownObserver observer("OBS");
  ASSERT_EQ(mine.attach(&observer, QEX_ASPECT_SUBJECT_SHUTDOWN), QEX_OBSERVER_REGISTERED);
  // Each of these two calls has one argument wrong, first the subject and then the aspect; both
  // must match for the link to be dropped.
  observer.notifyDetach(&other, QEX_ASPECT_SUBJECT_SHUTDOWN);
  observer.notifyDetach(&mine, QEX_ASPECT_ETHERNET_POLLING);
  EXPECT_EQ(observer.getSubject(), &mine);
  // A signal from a subject it is not attached to is ignored too.
  observer.notifyChange(&other, QEX_ASPECT_SUBJECT_SHUTDOWN, "OTHER");
  EXPECT_FALSE(observer.isSubjectShutdownInitiated());
}

}  // namespace
