// What the request server does with one request record, and its reply.
#ifndef QEX_REQUEST_HANDLER_H
#define QEX_REQUEST_HANDLER_H

#include <string>

#include "qexMessageInfra.h"

// Carries out the request and returns the reply status (0 done, 1 failed).
int handleClientRequest(const _QEX_MESSAGE_PACKET& request);

// Writes the reply record to /var/run/ozrqexcli<pid>. Only a FIFO gets it,
// and a client that no longer reads is given up after a short wait.
void sendResponseToClient(int clientPid, int status);

int saveInventory(const std::string& path);
void sendTestEventWithEventId(const std::string& payload);
void generateTestEvent(int eventId);
bool jsonValidate(const std::string& text);
int sendToRMC(const std::string& text);

// How long a reply waits for the client to open its pipe.
constexpr int QEX_REPLY_WAIT_MS = 2000;

#endif
