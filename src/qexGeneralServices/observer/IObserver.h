// The receiving half of the subject/observer pair.
#ifndef QEX_IOBSERVER_H
#define QEX_IOBSERVER_H

#include <string>

#include "qexObservable.h"

class ISubject;

class IObserver {
 public:
  virtual ~IObserver() = default;
  virtual int init() = 0;
  // subjectName is the subject's name; further arguments depend on the aspect.
  virtual void notifyChange(ISubject* subject, qexObservableAspect aspect, std::string subjectName, ...) = 0;
  virtual qexObservableStatus notifyAttach(ISubject* subject, qexObservableAspect aspect) = 0;
  virtual void notifyDetach(ISubject* subject, qexObservableAspect aspect) = 0;
  virtual std::string getObserverName() = 0;
  virtual ISubject* getSubject() = 0;
};

#endif
