/*
 * Keeps, under one lock, the next sequence number to ask for per controller; only startAt adds or
 * drops controllers.
 */
#include "qexAENResumePoints.h"

void qexAENResumePoints::startAt(const std::map<uint32_t, uint32_t>& first) {
  std::lock_guard<std::mutex> held(lock);
  nextSequence = first;
}

void qexAENResumePoints::taken(uint32_t controllerId, uint32_t sequence) {
  std::lock_guard<std::mutex> held(lock);
  auto point = nextSequence.find(controllerId);
  // Event 41 moves the point to 42; a controller that was not started is ignored.
  if (point != nextSequence.end()) point->second = sequence + 1;
}

bool qexAENResumePoints::next(uint32_t controllerId, uint32_t& sequence) const {
  std::lock_guard<std::mutex> held(lock);
  auto point = nextSequence.find(controllerId);
  if (point == nextSequence.end()) return false;
  sequence = point->second;
  return true;
}
