/*
 * Gives port records the JSON methods that their base declares.
 */
#include "qexStorageControllerPortInfo.h"

Json::Value qexStorageControllerPortInfo::getVariableData() { return Json::Value(); }

Json::Value qexStorageControllerPortInfo::getInventoryData() { return Json::Value(); }
