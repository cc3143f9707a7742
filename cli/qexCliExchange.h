// One request of the command-line client to the daemon: the request record
// goes to the daemon's pipe, the reply comes back on the client's own pipe
// (/var/run/ozrqexcli<pid>), which lives from the first exchange of a run
// until the run ends.
#ifndef QEX_CLI_EXCHANGE_H
#define QEX_CLI_EXCHANGE_H

#include <cstdint>

// Results of an exchange.
constexpr int QEX_CLI_DONE = 0;            // the daemon answered "done"
constexpr int QEX_CLI_FAILED = 1;          // the exchange itself failed (logged as an error)
constexpr int QEX_CLI_DAEMON_REFUSED = 2;  // the daemon answered "failed"

// How long the client waits for room in the daemon's pipe, and then for the
// daemon's reply. A test event goes to the RMC before the daemon answers,
// which can take more than a minute.
constexpr int QEX_CLI_REPLY_WAIT_MS = 300 * 1000;

// How often, while it waits for the reply, the client looks whether the
// daemon still reads its request pipe.
constexpr int QEX_CLI_DAEMON_CHECK_MS = 1000;

// Sends one request and prints the result text of the reply, naming
// shownName (the payload when null). The daemon's pipe must have a reader at
// once; room for the request in it (a busy daemon's pipe is full) and then
// the reply are each awaited waitMs at most.
int executeQexcliCommand(uint16_t messageCode, const char* payload, const char* shownName = nullptr,
                         int waitMs = QEX_CLI_REPLY_WAIT_MS);

// Prints the operator's result text of a completed exchange from the reply's
// status (its low 32 bits the result, its high 32 bits the reason of a
// failure: for a file that could not be written the errno).
void printCommandStatus(uint16_t messageCode, uint64_t replyStatus, const char* payload);

// Removes the client pipe when an exchange of this run created it.
void removeClientPipe();

#endif
