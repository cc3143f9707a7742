// What the request server does with one request record, and its reply.
#ifndef QEX_REQUEST_HANDLER_H
#define QEX_REQUEST_HANDLER_H

#include <cstdint>
#include <string>

#include "qexMessageInfra.h"

// Carries out the request and returns the reply status: QEX_REPLY_DONE,
// QEX_REPLY_FAILED (no inventory to save yet, no test event raised, the RMC
// refused the event) or, for a save that could not be written,
// QEX_REPLY_WRITE_FAILED with the errno in the high 32 bits.
uint64_t handleClientRequest(const _QEX_MESSAGE_PACKET& request);

// Writes the reply record to /var/run/ozrqexcli<pid>. Only a FIFO gets it,
// and a client that no longer reads is given up after a short wait.
void sendResponseToClient(int clientPid, uint64_t status);

uint64_t saveInventory(const std::string& path);
// False when the payload names no event that could be raised.
bool sendTestEventWithEventId(const std::string& payload);
void generateTestEvent(int eventId);
bool jsonValidate(const std::string& text);
int sendToRMC(const std::string& text);

// How long a reply waits for the client to open its pipe.
constexpr int QEX_REPLY_WAIT_MS = 2000;

#endif
