// storelib's records of asynchronous event notification, laid out byte for
// byte as the library reads and writes them: the event-log information, the
// registration input and output, and the event the library hands to the
// callback.
#ifndef QEX_STORELIB_EVENT_TYPES_H
#define QEX_STORELIB_EVENT_TYPES_H

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct _SL_EVENT_DETAIL_T;

typedef uint16_t (*qexAENCallbackFn)(_SL_EVENT_DETAIL_T*);

// Event-log information (command type 7, command 0).
struct _MR_EVT_LOG_INFO {
  uint32_t newestSeqNum;
  uint8_t reserved[16];
};

// One controller of a registration.
struct _SL_REG_AEN_ENTRY_T {
  uint32_t ctrlId;
  uint16_t localeMask;  // 0xFFFF: every locale
  uint8_t reserved;
  int8_t eventClass;
  uint32_t seqNum;
};

constexpr size_t QEX_SL_MAX_AEN_ENTRIES = 64;
struct _SL_REG_AEN_INPUT_T {
  uint32_t count;
  _SL_REG_AEN_ENTRY_T entry[QEX_SL_MAX_AEN_ENTRIES];
  qexAENCallbackFn callback;
};

struct _SL_REG_AEN_OUTPUT_T {
  uint8_t reserved[260];
  uint32_t uniqueId;
};

// The firmware's own event record.
constexpr size_t QEX_MR_EVT_ARGS = 96, QEX_MR_EVT_DESCRIPTION = 128;
struct _MR_EVT_DETAIL {
  uint32_t seqNum;
  uint32_t timeStamp;
  uint32_t code;
  uint16_t locale;
  uint8_t reserved0;
  int8_t eventClass;
  uint8_t argType;
  uint8_t reserved1[15];
  uint8_t args[QEX_MR_EVT_ARGS];
  char description[QEX_MR_EVT_DESCRIPTION];
};

// What the library passes to the callback.
struct _SL_EVENT_DETAIL_T {
  uint16_t status;
  uint8_t reserved0[2];
  uint32_t ctrlId;
  uint8_t reserved1[4];
  _MR_EVT_DETAIL evtDetail;
};

#pragma pack(pop)

static_assert(sizeof(_MR_EVT_LOG_INFO) == 20, "event-log information");
static_assert(sizeof(_SL_REG_AEN_ENTRY_T) == 12 && offsetof(_SL_REG_AEN_ENTRY_T, eventClass) == 7 &&
                  offsetof(_SL_REG_AEN_ENTRY_T, seqNum) == 8,
              "registration entry");
static_assert(sizeof(_SL_REG_AEN_INPUT_T) == 772 + sizeof(void*) && offsetof(_SL_REG_AEN_INPUT_T, callback) == 772,
              "registration input");
static_assert(sizeof(_SL_REG_AEN_OUTPUT_T) == 264 && offsetof(_SL_REG_AEN_OUTPUT_T, uniqueId) == 260,
              "registration output");
static_assert(sizeof(_MR_EVT_DETAIL) == 256 && offsetof(_MR_EVT_DETAIL, locale) == 12 &&
                  offsetof(_MR_EVT_DETAIL, eventClass) == 15 && offsetof(_MR_EVT_DETAIL, argType) == 16 &&
                  offsetof(_MR_EVT_DETAIL, args) == 32 && offsetof(_MR_EVT_DETAIL, description) == 128,
              "firmware event");
static_assert(offsetof(_SL_EVENT_DETAIL_T, ctrlId) == 4 && offsetof(_SL_EVENT_DETAIL_T, evtDetail) == 12,
              "delivered event");

namespace qexStorelib {
constexpr uint8_t TYPE_EVENT = 7, EVENT_LOG_INFO = 0;
constexpr uint32_t EVENT_LOG_INFO_SIZE = 20, REGISTER_AEN_OUTPUT_SIZE = 264;
}  // namespace qexStorelib

#endif
