// The notifying half of the subject/observer pair: a subject keeps a list of
// observers registered for one aspect and calls them back.
#ifndef QEX_ISUBJECT_H
#define QEX_ISUBJECT_H

#include <cstddef>
#include <string>

#include "qexObservable.h"

class IObserver;

class ISubject {
 public:
  virtual ~ISubject() = default;
  virtual qexObservableStatus attach(IObserver* observer, qexObservableAspect aspect) = 0;
  virtual void detach(IObserver* observer) = 0;
  virtual size_t getObserverCount() = 0;
  virtual std::string getSubjectName() = 0;
};

#endif
