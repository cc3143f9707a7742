// How the client ends when it is interrupted: SIGINT, SIGTERM and SIGHUP
// remove the client's reply pipe, as every other ending does, and then end
// the client by that signal.
#ifndef QEX_CLI_SIGNALS_H
#define QEX_CLI_SIGNALS_H

#include <string>

namespace qexCliSignals {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP.
void install();

// The reply pipe's path (as the process opens it) that an interrupted run
// removes; set before the pipe is made.
void setReplyPipe(const std::string& hostPath);

// Nothing to remove any more.
void clearReplyPipe();

}  // namespace qexCliSignals

#endif
