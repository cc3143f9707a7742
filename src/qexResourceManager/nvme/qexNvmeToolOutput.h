// Readers of the ESXi NVMe tools' text output. Pure functions of the text:
// no command is run here, every bound is checked and a line that does not
// fit is logged and left out.
#ifndef QEX_NVME_TOOL_OUTPUT_H
#define QEX_NVME_TOOL_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "qexNvmeSmartInfo.h"

namespace qexNvmeToolOutput {

constexpr int kSmartLabelCount = 7;
extern const char* const kSmartLabels[kSmartLabelCount];

// The text without one trailing line end.
std::string withoutLineEnd(const std::string& text);

// Blank-separated tokens (any white space separates).
std::vector<std::string> tokens(const std::string& line);

// Adapter names of the instance listing: every word that holds "vmhba" and
// whose text (line end removed) is a plain identifier, kept as read.
std::vector<std::string> adapterNames(const std::vector<std::string>& chunks);

// Whether the instance listing (first words of its lines) holds its
// header line ("HBA Name ..."): without it the tool printed no listing,
// only an error, and says nothing about which adapters are there.
bool listingHasHeader(const std::vector<std::string>& chunks);

// True for a namespace device name that may go into a command line: the
// characters of a plain identifier, 1 to 255 of them.
bool isNamespaceName(const std::string& text);

// The value of a "Key: value" line, whole and trimmed; "" when no line has
// that key (the text before the first colon, trimmed).
std::string valueOfKey(const std::vector<std::string>& lines, const std::string& key);

// The subsystem vendor ID of the joined device text: four hexadecimal
// digits, "" when it has none.
std::string subsystemVendorId(const std::string& joined);

// The PCI address of an alias listing (lines as read): the last token of
// line 3 on that is a PCI address. headerFound tells whether line 1 holds
// "Alias"; without it nothing is read.
std::string pciAddressFromAlias(const std::vector<std::string>& lines, bool& headerFound);

// Device names of a namespace listing, appended to names; returns the
// number of namespace lines (header lines not counted).
int namespaceNames(const std::vector<std::string>& lines, const std::string& adapter,
                   std::vector<std::string>& names);

// Tokens of the capacity-listing line whose first token is the device name;
// empty when there is none.
std::vector<std::string> capacityTokens(const std::vector<std::string>& lines, const std::string& device);

// Block size times block count of a capacity line's tokens (at least four);
// false with nothing stored when they are fewer, negative or the product
// does not fit in 64 bits.
bool namespaceBytes(const std::vector<std::string>& capacityLine, int64_t& bytes);

// Adds bytes to total; false (total unchanged) when the sum would overflow.
bool addCapacity(int64_t& total, int64_t bytes);

// The seven SMART values of a joined SMART log, in label order ("" for a
// label not found); false when none was found.
bool smartValues(const std::string& joined, std::vector<std::string>& values);

// Fills a reading from the seven values and derives its state and health.
void setSmartReading(const std::string& serialNumber, const std::vector<std::string>& values,
                     qexNvmeSmartInfo& reading);

// The leading signed decimal number of a value (blanks skipped), 0 when it
// does not begin with one or does not fit.
int64_t leadingNumber(const std::string& value);

// A SMART counter as ESXi prints it: hexadecimal after "0x" ("0x4e91"; the
// 128-bit counters come so) or plain decimal, read from the start of the
// value (blanks skipped). 0, "not read", when it is neither or does not fit
// in 63 bits.
int64_t smartCounter(const std::string& value);

}  // namespace qexNvmeToolOutput

#endif
