/*
 * Reads IPMI FRU images held in memory: one method returns a text field of the Product Info Area,
 * another collects the port route descriptors of the multi-record area. Both start at the common
 * header, where a single byte gives the area's offset in units of eight bytes, and then walk
 * entries of varying length with checks against the image size. A third method converts a state
 * byte to its enum. No state is kept between calls.
 */
#include "qexUBMUtils.h"

#include "qexLog.h"

#include <cstring>

namespace {
const char* const TAG = "UBMUTIL";
constexpr size_t FIELD_COUNT = 7;
constexpr size_t RECORD_HEADER = 5;
constexpr size_t DESCRIPTOR_SIZE = sizeof(qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR);

// Returns false so that callers can log and fail in one statement.
bool notFound(size_t n) {
  QEX_LOG_WARNING(TAG, "Pre-defined field #%zu not found in PIA.", n);
  return false;
}

// Appends the count descriptors of the record at o that lie wholly inside
// both the image and the record's own data.
void addDescriptors(const uint8_t* image, size_t size, size_t o, size_t count,
                    std::vector<qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR>& list) {
  // Byte 2 of the record header is the length of its data. The caller has already checked that
  // this byte lies inside the image.
  size_t recordEnd = o + RECORD_HEADER + image[o + 2];
  if (recordEnd > size) recordEnd = size;
  for (size_t i = 0; i < count; ++i) {
    size_t at = o + RECORD_HEADER + i * DESCRIPTOR_SIZE;
    // Stops at the first descriptor that does not fit; those already added stay in the list.
    if (at + DESCRIPTOR_SIZE > recordEnd) {
      QEX_LOG_DEBUG(TAG, "    Pass #%d: Descriptor [%zu] lies past the record or the image; %zu of %zu read.", 2,
                    i, i, count);
      return;
    }
    qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR d;
    // Copied because the address in the image need not be aligned for the struct.
    std::memcpy(&d, image + at, DESCRIPTOR_SIZE);
    list.push_back(d);
    QEX_LOG_DEBUG(TAG, "    Pass #%d: Added UBM port route info descriptor [%zu] to list.", 2, i);
  }
}
}  // namespace

bool qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(const uint8_t* image, size_t size, size_t n,
                                                        std::string& text) {
  QEX_LOG_DEBUG(TAG, "ipmiFRUData=%p; ipmiFRUDataSize=%zu; infoIndex=%zu", static_cast<const void*>(image), size, n);
  // Fields count from 1. Zero passes this test but matches nothing in the loop and ends as not
  // found.
  if (n > FIELD_COUNT) {
    QEX_LOG_WARNING(TAG, "Extracting custom field #%zu from PIA not supported.", n);
    return false;
  }
  // The size test comes before image[4] is read. An area offset of 0 means the area is absent.
  if (!image || size <= 4 || image[0] != 1 || image[4] == 0) return notFound(n);
  size_t a = 8 * static_cast<size_t>(image[4]);
  QEX_LOG_DEBUG(TAG, "Product Info Area present in the IPMI FRU Common Header @ offset %zu", a);
  if (a + 3 > size || image[a] != 1 || image[a + 2] != 0x19) return notFound(n);
  size_t s = 8 * static_cast<size_t>(image[a + 1]);
  QEX_LOG_DEBUG(TAG, "Ready to walk Product Info Area. (Size=%zu)", s);
  // The area's version, length and language bytes take offsets 0 to 2, so the first field's length
  // byte is at 3.
  size_t p = 3;
  for (size_t f = 1; f <= FIELD_COUNT; ++f) {
    if (a + p >= size || p > s) {
      QEX_LOG_DEBUG(TAG,
                    "Insufficient data bytes for length of field #%zu. (Total size=[%zu], piaAddr=[%zu], "
                    "piaSize=[%zu], offset=[%zu])",
                    f, size, a, s, p);
      return notFound(n);
    }
    // The low six bits are the length; the upper two, the encoding type, are ignored and the bytes
    // are copied as they are. 0xC5 means 5 bytes.
    size_t l = image[a + p] & 0x3F;
    // A field has to end inside both the image and the area's stated size.
    if (a + p + 1 + l > size || p + 1 + l > s) {
      QEX_LOG_DEBUG(TAG,
                    "Insufficient data bytes for field #%zu. (Total size=[%zu], piaAddr=[%zu], piaSize=[%zu], "
                    "offset=[%zu], fieldLength=[%zu])",
                    f, size, a, s, p + 1, l);
      return notFound(n);
    }
    QEX_LOG_DEBUG(TAG, "Reached PIA field #%zu @ offset %zu of size %zu.", f, a + p + 1, l);
    if (f == n) {
      text.assign(reinterpret_cast<const char*>(image + a + p + 1), l);
      QEX_LOG_DEBUG(TAG, "Found field #%zu in Product Info Area: [%s]", f, text.c_str());
      return true;
    }
    // Skips the length byte and the data: from 3, a field of 5 bytes leads to 9.
    p += 1 + l;
  }
  return notFound(n);
}

