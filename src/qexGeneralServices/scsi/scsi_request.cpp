// The request, completion and length steps that every drive query goes
// through, with the debug texts the query names.
#include "scsi_request.h"

#include <cerrno>

#include "qexLog.h"
#include "scsi_info.h"

bool ScsiRequest::issue(int fd, const char* what) {
  int sent = send(fd);
  // A command the device rejected can still count as sent here; its status is examined in
  // complete().
  if (sent >= 0) return true;
  // Saved before the debug call, which could overwrite errno.
  int err = errno;
  SCSI_DEBUG("%s failed. (%d, %d)", what, sent, err);
  return false;
}

int ScsiRequest::complete(size_t* transferred, const char* caller, const char* what) {
  int rc = process_scsi_completion(&hdr, transferred, caller);
  if (rc != 0) SCSI_DEBUG("%s failed.", what);
  return rc;
}

int ScsiRequest::run(int fd, const char* caller, const ScsiQueryTexts& texts, size_t minimum,
                     size_t* transferred, ScsiResponseLine responseLine) {
  if (!issue(fd, texts.issue)) return SCSI_INFO_IOCTL_FAILED;
  // Runs before the completion check, so the response line is written even for a command that then
  // fails.
  if (responseLine != nullptr) responseLine(static_cast<const unsigned char*>(hdr.dxferp));
  int rc = complete(transferred, caller, texts.command);
  if (rc != 0) return rc;
  // Reached only after a clean completion. With a minimum of 8, a transfer of 4 bytes gives
  // SCSI_INFO_SHORT_DATA.
  if (!scsiAnswerHolds(*transferred, minimum, texts.answer)) return SCSI_INFO_SHORT_DATA;
  return 0;
}

bool scsiAnswerHolds(size_t transferred, size_t minimum, const char* what) {
  if (transferred >= minimum) return true;
  SCSI_DEBUG("%s returned %zu bytes. (Min expected: %zu)", what, transferred, minimum);
  return false;
}
