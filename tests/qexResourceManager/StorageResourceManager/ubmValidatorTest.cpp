// The UBM backplane firmware check: which vendor, device code and version
// pass, and the refusal each other case gives.
#include <gtest/gtest.h>

#include "qexStorageBackplaneUtils.h"
#include "qexUBMFirmwareSupportValidators.h"

namespace {

using namespace qexStorageBackplane;

// One value for each exception type, so that a table row can hold the expected result as plain
// data.
enum Outcome { OK, NOT_SUPPORTED, BAD_FORMAT, UNKNOWN_DEVICE, UNKNOWN_VENDOR };

// Turns the thrown refusal into a value and passes its message on when asked. On OK the text is
// left as it was, so a caller that reuses the string may still see an older message. An exception
// of another type passes through and fails the test.
Outcome check(uint16_t vendor, uint32_t device, const std::string& version, std::string* text = nullptr) {
  try {
    verifyUBMBackplaneFirmwareVersionSupported(vendor, device, version);
    return OK;
  } catch (const FirmwareVersionNotSupportedException& e) {
    if (text) *text = e.what();
    return NOT_SUPPORTED;
  } catch (const InvalidUBMControllerFirmwareVersionFormatException& e) {
    if (text) *text = e.what();
    return BAD_FORMAT;
  } catch (const UnknownUBMControllerDeviceModelException& e) {
    if (text) *text = e.what();
    return UNKNOWN_DEVICE;
  } catch (const UnknownUBMBackplaneVendorException& e) {
    if (text) *text = e.what();
    return UNKNOWN_VENDOR;
  }
}

TEST(UBMFirmware, Decisions) {
  const uint16_t maker = QEX_UBM_BACKPLANE_VENDOR_ID;
  // Devices 1, 2, 4, 5 and 20 pass with any version, even an empty one. Device 3 needs 1.10 and
  // device 6 needs 1.0. The parts are compared as whole numbers, not as a decimal fraction: 1.9 is
  // refused for device 3 because 9 is less than 10.
  struct Case {
    uint16_t vendor;
    uint32_t device;
    const char* version;
    Outcome outcome;
  } cases[] = {
      {maker, 1, "", OK},          {maker, 2, "junk", OK},         {maker, 4, "0.0", OK},
      {maker, 5, "9.9", OK},       {maker, 20, "", OK},            {maker, 3, "1.10", OK},
      {maker, 3, "1.11", OK},      {maker, 3, "2.0", OK},          {maker, 3, " 1.10", OK},
      {maker, 3, "1.10-rc2", OK},  {maker, 3, "1.9", NOT_SUPPORTED}, {maker, 3, "1.1", NOT_SUPPORTED},
      {maker, 3, "0.99", NOT_SUPPORTED}, {maker, 6, "1.00", OK},    {maker, 6, "1.0", OK},
      {maker, 6, "0.9", NOT_SUPPORTED},  {maker, 3, "v1.10", BAD_FORMAT}, {maker, 3, "1", BAD_FORMAT},
      {maker, 3, "1.", BAD_FORMAT},      {maker, 3, "", BAD_FORMAT},
      // Numbers above 255 and signs are not versions (they used to wrap: 1.266 read as 1.10).
      {maker, 3, "1.266", BAD_FORMAT},   {maker, 3, "257.0", BAD_FORMAT}, {maker, 3, "1.-10", BAD_FORMAT},
      {maker, 3, "+2.0", BAD_FORMAT},    {maker, 3, "1.255", OK},
      {maker, 7, "1.10", UNKNOWN_DEVICE}, {maker, 0, "1.10", UNKNOWN_DEVICE},
      {0x1000, 1, "1.10", UNKNOWN_VENDOR}, {0, 3, "", UNKNOWN_VENDOR},
  };
  // The last two rows fix the order of the checks: vendor 0 with device 3 and an empty version
  // reports the vendor, not the bad format.
  for (const Case& c : cases) EXPECT_EQ(c.outcome, check(c.vendor, c.device, c.version)) << c.device << " " << c.version;
}

TEST(UBMFirmware, RefusalTexts) {
  std::string text;
  EXPECT_EQ(BAD_FORMAT, check(QEX_UBM_BACKPLANE_VENDOR_ID, 3, "abc", &text));
  EXPECT_EQ("Invalid UBM firmware version format! (2, 0, mfv=[1.10], bfv=[abc])", text);
  EXPECT_EQ(NOT_SUPPORTED, check(QEX_UBM_BACKPLANE_VENDOR_ID, 3, "1.9", &text));
  EXPECT_EQ("Minimum UBM controller/manager firmware version requirement [1.9 >= 1.10] not met.", text);
  // The empty version is not reported, so the device code is judged before the version is parsed.
  EXPECT_EQ(UNKNOWN_DEVICE, check(QEX_UBM_BACKPLANE_VENDOR_ID, 7, "", &text));
  EXPECT_EQ("Unsupported/Unknown UBM controller/manager device code [00000007]!", text);
  EXPECT_EQ(UNKNOWN_VENDOR, check(0xABCD, 1, "", &text));
  EXPECT_EQ("Unsupported/Unknown backplane vendor ID [abcd]!", text);
  // Over-long versions are cut in the formatted text, not overflowed.
  EXPECT_EQ(BAD_FORMAT, check(QEX_UBM_BACKPLANE_VENDOR_ID, 3, std::string(500, 'x'), &text));
  // 99 characters are what a buffer of 100 bytes holds before its terminating zero.
  EXPECT_EQ(99u, text.size());
}

TEST(UBMFirmware, OperatorsWithoutOverride) {
  PrincipalUBMFirmwareSupportValidator principal;
  try {
    // The unsigned literal and the explicit string give the exact argument types, so the intended
    // two-argument overload is chosen.
    principal(3u, std::string("1.10"));
    FAIL();
  } catch (const MethodNotImplementedException& e) {
    EXPECT_STREQ("Operator()(2) method not implemented!", e.what());
  }
  TrueUBMFirmwareSupportValidator yes;
  // The three-argument form throws here too, although this validator is the one that says yes.
  EXPECT_THROW(yes(QEX_UBM_BACKPLANE_VENDOR_ID, 1u, std::string()), MethodNotImplementedException);
  FalseUBMFirmwareSupportValidator no;
  try {
    no(std::string("1.0"));
    FAIL();
  } catch (const FirmwareVersionNotSupportedException& e) {
    EXPECT_STREQ("Firmware version not supported.", e.what());
  }
  // A caller that catches only the common base type gets the refusal as well.
  EXPECT_THROW(no(std::string("1.0")), Exception);
}

}  // namespace
