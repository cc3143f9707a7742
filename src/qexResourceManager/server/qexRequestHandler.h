// What the request server does with one request record, and its reply.
#ifndef QEX_REQUEST_HANDLER_H
#define QEX_REQUEST_HANDLER_H

#include <cstdint>
#include <optional>
#include <string>

#include "qexEventHandler.h"
#include "qexMessageInfra.h"

// Carries out the request and returns the reply status: QEX_REPLY_DONE,
// QEX_REPLY_FAILED with its reason in the high 32 bits (no inventory to save
// yet, no class enabled, no test event raised, the event held back until the
// first push, the RMC refused the event or did not answer, no delivery
// thread could be started, a JSON event that is not JSON, the daemon's stop
// began before the event was raised) or, for a save
// that could not be written, QEX_REPLY_WRITE_FAILED with the errno (or
// QEX_WRITE_NOT_REGULAR_FILE) in the high 32 bits.
uint64_t handleClientRequest(const _QEX_MESSAGE_PACKET& request);

// How long a reply waits for the client to open its pipe.
constexpr int QEX_REPLY_WAIT_MS = 2000;

// Writes the reply record to /var/run/ozrqexcli<pid>. Only a FIFO gets it,
// and a client that no longer reads is given up after waitMs.
void sendResponseToClient(int clientPid, uint64_t status, int waitMs = QEX_REPLY_WAIT_MS);

// Answers the request that the daemon is stopping. A client waits for its
// reply with its pipe open: one whose pipe has no reader now has gone, and
// costs the refusal no wait.
void refuseRequest(int clientPid, int messageCode);

// The daemon's stop has begun (true) or a request server starts (false);
// returns what it was before. From the stop on no request is carried out: a
// test event under way raises nothing more.
bool setRequestsStopping(bool stopping);
bool requestsStopping();

// The reply to a save of the inventory to the file at path.
uint64_t saveInventory(const std::string& path);
// The reply to a test event by number: done only when the RMC acknowledged
// the event; else failed with the reason (held back until the first push,
// no class enabled, not delivered, no delivery thread, no event raised, or
// the daemon is stopping).
uint64_t sendTestEventWithEventId(const std::string& payload);
// Raises the framework's own test event (class 1). An event that will be
// held back is not built: the managers are not asked whether they run. No
// outcome when the daemon's stop began before the event was raised.
std::optional<qexEventOutcome> generateTestEvent(int eventId);

#endif
