/*
 * Decides whether an event may go out, builds its JSON text and sends it to the RMC. generateEvent
 * starts a thread for each delivery and waits for it, so the caller is blocked until the send is
 * over and events from one caller go out in the order raised. The thread and its caller share one
 * Delivery, through which the result comes back.
 */
#include "qexEventHandler.h"

#include "IPMIUtils.h"
#include "qexDeviceText.h"
#include "qexJsonAggregator.h"
#include "qexJsonReader.h"
#include "qexLog.h"
#include "qexUtils.h"

#include <pthread.h>

#include <cstring>

namespace {
const char* const kTag = "EVT_HANDLER";

// The event's number as the document gives it ("?" when it names none),
// for the log line of an event that could not be sent.
std::string eventNumber(const std::string& text) {
  Json::Value doc;
  std::string reason;
  // The object test must come before the look-up of "ID", because JsonCpp does not allow a look-up
  // by name in an array or a plain value.
  if (!qexJsonReader::parse(text, &doc, &reason) || !doc.isObject() || !doc["ID"].isIntegral()) return "?";
  return std::to_string(doc["ID"].asLargestInt());
}

// These texts stand for no location; buildEventText then leaves out "PhysicalLocation" instead of
// sending them.
bool isPlaceholderLocation(const std::string& loc) {
  return loc.empty() || loc == "Not Applicable" || loc == "Not Available" || loc == "NotApplicable" ||
         loc == "NotAvailable";
}
}  // namespace

bool qexEventHandler::passesBeforeFirstPush(int id) {
  switch (id) {
    case 356: case 359: case 360: case 434: case 435: case 1337: case 1338: case 1441: case 1442: case 1443:
      return true;
    default:
      return false;
  }
}

bool qexEventHandler::holdsBack(int eventID) {
  return !qexJsonAggregator::getInstance()->isInventorySent() && !passesBeforeFirstPush(eventID);
}

qexEventOutcome qexEventHandler::generateEvent(qexEvent event) {
  if (holdsBack(event.getEventID())) return qexEventOutcome::HeldBack;
  // The thread gets pointers to this stack frame, which stay valid only because the join below
  // comes before the return. The result starts at 1, so the event counts as sent only if the
  // thread stores 0.
  Delivery delivery{&event, 1};
  pthread_t thread;
  int rc = pthread_create(&thread, nullptr, startEventGeneration, &delivery);
  if (rc != 0) {
    QEX_LOG_ERROR(kTag, "%s", "Unable to spawn a thread to handle event.");
    return qexEventOutcome::NotStarted;
  }
  pthread_join(thread, nullptr);
  // Read only after the join, which makes the thread's write visible here.
  return delivery.result == 0 ? qexEventOutcome::Sent : qexEventOutcome::NotDelivered;
}

std::string qexEventHandler::buildEventText(const qexEvent& event) {
  Json::Value doc(Json::objectValue);
  doc["EventTime"] = event.getEventTime();
  doc["HostName"] = qexUtils::readHostName();
  doc["ID"] = event.getEventID();
  std::string address = qexUtils::getPrimaryIPAddress();
  if (!address.empty()) {
    Json::Value entry;
    entry["Address"] = address;
    // append turns the missing member into an array. Without an address the key is absent, not an
    // empty array.
    doc["IPv4Addresses"].append(entry);
  }
  // Starts at 0, so that is the number sent if getOSType stores nothing.
  int osType = 0;
  qexUtils::getOSType(&osType);
  doc["OSType"] = osType;
  doc["OSVersion"] = qexUtils::readHostOSVersion();
  std::string loc = event.getPhyLoc();
  if (!isPlaceholderLocation(loc)) doc["PhysicalLocation"] = loc;
  doc["Source"] = event.getSource();
  Json::Value data = event.getVariableData();
  // Events built without variable data hold a null value, and the key is then left out.
  if (!data.isNull()) doc["VariableData"] = data;

  return qexDeviceText::documentLine(doc);
}

void* startEventGeneration(void* arg) {
  auto* delivery = static_cast<qexEventHandler::Delivery*>(arg);
  std::string text = qexEventHandler::buildEventText(*delivery->event);
  // Logged before the send, so the log holds the full text even when delivery fails.
  QEX_LOG_INFO(kTag, "%s", text.c_str());
  delivery->result = qexEventHandler::sendEventToRMC(text);
  return nullptr;
}

int qexEventHandler::sendEventToRMC(std::string eventText) {
  // Every event goes out while the daemon stops too, in the order raised,
  // but only within the stop's sending time: the transport ends a command
  // it has no time left for between two frames, or does not start it.
  bool endedByStop = false;
  int rc = ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", eventText, ipmi::IPMIUtils::StopCheck(),
                                                  &endedByStop);
  if (rc == 1) {
    QEX_LOG_ERROR(kTag, "%s", "FAILURE in logging event to RMC");
    // This line is written for each failure; the second one adds the event's number when the stop
    // was the cause. The number is read back from the text because this method is given nothing
    // else.
    if (endedByStop) {
      QEX_LOG_ERROR(kTag, "Event %s not sent to RMC: the daemon's stop left no time to send it",
                    eventNumber(eventText).c_str());
    }
  } else {
    QEX_LOG_DEBUG(kTag, "%s", "SUCCESS in delivering event to RMC");
  }
  return rc;
}
