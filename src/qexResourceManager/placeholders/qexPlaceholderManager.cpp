/*
 * Implements the manager contract on a loop that the derived class lends by reference and that
 * must outlive the manager; init marks the inventory ready, serves a pending push, then blocks its
 * calling thread in the loop until the stop.
 */
#include "qexPlaceholderManager.h"

#include "qexJsonAggregator.h"

qexPlaceholderManager::qexPlaceholderManager(qexPlaceholderLoop& loop, bool waitOnStop)
    : m_loop(loop), m_waitOnStop(waitOnStop) {
  inventoryReady.store(true);
}

void qexPlaceholderManager::cacheBuild() {
  inventoryReady.store(true);
  if (pushRequested.load()) {
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
  }
}

void qexPlaceholderManager::stopResourceManagerJob() { m_loop.stop(m_waitOnStop); }

void qexPlaceholderManager::init() {
  cacheBuild();
  startInventory();
}

void qexPlaceholderManager::startInventory() { m_loop.run(); }

int qexPlaceholderManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }

bool qexPlaceholderManager::isRunning() { return true; }