// A state above 4 is only logged and still cast, so callers must expect values that have no
// enumerator.
UBM_CONTROLLER_OPERATIONAL_STATE qexUBMUtils::mapUBMControllerOperationState(uint8_t state) {
  if (state > 4) QEX_LOG_DEBUG(TAG, "Mapping reserved or vendor-specific UBM operational state: [0x%02hhx]", state);
  return static_cast<UBM_CONTROLLER_OPERATIONAL_STATE>(state);
}

bool qexUBMUtils::extractUBMPortRouteInfoDescriptors(const uint8_t* image, size_t size,
                                                     std::vector<UBM_PORT_ROUTE_INFO_DESCRIPTOR>& list) {
  QEX_LOG_DEBUG(TAG, "extractUBMPortRouteInfoDescriptors: ipmiFRUData=%p; ipmiFRUDataSize=%zu",
                static_cast<const void*>(image), size);
  // Cleared first, so that a failure leaves no descriptors from an earlier call.
  list.clear();
  if (!image || size < 6 || image[0] != 1 || image[5] == 0) return false;
  size_t m = 8 * static_cast<size_t>(image[5]);
  QEX_LOG_DEBUG(TAG, "Multi-record area present in the IPMI FRU Common Header @ offset %zu", m);
  size_t count = 0;
  // The count is in a record of type 0xA0 and the descriptors in one of type 0xA1. Separate passes
  // let the two come in either order.
  for (int pass = 1; pass <= 2; ++pass) {
    QEX_LOG_DEBUG(TAG, "  Starting Pass #%d...", pass);
    bool found = false;
    // Moves at least five bytes each time, so the walk ends even when records have no data.
    for (size_t o = m; o + RECORD_HEADER < size; o += RECORD_HEADER + image[o + 2]) {
      uint8_t type = image[o];
      QEX_LOG_DEBUG(TAG, "    Pass #%d: Parsing multi-record [0x%02X] at offset [%zu].", pass, type, o);
      if (pass == 1 && type == 0xA0 && o + 16 < size) {
        count = image[o + 11];
        QEX_LOG_DEBUG(TAG, "    Pass #%d: Found [%zu] UBM port route info descriptors.", pass, count);
        found = true;
        break;
      }
      if (pass == 2 && type == 0xA1 && o + 12 < size) {
        addDescriptors(image, size, o, count, list);
        // True means the descriptor record was found; the list can still hold fewer than count
        // entries, or none.
        return true;
      }
      // Bit 7 marks the last record. It is tested after the types, so the last record is examined
      // too.
      if (image[o + 1] & 0x80) {
        QEX_LOG_DEBUG(TAG, "    Pass #%d: Reached end of all multi-record areas.", pass);
        break;
      }
    }
    // found is set only in pass 1, so a second pass that meets no descriptor record also ends here
    // with false.
    if (!found) {
      if (pass == 1) QEX_LOG_DEBUG(TAG, "  Pass #%d: UBM port route info descriptor count not found!", pass);
      return false;
    }
  }
  return false;
}
