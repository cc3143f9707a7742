/*
 * Gives the three call forms defaults that log and throw, so a node called through the base in a
 * form it does not override refuses instead of silently accepting.
 */
#include "qexUBMFirmwareSupportValidatorBase.h"

#include "qexLog.h"
#include "qexStorageBackplaneExceptions.h"

namespace qexStorageBackplane {

namespace {
// Logs before throwing, so the refusal leaves a trace even if a caller swallows it.
[[noreturn]] void notImplemented(const char* text) {
  QEX_LOG_DEBUG("UBM_FW_VS", "%s", text);
  throw MethodNotImplementedException(text);
}
}  // namespace

void UBMFirmwareSupportValidatorBase::operator()(uint16_t, uint32_t, std::string) {
  notImplemented("Operator()(3) method not implemented!");
}

void UBMFirmwareSupportValidatorBase::operator()(uint32_t, std::string) {
  notImplemented("Operator()(2) method not implemented!");
}

void UBMFirmwareSupportValidatorBase::operator()(std::string) {
  notImplemented("Operator()(1) method not implemented!");
}

}  // namespace qexStorageBackplane
