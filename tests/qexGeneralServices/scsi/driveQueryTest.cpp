// SCSI and ATA queries against the scenario's drive models, the completion
// check, the parsers and the CSMI queries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "qexPassThrough.h"
#include "qexTestHost.h"
#include "scsi_info.h"
#include "scsi_request.h"

namespace {

// Runs the SCSI, ATA and CSMI queries on simulated device nodes and compares their results with
// tables, then feeds hand-made buffers to the completion check and the parsers. In the table tests
// a row names a node and a query, Drive opens the node for that row, and small adapters fold
// several outputs into one comparable value. Queries that return memory hand over malloc blocks,
// which Freer gives back with free. The request tests inspect a query's header and buffers without
// sending it.
struct Freer {
  void operator()(void* p) const { free(p); }
};
// Owns a block that a query allocated. A null result is fine, as unique_ptr does not call its
// deleter for null.
template <typename T>
using Heap = std::unique_ptr<T, Freer>;

// Holds one open node for the length of a scope. The open may fail, so a caller checks fd() first;
// the destructor closes only a descriptor that was really opened.
class Drive {
 public:
  explicit Drive(const std::string& node) : fd_(qex_device_open(node.c_str(), O_RDWR | O_NONBLOCK)) {}
  ~Drive() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Maps null to a visible marker, because building a std::string from a null pointer is undefined;
// a null result and an expected null then compare equal.
std::string text(const char* p) { return p ? p : "<null>"; }

// The common signature lets queries with different return types share a table; their results widen
// to long long.
struct IntCase {
  const char* node;
  const char* query;
  std::function<long long(int)> run;
  long long expected;
};

// Folds three outcomes into one number: a non-zero return code as it is, the temperature if the
// page holds a valid one, or 1000 plus the length if it does not. A zeroed page of 512 bytes thus
// gives 1512.
long long sataTempOutcome(int fd) {
  char* data = nullptr;
  size_t length = 0;
  int rc = get_sata_temp(fd, &data, &length);
  // Takes ownership before the return code is looked at, so the early return frees the block too.
  Heap<char> page(data);
  if (rc != 0) return rc;
  int value = 0;
  return sata_parse_current(reinterpret_cast<unsigned char*>(data), length, &value) ? value : 1000 + (long long)length;
}

// Keeps the return code and the hours visible together when the query fails. The factor is larger
// than any 32-bit count, so they cannot be confused: code -2 with hours 0xFFFFFFFF gives
// -1995705032705.
long long pwronHours(int fd) {
  // Starts at 0, so an expected 0xFFFFFFFF shows that the query itself stored that value.
  unsigned int hours = 0;
  int rc = get_sata_pwron(fd, &hours);
  return rc != 0 ? rc * 1000000000000LL + hours : hours;
}

// Gives the length only if the page carries its four-character mark at byte 24; -100 tells a
// successful call with wrong contents from the query's own errors.
long long pageD0(int fd) {
  unsigned char out[512];
  size_t length = 0;
  int rc = get_sata_log_vpd_pgD0(fd, out, &length);
  if (rc != 0) return rc;
  return std::string(reinterpret_cast<char*>(out) + 24, 4) == "VQD0" ? (long long)length : -100;
}

long long identify(int fd) {
  unsigned char buf[512];
  // Goes in as the room in buf and comes back as the bytes received: 512 for a full answer, 53 for
  // the short one of /dev/sg25.
  size_t length = sizeof buf;
  int rc = get_ata_identify_device_info(fd, buf, &length);
  return rc != 0 ? rc : (long long)length;
}

// Many queries share their codes: -7 for ILLEGAL REQUEST, -9 for ABORTED COMMAND, -3 for another
// sense key, -2 for a failed ioctl and -4 for a short answer. Some do not pass them on:
// get_disk_capacity and get_defect_data_size give 0, and the D0h page gives -1, so the same fault
// has different expected values by query.
const IntCase kIntCases[] = {
    // A healthy spinning SAS drive
    {"/dev/sg0", "get_unit_temp", get_unit_temp, 36},
    {"/dev/sg0", "get_sas_health", get_sas_health, 0},
    {"/dev/sg0", "get_sas_ssd_wear", get_sas_ssd_wear, -7},
    {"/dev/sg0", "get_sas_pwron", get_sas_pwron, 16666},
    {"/dev/sg0", "get_scsi_transport_protocol", get_scsi_transport_protocol, 6},
    {"/dev/sg0", "get_scsi_disk_medium_rotation_rate", get_scsi_disk_medium_rotation_rate, 15000},
    {"/dev/sg0", "is_unit_ssd", is_unit_ssd, 0},
    {"/dev/sg0", "get_unit_speed", get_unit_speed, 15000},
    {"/dev/sg0", "is_unit_smart", is_unit_smart, 0},
    {"/dev/sg0", "get_disk_capacity", [](int fd) { return (long long)get_disk_capacity(fd); }, 0x45dd2fafLL},
    {"/dev/sg0", "get_defect_data_size", [](int fd) { return (long long)get_defect_data_size(fd, 5); }, 2},
    // A SATA SSD behind the HBA
    {"/dev/sg1", "get_sata_temp", sataTempOutcome, 30},
    {"/dev/sg1", "get_sata_ssd_wear", get_sata_ssd_wear, 3},
    {"/dev/sg1", "get_sata_pwron", pwronHours, 10000},
    {"/dev/sg1", "get_sata_health", get_sata_health, 0},
    {"/dev/sg1", "get_sata_log_vpd_pgD0", pageD0, 512},
    {"/dev/sg1", "get_ata_identify_device_info", identify, 512},
    {"/dev/sg1", "is_unit_ssd", is_unit_ssd, 1},
    {"/dev/sg1", "get_unit_temp (not translated)", get_unit_temp, -7},
    // A SAS SSD
    {"/dev/sg2", "get_sas_ssd_wear", get_sas_ssd_wear, 2},
    {"/dev/sg2", "get_unit_temp", get_unit_temp, 32},
    {"/dev/sg2", "get_scsi_disk_medium_rotation_rate", get_scsi_disk_medium_rotation_rate, 1},
    // ILLEGAL REQUEST, fixed sense
    {"/dev/sg20", "get_unit_temp", get_unit_temp, -7},
    {"/dev/sg20", "is_unit_smart", is_unit_smart, -7},
    {"/dev/sg20", "get_sata_health", get_sata_health, -7},
    {"/dev/sg20", "get_sata_log_vpd_pgD0", pageD0, -1},
    {"/dev/sg20", "get_disk_capacity", [](int fd) { return (long long)get_disk_capacity(fd); }, 0},
    {"/dev/sg20", "get_defect_data_size", [](int fd) { return (long long)get_defect_data_size(fd, 0); }, 0},
    // ABORTED COMMAND, descriptor sense
    {"/dev/sg21", "get_unit_temp", get_unit_temp, -9},
    {"/dev/sg21", "get_scsi_transport_protocol", get_scsi_transport_protocol, -9},
    {"/dev/sg21", "get_sata_ssd_wear", get_sata_ssd_wear, -9},
    // MEDIUM ERROR: another sense key
    {"/dev/sg22", "get_unit_temp", get_unit_temp, -3},
    {"/dev/sg22", "get_sata_health", get_sata_health, -3},
    // The ioctl fails
    {"/dev/sg23", "get_unit_temp", get_unit_temp, -2},
    {"/dev/sg23", "get_sas_ssd_wear", get_sas_ssd_wear, -2},
    {"/dev/sg23", "is_unit_smart", is_unit_smart, -1},
    {"/dev/sg23", "is_unit_ssd", is_unit_ssd, -1},
    {"/dev/sg23", "get_sata_health", get_sata_health, -2},
    {"/dev/sg23", "get_sata_log_vpd_pgD0", pageD0, -1},
    {"/dev/sg23", "get_ata_identify_device_info", identify, -2},
    {"/dev/sg23", "get_sata_pwron", pwronHours, -2 * 1000000000000LL + 0xFFFFFFFFLL},
    // Two bytes of descriptor sense
    {"/dev/sg24", "get_unit_temp", get_unit_temp, -7},
    // Short answers
    {"/dev/sg25", "get_unit_temp", get_unit_temp, -4},
    {"/dev/sg25", "get_sas_health", get_sas_health, 0x5d10},
    {"/dev/sg25", "get_sas_ssd_wear", get_sas_ssd_wear, -4},
    {"/dev/sg25", "get_sas_pwron", get_sas_pwron, -4},
    {"/dev/sg25", "get_scsi_transport_protocol", get_scsi_transport_protocol, -4},
    {"/dev/sg25", "get_scsi_disk_medium_rotation_rate", get_scsi_disk_medium_rotation_rate, -4},
    {"/dev/sg25", "get_unit_speed", get_unit_speed, -4},
    {"/dev/sg25", "get_disk_capacity", [](int fd) { return (long long)get_disk_capacity(fd); }, 0},
    {"/dev/sg25", "get_defect_data_size", [](int fd) { return (long long)get_defect_data_size(fd, 5); }, 0},
    {"/dev/sg25", "get_sata_ssd_wear", get_sata_ssd_wear, 0},
    {"/dev/sg25", "get_sata_pwron", pwronHours, 0xFFFFFFFFLL},
    {"/dev/sg25", "get_sata_health", get_sata_health, -4},
    {"/dev/sg25", "get_sata_log_vpd_pgD0", pageD0, -1},
    {"/dev/sg25", "get_ata_identify_device_info", identify, 53},
    // Values at the edges of their decoding
    {"/dev/sg26", "get_unit_temp", get_unit_temp, -1},
    {"/dev/sg26", "get_sas_ssd_wear", get_sas_ssd_wear, 255},
    {"/dev/sg26", "get_sas_pwron", get_sas_pwron, 1},
    {"/dev/sg26", "get_scsi_transport_protocol", get_scsi_transport_protocol, -1},
    {"/dev/sg26", "get_scsi_disk_medium_rotation_rate", get_scsi_disk_medium_rotation_rate, -1},
    {"/dev/sg26", "get_disk_capacity", [](int fd) { return (long long)get_disk_capacity(fd); }, 0x100000000LL},
    {"/dev/sg26", "get_defect_data_size", [](int fd) { return (long long)get_defect_data_size(fd, 5); }, 3},
    {"/dev/sg26", "get_sata_temp (zeroed page)", sataTempOutcome, 1000 + 512},
    {"/dev/sg26", "get_sata_ssd_wear", get_sata_ssd_wear, 130},
    {"/dev/sg26", "get_sata_pwron", pwronHours, 2147483648LL},
    {"/dev/sg26", "get_sata_health", get_sata_health, -1},
    {"/dev/sg26", "get_sata_log_vpd_pgD0", pageD0, -1},
    // A SATA drive that lacks two logs
    {"/dev/sg27", "get_sata_ssd_wear", get_sata_ssd_wear, -7},
    {"/dev/sg27", "get_sata_log_vpd_pgD0", pageD0, -1},
    {"/dev/sg27", "get_sata_health (from its base model)", get_sata_health, 0},
};

TEST(DriveQueries, IntegerResultsPerDriveModel) {
  for (const auto& c : kIntCases) {
    Drive drive(c.node);
    // Stops the whole table, since with a bad descriptor the queries would fail for a reason that
    // has nothing to do with the row.
    ASSERT_GE(drive.fd(), 0) << c.node;
    EXPECT_EQ(c.run(drive.fd()), c.expected) << c.node << " " << c.query;
  }
}

struct TextCase {
  const char* node;
  const char* query;
  std::function<char*(int)> run;
  const char* expected;  // nullptr: the query gives null
};

// Fetches the INQUIRY data, parses one field and frees the data on return. The field must
// therefore be a block of its own, which the caller frees.
char* inquiryField(int fd, char* (*parse)(const unsigned char*)) {
  Heap<unsigned char> inq(get_identify_info(fd));
  return inq ? parse(inq.get()) : nullptr;
}

// Prints both temperatures into a malloc block, so that the result is freed like that of a direct
// query. A page with only the first parameter gives 0 for the second, as in "40/0".
char* sasTemps(int fd) {
  Heap<unsigned char> page(get_sas_temp(fd));
  if (!page) return nullptr;
  char* out = static_cast<char*>(malloc(32));
  snprintf(out, 32, "%d/%d", sas_parse_current(page.get()), sas_parse_mcot(page.get()));
  return out;
}

// Shows bytes 0 and 200 of the log in hex. For /dev/sg1 that is "03 1e", and 1eh is 30, the same
// temperature get_sata_temp reports for that drive.
char* sctFirstByte(int fd) {
  Heap<unsigned char> log(get_sata_sct_stat(fd));
  if (!log) return nullptr;
  char* out = static_cast<char*>(malloc(16));
  snprintf(out, 16, "%02x %02x", log.get()[0], log.get()[200]);
  return out;
}

// Blanks count in the comparison: for /dev/sg0 the serial number from page 80h has no padding,
// while the one from the standard INQUIRY keeps its blanks up to 20 characters. The lambdas
// capture nothing, so they can be passed where a plain function pointer is wanted.
const TextCase kTextCases[] = {
    {"/dev/sg0", "get_unit_sn_from_device_vpd_pg80", get_unit_sn_from_device_vpd_pg80, "WAF0A1B2"},
    {"/dev/sg0", "get_unit_sn_from_device_inquiry", get_unit_sn_from_device_inquiry, "WAF0A1B2            "},
    {"/dev/sg0", "inq_parse_vendor", [](int fd) { return inquiryField(fd, inq_parse_vendor); }, "SEAGATE"},
    {"/dev/sg0", "inq_parse_prodID", [](int fd) { return inquiryField(fd, inq_parse_prodID); }, "ST600MM0009"},
    {"/dev/sg0", "inq_parse_rev",
     [](int fd) { return inquiryField(fd, [](const unsigned char* i) { return inq_parse_rev(i, 4); }); }, "N003"},
    {"/dev/sg0", "get_sas_temp", sasTemps, "36/68"},
    {"/dev/sg1", "get_sata_DiskRev", get_sata_DiskRev, "HXT7904Q"},
    {"/dev/sg1", "get_sata_sct_stat", sctFirstByte, "03 1e"},
    {"/dev/sg2", "get_unit_sn_from_device_vpd_pg80", get_unit_sn_from_device_vpd_pg80, "Y7K0A00LT1EF"},
    {"/dev/sg23", "get_unit_sn_from_device_vpd_pg80", get_unit_sn_from_device_vpd_pg80, nullptr},
    {"/dev/sg23", "get_sas_temp", sasTemps, nullptr},
    {"/dev/sg23", "get_sata_DiskRev", get_sata_DiskRev, nullptr},
    {"/dev/sg20", "get_unit_sn_from_device_inquiry", get_unit_sn_from_device_inquiry, nullptr},
    // Serial number of 40 bytes announced, 20 returned
    {"/dev/sg25", "get_unit_sn_from_device_vpd_pg80", get_unit_sn_from_device_vpd_pg80, nullptr},
    {"/dev/sg25", "get_sas_temp (page length 20)", sasTemps, nullptr},
    {"/dev/sg25", "inq_parse_vendor (36-byte INQUIRY)", [](int fd) { return inquiryField(fd, inq_parse_vendor); },
     "ACME"},
    {"/dev/sg25", "get_unit_sn_from_device_inquiry", get_unit_sn_from_device_inquiry, nullptr},
    // IDENTIFY data ends inside the firmware revision
    {"/dev/sg25", "get_sata_DiskRev", get_sata_DiskRev, nullptr},
    {"/dev/sg25", "get_sata_sct_stat", sctFirstByte, nullptr},
    {"/dev/sg26", "get_unit_sn_from_device_vpd_pg80", get_unit_sn_from_device_vpd_pg80, "12345  "},
    {"/dev/sg26", "get_sas_temp (one parameter)", sasTemps, "40/0"},
    {"/dev/sg26", "get_unit_sn_from_device_inquiry (additional length 51)", get_unit_sn_from_device_inquiry,
     nullptr},
    // Residual beyond the buffer: nothing counts as transferred
    {"/dev/sg26", "get_sata_sct_stat", sctFirstByte, nullptr},
};

TEST(DriveQueries, HeapResultsPerDriveModel) {
  for (const auto& c : kTextCases) {
    Drive drive(c.node);
    ASSERT_GE(drive.fd(), 0) << c.node;
    Heap<char> result(c.run(drive.fd()));
    EXPECT_EQ(text(result.get()), text(c.expected)) << c.node << " " << c.query;
  }
}

TEST(DriveQueries, SataLogCopyHasTheTransferCount) {
  Drive drive("/dev/sg26");
  // Neither null nor a real block, so the checks below show that the query replaced both outputs.
  char* data = reinterpret_cast<char*>(1);
  size_t length = 1;
  EXPECT_EQ(get_sata_temp(drive.fd(), &data, &length), 0);
  Heap<char> page(data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 512u);

  Drive rejecting("/dev/sg20");
  // The first block already belongs to page, so the pointer can be reused; the non-null start
  // proves that a rejected query clears it.
  data = reinterpret_cast<char*>(1);
  EXPECT_EQ(get_sata_log(rejecting.fd(), 5, &data, &length), -7);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(DriveQueries, ReadCapacity16OnlyWhenTheShortFormOverflows) {
  std::string log = qexTest::simDir() + "/drives.log";
  {
    // Both nodes are closed at the end of this block, before the log is read.
    Drive small("/dev/sg0"), large("/dev/sg26");
    get_disk_capacity(small.fd());
    get_disk_capacity(large.fd());
  }
  std::string calls = qexTest::readFile(log);
  // 25h is READ CAPACITY(10), whose last block address has 32 bits. The capacity 0x45dd2faf of
  // /dev/sg0 fits, so 9Eh must not follow; the 0x100000000 of /dev/sg26 does not fit and needs the
  // long form.
  EXPECT_NE(calls.find("/dev/sg0 cdb 25 00"), std::string::npos);
  EXPECT_EQ(calls.find("/dev/sg0 cdb 9e"), std::string::npos);
  // Bytes 10 to 13 hold the allocation length, 00 00 10 00, which is 4096 bytes.
  EXPECT_NE(calls.find("/dev/sg26 cdb 9e 10 00 00 00 00 00 00 00 00 00 00 10 00 00 00"), std::string::npos);
}

// What a query's request holds once it is set up.
struct RequestSetUp {
  // A plain copy whose pointers still lead into the query. They must not be followed once the
  // query is gone, which is why the command block and the data are copied out separately.
  sg_io_hdr_t hdr;
  std::vector<unsigned char> cdb, data;
  bool ownBuffers;
};

// A query's request points into its own buffers: no copy or move may leave
// it pointing into another object.
static_assert(!std::is_copy_constructible<ScsiPageRead<16>>::value && !std::is_copy_assignable<ScsiPageRead<16>>::value,
              "a copied query would send the original's buffers");
// A type that can be copied also counts as move constructible, so this check rules out copies of
// an INQUIRY as well.
static_assert(!std::is_move_constructible<ScsiInquiry>::value && !std::is_move_assignable<ScsiInquiry>::value,
              "a moved query would send the original's buffers");

// Takes everything while the query is alive, since the callers pass temporaries that end with the
// expression. The pointer comparison has to happen here too; later there would be nothing to
// compare with.
template <size_t N>
RequestSetUp setUpOf(const ScsiPageRead<N>& q) {
  const sg_io_hdr_t& h = q.req.hdr;
  const unsigned char* cdb = h.cmdp;
  // The length comes from cmd_len, so a wrong command length shows up as a command block of the
  // wrong size.
  return {h, std::vector<unsigned char>(cdb, cdb + h.cmd_len), std::vector<unsigned char>(q.data, q.data + N),
          h.cmdp == q.cdb && h.dxferp == q.data && h.sbp == q.req.sense};
}

// The request every SCSI query fills: its command block copied in, the
// whole buffer zeroed and the transfer length it asks for (an INQUIRY asks
// for 252 bytes of its 256-byte buffer).
TEST(ScsiRequestSetUp, CommandBlockBufferAndTransferLength) {
  struct Case {
    const char* what;
    RequestSetUp got;
    std::vector<unsigned char> cdb;
    unsigned dxferLen;
    size_t bufferSize;
  };
  // The transfer length has to match the length inside the command: FCh is 252 in byte 4 of an
  // INQUIRY, 00 62h is 98 in bytes 7 and 8 of LOG SENSE, and 00 00 10 00h is 4096 in READ
  // CAPACITY(16). In LOG SENSE, 6Fh is page 2Fh with the page control bits for current values.
  const Case cases[] = {
      {"VPD page 80h", setUpOf(ScsiInquiry(0x01, 0x80)), {0x12, 0x01, 0x80, 0x00, 0xFC, 0x00}, 252, 256},
      {"standard INQUIRY", setUpOf(ScsiInquiry(0x00, 0x00)), {0x12, 0x00, 0x00, 0x00, 0xFC, 0x00}, 252, 256},
      {"LOG SENSE 2Fh", setUpOf(ScsiPageRead<98>({0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x62, 0x00})),
       {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x62, 0x00}, 98, 98},
      {"READ CAPACITY(16)",
       setUpOf(ScsiPageRead<4096>({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0, 0})),
       {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0, 0}, 4096, 4096},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.got.ownBuffers) << c.what;
    EXPECT_EQ(c.got.cdb, c.cdb) << c.what;
    EXPECT_EQ(c.got.hdr.interface_id, 'S') << c.what;
    EXPECT_EQ(c.got.hdr.dxfer_direction, SG_DXFER_FROM_DEV) << c.what;
    EXPECT_EQ(c.got.hdr.dxfer_len, c.dxferLen) << c.what;
    EXPECT_EQ(c.got.hdr.mx_sb_len, 32u) << c.what;
    // The sg driver counts in milliseconds, so this is one minute.
    EXPECT_EQ(c.got.hdr.timeout, 60000u) << c.what;
    // Compares the full buffer, including the last four bytes of an INQUIRY that lie beyond its
    // transfer length.
    EXPECT_EQ(c.got.data, std::vector<unsigned char>(c.bufferSize, 0)) << c.what;
  }
}

// The header fields a driver would fill in after a command, with the code and byte count expected
// from them.
struct CompletionCase {
  const char* what;
  std::vector<unsigned char> sense;
  unsigned info;
  unsigned char status;
  unsigned short driverStatus;
  int resid;
  unsigned char sbLenWr;  // 0: the sense length
  int expected;
  size_t transferred;
};

TEST(ProcessScsiCompletion, SenseKeysAndTransferCounts) {
  // The count is 512 less the residual, kept between 0 and 512: 100 leaves 412, 1000 leaves 0 and
  // -5 leaves 512. ILLEGAL REQUEST and ABORTED COMMAND report 0 whatever the residual. The sense
  // key is in byte 2 of the fixed format (70h) and in byte 1 of the descriptor format (72h), so
  // two bytes are enough only for the latter. F0h is 70h with the VALID bit set.
  const CompletionCase cases[] = {
      {"clean", {}, 0, 0, 0, 100, 0, 0, 412},
      {"clean, residual beyond the buffer", {}, 0, 0, 0, 1000, 0, 0, 0},
      {"clean, negative residual", {}, 0, 0, 0, -5, 0, 0, 512},
      {"fixed, ILLEGAL REQUEST", {0x70, 0, 0x05}, 1, 2, 8, 0, 0, -7, 0},
      {"fixed with VALID bit, ILLEGAL REQUEST", {0xF0, 0, 0x05}, 1, 2, 8, 0, 0, -7, 0},
      {"descriptor, ABORTED COMMAND", {0x72, 0x0B, 0x47, 0}, 1, 2, 8, 0, 0, -9, 0},
      {"descriptor, two bytes only", {0x72, 0x05}, 1, 2, 0, 0, 0, -7, 0},
      {"fixed, two bytes only", {0x70, 0x05}, 1, 2, 0, 0, 0, -3, 512},
      {"deferred error", {0x71, 0, 0x05}, 1, 2, 8, 0, 0, -3, 512},
      {"MEDIUM ERROR", {0x70, 0, 0x03}, 1, 2, 8, 500, 0, -3, 12},
      {"sense length above the buffer", {0x70, 0, 0x05}, 1, 2, 8, 0, 200, -7, 0},
      {"host error without sense", {}, 1, 0, 0, 0, 0, -3, 512},
  };
  for (const auto& c : cases) {
    // Zeroed for every case, so bytes the case does not give cannot carry over a key from the
    // previous one.
    unsigned char sense[32] = {0};
    std::copy(c.sense.begin(), c.sense.end(), sense);
    unsigned char data[512];
    sg_io_hdr_t h{};
    h.dxfer_len = sizeof data;
    h.dxferp = data;
    h.sbp = sense;
    h.mx_sb_len = sizeof sense;
    h.info = c.info;
    h.status = c.status;
    h.driver_status = c.driverStatus;
    h.resid = c.resid;
    // One case claims 200 bytes of sense in a 32-byte buffer; the key must still be found.
    h.sb_len_wr = c.sbLenWr ? c.sbLenWr : static_cast<unsigned char>(c.sense.size());
    // A start value that no case expects, so a count left unwritten is noticed.
    size_t transferred = 99;
    EXPECT_EQ(process_scsi_completion(&h, &transferred, "test"), c.expected) << c.what;
    EXPECT_EQ(transferred, c.transferred) << c.what;
  }
}

TEST(Parsers, SataTemperatureStatistics) {
  unsigned char page[512] = {0};
  page[0] = 1;
  page[2] = 5;
  // The temperature is a signed byte: F6h is 246, and 246 - 256 gives -10.
  page[8] = 0xF6;
  page[88] = 70;
  struct {
    unsigned char flags;
    size_t length;
    // Either of the two top flag bits is enough, and none refuses the value. The flags are in byte
    // 15, so at least 16 bytes are needed: a length of 16 passes and 15 does not.
    int accepted;
  } current[] = {{0x80, 512, 1}, {0xC0, 512, 1}, {0x40, 512, 1}, {0x00, 512, 0}, {0xC0, 16, 1}, {0xC0, 15, 0},
                 {0xC0, 9, 0}};
  for (const auto& c : current) {
    page[15] = c.flags;
    int value = 12345;
    EXPECT_EQ(sata_parse_current(page, c.length, &value), c.accepted) << int(c.flags) << " " << c.length;
    // A refused page must leave the caller's value untouched.
    EXPECT_EQ(value, c.accepted ? -10 : 12345);
  }
  // The second temperature at byte 88 has its flags at byte 95, so it needs 96 bytes, and 95 are
  // refused.
  page[95] = 0xC0;
  int value = 0;
  EXPECT_EQ(sata_parse_mcot(page, 96, &value), 1);
  EXPECT_EQ(value, 70);
  EXPECT_EQ(sata_parse_mcot(page, 95, &value), 0);
  page[2] = 4;
  EXPECT_EQ(sata_parse_current(page, 512, &value), 0);
  // Put back before page[0] is cleared, so that each header byte is shown to refuse the page by
  // itself.
  page[2] = 5;
  page[0] = 0;
  EXPECT_EQ(sata_parse_current(page, 512, &value), 0);
}

TEST(Parsers, InquiryFieldsAndSasTemperature) {
  // Just large enough: the revision starts at byte 32, and the eight characters read below end at
  // byte 39.
  unsigned char inq[40];
  std::memset(inq, ' ', sizeof inq);
  // Leading blanks are dropped and the text ends at the embedded zero byte. memcpy is needed
  // because a string copy would stop there and leave the last byte unset.
  std::memcpy(inq + 8, "  ACME\0 ", 8);
  // Only the low five bits are the device type: 25h masked with 1Fh is 5.
  inq[0] = 0x25;
  Heap<char> vendor(inq_parse_vendor(inq)), product(inq_parse_prodID(inq)), rev(inq_parse_rev(inq, 8));
  EXPECT_STREQ(vendor.get(), "ACME");
  EXPECT_STREQ(product.get(), "");
  EXPECT_STREQ(rev.get(), "");
  EXPECT_EQ(inq_parse_type(reinterpret_cast<char*>(inq)), 5);
  EXPECT_EQ(inq_parse_vendor(nullptr), nullptr);
  EXPECT_EQ(inq_parse_type(nullptr), 0);

  // A four-byte header with length 0Ch, then two parameters of six bytes. Bytes 4 and 5 hold code
  // 0 with its reading in byte 9, and bytes 10 and 11 hold code 1 with its reading in byte 15.
  unsigned char temp[16] = {0x0d, 0, 0, 0x0c, 0, 0, 3, 2, 0, 0xFF, 0, 1, 3, 2, 0, 0x44};
  EXPECT_EQ(sas_parse_current(temp), -1);
  EXPECT_FALSE(sas_current_available(temp)) << "FFh is no reading";
  EXPECT_EQ(sas_parse_mcot(temp), 0x44);
  // Now the codes are 1 and 2, so no current temperature is left and its parser gives 0. The
  // reading of code 1 is now FFh, and its parser gives 0 as well.
  temp[11] = 2;
  temp[5] = 1;
  EXPECT_EQ(sas_parse_mcot(temp), 0);
  EXPECT_EQ(sas_parse_current(temp), 0);
  EXPECT_TRUE(sas_current_available(temp)) << "FFh of another parameter";
  EXPECT_FALSE(sas_current_available(nullptr));
}

TEST(ProtocolNames, IndexedByIdentifier) {
  EXPECT_STREQ(SCSI_Protocol_Identifiers[0], "Fibre Channel");
  EXPECT_STREQ(SCSI_Protocol_Identifiers[6], "SAS");
  EXPECT_STREQ(SCSI_Protocol_Identifiers[8], "ATA");
  // An identifier without a name still has an entry, which shows its number in hex.
  EXPECT_STREQ(SCSI_Protocol_Identifiers[15], "0xf");
  EXPECT_EQ(qexScsiInfo::VPD_PAGE_UNIT_SERIAL_NUMBER, 0x80);
  EXPECT_EQ(qexScsiInfo::VPD_PAGE_LENGTH_UNIT_SERIAL_NUMBER, 64);
  EXPECT_EQ(qexScsiInfo::SCSI_STATUS_SUCCESS, 0);
}

// Builds the value byte by byte, so the host's byte order and the alignment of p do not matter.
// The top byte is widened before the shift, because shifting a set high bit into the sign of an
// int must be avoided.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

TEST(Csmi, HeadersControllerNumbersAndData) {
  Heap<unsigned char> first(SasGetHbaConfig(2, "/dev/mpt3ctl"));
  ASSERT_TRUE(first);
  // The first word is not the number passed in: 2 and 7 both give controller 0, while 3 gives 1.
  EXPECT_EQ(le32(first.get()), 0u);
  EXPECT_EQ(le32(first.get() + 4), 180u);
  EXPECT_EQ(le32(first.get() + 12), 60u);
  EXPECT_EQ(first.get()[32], 0x12);  // written by the adapter

  Heap<unsigned char> address(SasGetScsiAddress(7, "/dev/mpt3ctl", "0123456789ABCDEF"));
  ASSERT_TRUE(address);
  EXPECT_EQ(le32(address.get()), 0u);
  // The 16 hex digits become eight bytes in the order they are written, placed from byte 20.
  const unsigned char sas[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::memcmp(address.get() + 20, sas, 8), 0);

  Heap<unsigned char> second(SasGetHbaConfig(3, "/dev/mpt3ctl"));
  ASSERT_TRUE(second);
  EXPECT_EQ(le32(second.get()), 1u);

  Heap<unsigned char> location(SasGetLocation(0, "/dev/mpt3ctl", 1, 2, 3, 0x104));
  ASSERT_TRUE(location);
  EXPECT_EQ(le32(location.get() + 4), 24488u);
  // Of the last argument, 0x104, only the low byte 4 arrives, at byte 23.
  const unsigned char loc[7] = {1, 2, 3, 4, 0, 1, 96};  // byte 25 written by the adapter
  EXPECT_EQ(std::memcmp(location.get() + 20, loc, 7), 0);

  Heap<unsigned char> connectors(SasGetHbaConnector(0, "/dev/mpt3ctl"));
  ASSERT_TRUE(connectors);
  EXPECT_EQ(le32(connectors.get() + 4), 1152u);

  // A node that does not exist gives null, not a buffer with an error inside.
  EXPECT_EQ(SasGetHbaConfig(0, "/dev/no-such-node"), nullptr);
}

}  // namespace
