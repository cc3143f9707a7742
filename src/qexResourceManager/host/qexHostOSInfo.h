// The host's own facts as one cache build found them. A plain value; its
// texts are kept as valid UTF-8.
#ifndef QEX_HOST_OS_INFO_H
#define QEX_HOST_OS_INFO_H

#include <string>
#include <vector>

#include "qexDeviceText.h"
#include "qexHostIPv4Addresses.h"
#include "qexHostMemorySummary.h"

// Gathers the facts of one build through setters that each replace a single value. Nothing here
// checks that the fields agree with each other or that they were set at all: an unset text reads
// as empty and an unset number as 0, so a reader cannot tell a missing fact from a real zero.
class qexHostOSInfo {
 public:
  // The text setters clean their input through validUtf8 before storing it, so a getter may return
  // something other than the bytes passed in when those were not valid UTF-8. A new text field
  // needs the same call to keep that rule.
  void setHostName(const std::string& value) { HostName = qexDeviceText::validUtf8(value); }
  std::string getHostName() const { return HostName; }
  void setOSName(const std::string& value) { OSName = qexDeviceText::validUtf8(value); }
  std::string getOSName() const { return OSName; }
  void setOSVersion(const std::string& value) { OSVersion = qexDeviceText::validUtf8(value); }
  std::string getOSVersion() const { return OSVersion; }
  void setOSDescription(const std::string& value) { OSDescription = qexDeviceText::validUtf8(value); }
  std::string getOSDescription() const { return OSDescription; }
  void setOSType(int value) { OSType = value; }
  int getOSType() const { return OSType; }
  void setOtherTypeDescription(const std::string& value) { OtherTypeDescription = qexDeviceText::validUtf8(value); }
  std::string getOtherTypeDescription() const { return OtherTypeDescription; }
  void setCrashKernelMemBytes(long value) { CrashKernelMemBytes = value; }
  long getCrashKernelMemBytes() const { return CrashKernelMemBytes; }
  void setKernelCmdLine(const std::string& value) { KernelCmdLine = qexDeviceText::validUtf8(value); }
  std::string getKernelCmdLine() const { return KernelCmdLine; }
  void setCrashKernelCmd(const std::string& value) { CrashKernelCmd = qexDeviceText::validUtf8(value); }
  std::string getCrashKernelCmd() const { return CrashKernelCmd; }
  // Kept as text, not as a flag: the wording is whatever the caller passes, and this class does
  // not interpret it.
  void setCrashkernelLoaded(const std::string& value) { CrashkernelLoaded = qexDeviceText::validUtf8(value); }
  std::string getCrashkernelLoaded() const { return CrashkernelLoaded; }
  void setKDumpSvcsEnabled(const std::string& value) { KDumpSvcsEnabled = qexDeviceText::validUtf8(value); }
  std::string getKDumpSvcsEnabled() const { return KDumpSvcsEnabled; }
  void setKDumpSvcsStatus(const std::string& value) { KDumpSvcsStatus = qexDeviceText::validUtf8(value); }
  std::string getKDumpSvcsStatus() const { return KDumpSvcsStatus; }
  void setListOfSoftwaresInstalled(const std::string& value) { ListOfSoftwaresInstalled = qexDeviceText::validUtf8(value); }
  std::string getListOfSoftwaresInstalled() const { return ListOfSoftwaresInstalled; }
  void setQexSwVersion(const std::string& value) { QexSwVersion = qexDeviceText::validUtf8(value); }
  std::string getQexSwVersion() const { return QexSwVersion; }
  void setTelemetrySchemaVersion(const std::string& value) { TelemetrySchemaVersion = qexDeviceText::validUtf8(value); }
  std::string getTelemetrySchemaVersion() const { return TelemetrySchemaVersion; }
  // Both arguments are doubles, so swapping total and free would compile without complaint; total
  // comes first.
  void setOSMemorySummary(double total, double free) {
    OSMemorySummary.setTotalSystemMemGiB(total);
    OSMemorySummary.setTotalFreeSystemMemGiB(free);
  }
  // Returns a reference into this object, so a change made through it changes the stored summary,
  // and it must not outlive the object. Being non-const, it cannot be called on a const
  // qexHostOSInfo.
  qexHostMemorySummary& getOSMemorySummary() { return OSMemorySummary; }
  // Replaces the whole list, so addresses from an earlier call do not remain.
  void setIPv4Addresses(const std::vector<std::string>& addresses) { IPv4Addresses.setIPv4Address(addresses); }
  qexHostIPv4Addresses& getIPv4Addresses() { return IPv4Addresses; }

 private:
  std::string HostName;
  std::string OSName;
  std::string OSVersion;
  std::string OSDescription;
  // The numeric fields need their initializers: without them a default-constructed object would
  // hold indeterminate values, whereas the strings start empty by themselves.
  int OSType = 0;
  std::string OtherTypeDescription;
  long CrashKernelMemBytes = 0;
  std::string KernelCmdLine;
  std::string CrashKernelCmd;
  std::string CrashkernelLoaded;
  std::string KDumpSvcsEnabled;
  std::string KDumpSvcsStatus;
  std::string ListOfSoftwaresInstalled;
  std::string QexSwVersion;
  std::string TelemetrySchemaVersion;
  qexHostMemorySummary OSMemorySummary;
  qexHostIPv4Addresses IPv4Addresses;
};

#endif
