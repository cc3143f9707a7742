// The client's command line: options handled in the order they stand,
// requests of -p, -f and -j sent at once, the -t request after the last
// option. The mode (CliMode of the configuration, "test" or "inject", in any
// letter case) decides which options and event numbers are offered.
#ifndef QEX_CLI_OPTIONS_H
#define QEX_CLI_OPTIONS_H

#include <string>

// One run of the client; returns its exit status: 0 when every request was
// done (or only help was asked for), 1 when a request failed, the daemon
// answered failure, or a refused option or value ended the run.
int runQexCli(int argc, char** argv, const std::string& mode);

#endif
