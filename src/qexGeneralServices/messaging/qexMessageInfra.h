// The named-pipe record exchanged by the command-line client and the
// daemon's request server, and the functions that move one record.
//
// A record is exactly 4096 bytes, byte-packed, little-endian, zero wherever
// the sender sets nothing. Requests carry a code, the client's process ID
// (which names its reply pipe) and a zero-terminated payload text of at most
// 4078 characters; replies carry code 0, payload length 8 and the status
// as a u64 at the start of the payload: its low 32 bits are the result
// (0 done, 1 failed, 2 the inventory file could not be written) and its
// high 32 bits the reason of a failure: for a file that could not be
// written the errno (or QEX_WRITE_NOT_REGULAR_FILE), else a QEX_FAILED_ code.
#ifndef QEX_MESSAGE_INFRA_H
#define QEX_MESSAGE_INFRA_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The daemon's request pipe and the prefix of a client's reply pipe (its
// process ID in decimal is appended).
#define QEX_DAEMON_PIPE "/var/run/ozrqex"
#define QEX_CLIENT_PIPE_PREFIX "/var/run/ozrqexcli"

// How long a stopping daemon goes on answering what is left in its request
// pipe once it has removed the pipe's name: a client that finds the name
// gone takes the daemon for gone only after this.
constexpr int QEX_DRAIN_LIMIT_MS = 5000;

constexpr size_t QEX_MESSAGE_PACKET_SIZE = 4096;
constexpr size_t QEX_MESSAGE_PAYLOAD_SIZE = 4079;
constexpr uint8_t QEX_MESSAGE_HEADER_SIZE = 9;

// Request codes.
constexpr uint16_t QEX_REQUEST_JSON_EVENT = 256;
constexpr uint16_t QEX_REQUEST_JSON_EVENT_FILE = 257;
constexpr uint16_t QEX_REQUEST_TEST_EVENT = 258;
constexpr uint16_t QEX_REQUEST_SAVE_INVENTORY = 259;

// Results in the low 32 bits of a reply's status.
constexpr uint32_t QEX_REPLY_DONE = 0;
constexpr uint32_t QEX_REPLY_FAILED = 1;
constexpr uint32_t QEX_REPLY_WRITE_FAILED = 2;

// Why a request failed, in the high 32 bits of a QEX_REPLY_FAILED status
// (0: no reason given, which for a save means no inventory yet).
constexpr uint32_t QEX_FAILED_HELD_BACK = 1;         // the first inventory has not been sent: events wait for it
constexpr uint32_t QEX_FAILED_BY_RMC = 2;            // the RMC refused the event or did not answer
constexpr uint32_t QEX_FAILED_NO_EVENT = 3;          // the request raised no event
constexpr uint32_t QEX_FAILED_NO_CLASS_ENABLED = 4;  // no resource class is enabled: no inventory, no events
constexpr uint32_t QEX_FAILED_STOPPING = 5;          // the daemon is stopping: nothing was carried out
constexpr uint32_t QEX_FAILED_NOT_STARTED = 6;       // the daemon could not start the event's delivery
constexpr uint32_t QEX_FAILED_NOT_JSON = 7;          // the payload does not parse as JSON: nothing was sent
// The reason of a QEX_REPLY_WRITE_FAILED status that is no errno: the path
// names something other than a regular file (a FIFO, a device node, ...).
constexpr uint32_t QEX_WRITE_NOT_REGULAR_FILE = 0x10000;

// A reply status: the result with its reason (or errno) in the high 32 bits.
constexpr uint64_t qexReplyStatus(uint32_t result, uint32_t reason) {
  return (static_cast<uint64_t>(reason) << 32) | result;
}

#pragma pack(push, 1)
struct _QEX_MESSAGE_HEADER {
  uint8_t headerSize;  // 9
  uint8_t reserved[2];
  uint16_t messageCode;
  uint32_t payloadLength;  // without the terminator; 8 in a reply
};

struct _QEX_MESSAGE_PACKET {
  _QEX_MESSAGE_HEADER header;
  int32_t clientPID;  // 0 in a reply
  uint8_t reserved[4];
  char payload[QEX_MESSAGE_PAYLOAD_SIZE];
};
#pragma pack(pop)

static_assert(sizeof(_QEX_MESSAGE_HEADER) == 9, "pipe record header is 9 bytes");
static_assert(sizeof(_QEX_MESSAGE_PACKET) == QEX_MESSAGE_PACKET_SIZE, "pipe record is 4096 bytes");
static_assert(offsetof(_QEX_MESSAGE_PACKET, payload) == 17, "payload starts at byte 17");

// Creates an owner-only FIFO (0600) at the path; false when mkfifo fails,
// also when something already exists there.
bool qexCreatePipe(const char* path);

// The writes below send only into a FIFO: a symbolic link, a regular file
// or a device node at the path is not opened and not written (errno
// EINVAL). A reader that goes away makes the write fail with EPIPE; no
// SIGPIPE is raised.

// Writes on a pipe as write() does, but a reader that has gone gives EPIPE
// and raises no SIGPIPE (the daemon takes that signal as a stop request).
ssize_t qexWriteWithoutSigpipe(int fd, const void* data, size_t size);

// Sends one 4096-byte record; the open waits for a reader.
bool qexWritePipe(const char* path, _QEX_MESSAGE_PACKET* packet);

// Sends one record, giving up when within timeoutMs milliseconds no reader
// has opened the FIFO or the FIFO has no room for it (the reply to a client
// that may have gone away or stopped reading).
bool qexWritePipe(const char* path, _QEX_MESSAGE_PACKET* packet, int timeoutMs);

// Sends one record to a FIFO that a reader has open now (false at once when
// none has: errno ENXIO, or ENOENT when there is no FIFO), waiting up to
// roomWaitMs for room in it; errno is ETIMEDOUT when no room came in time
// and EPIPE when the reader went away while the record waited.
bool qexWritePipeToReader(const char* path, _QEX_MESSAGE_PACKET* packet, int roomWaitMs);

// Whether some process has the FIFO at the path open for reading now
// (false also when no FIFO is there). Opens nothing but a FIFO and waits
// for nothing.
bool qexPipeHasReader(const char* path);

// Receives one record into packet (zeroed first); the open waits for a
// writer. The payload's last byte is always 0 afterwards, so it can be read
// as a zero-terminated text.
bool qexReadPipe(const char* path, _QEX_MESSAGE_PACKET* packet);

#endif
