// The client's reading of the daemon's reply: the input's first two bytes
// pick the request code, the rest is the reply record (missing bytes zero),
// whose status and reason become the operator's result text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qexCliExchange.h"
#include "qexMessageInfra.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The result texts are not what is looked at here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t codes[] = {QEX_REQUEST_JSON_EVENT, QEX_REQUEST_JSON_EVENT_FILE, QEX_REQUEST_TEST_EVENT,
                            QEX_REQUEST_SAVE_INVENTORY, 0, 300};
  uint16_t code = size > 0 ? codes[data[0] % (sizeof codes / sizeof codes[0])] : QEX_REQUEST_TEST_EVENT;
  if (size > 1 && data[1] == 0xFF) code = static_cast<uint16_t>(data[0] | (data[1] << 8));
  _QEX_MESSAGE_PACKET reply;
  std::memset(&reply, 0, sizeof reply);
  if (size > 2) std::memcpy(&reply, data + 2, size - 2 < sizeof reply ? size - 2 : sizeof reply);
  uint64_t status = 0;
  std::memcpy(&status, reply.payload, sizeof status);
  printCommandStatus(code, status, "/tmp/inventory.json");
  return 0;
}
