// The client's JSON event: any text as the packet given on the command line
// and as the content of the file given with -f. No daemon listens, so a
// packet that passes the checks ends at the refused exchange.
#include "fuzzHost.h"
#include "qexCliJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = qexFuzz::text(data, size);
  validateJsonEventPacket(text);
  const std::string file = "/tmp/fuzz-event.json";
  if (qexFuzz::writeFile(file, data, size)) sendJsonTestEvent(QEX_CLI_JSON_FROM_FILE, file);
  return 0;
}
