// A scripted drive or adapter: answers pass-through requests from a JSON
// model file, read afresh for every request so that a test can change the
// drive by editing its file.
//
// Model file (comments allowed):
// {
//   "node": "/dev/sg0",              device node it stands in for
//   "base": "other.json",            optional: answers tried after these
//   "open_errno": 19,                optional: opening the node fails with this errno
//   "answers": [                     first matching "cdb" wins
//     { "cdb": "12 01 80",           hex prefix of the command block; "xx" any byte
//       "data": "00 80 00 14 ...",   hex bytes (string or list of strings)
//       "length": 96,                zero-padded (or cut) to this many bytes
//       "patch": [ { "at": 8, "ascii": "SEAGATE " },
//                  { "at": 46, "ata": "12345678" },   ATA string (byte pairs swapped)
//                  { "at": 4, "hex": "00 01" } ],
//       "resid": 0,                  residual; default: room not filled
//       "errno": 5,                  the ioctl fails with this errno
//       "sense": { "format": "fixed" | "descriptor", "key": 5, "asc": 36, "ascq": 0,
//                  "length": 18 },   CHECK CONDITION with this sense data
//       "status": 2, "host_status": 0, "driver_status": 0, "info": 1 }   raw overrides
//   ],
//   "csmi": [ { "code": "cc770002", "patch": [...], "errno": 0 } ]
// }
// A command block no answer matches gets CHECK CONDITION, ILLEGAL REQUEST,
// INVALID COMMAND OPERATION CODE, as a real drive answers it.
#ifndef QEX_SIM_DRIVE_MODEL_H
#define QEX_SIM_DRIVE_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

struct qexPtRequest;

namespace qexSim {

struct DriveReply {
  int32_t result = 0;
  uint8_t status = 0;
  uint8_t maskedStatus = 0;
  uint16_t hostStatus = 0;
  uint16_t driverStatus = 0;
  int32_t resid = 0;
  uint32_t info = 0;
  std::vector<unsigned char> sense;
  std::vector<unsigned char> data;
};

// Answers one request from the model file at modelPath; buffer is the
// request's ioctl buffer (CSMI) or empty. Returns false with a reason
// when the model cannot be read.
bool answer(const std::string& modelPath, const qexPtRequest& request,
            const std::vector<unsigned char>& buffer, DriveReply& reply, std::string& error);

// The errno an open of the model's node fails with, 0 when it opens.
int openErrno(const std::string& modelPath);

// The "node" of a model file, or "" when it has none.
std::string modelNode(const std::string& modelPath);

}  // namespace qexSim

#endif
