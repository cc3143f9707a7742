// The moment a caller asked for fresh storelib tables: the number of
// rebuilds of each table begun so far. A rebuild of a table begun after
// that moment serves the caller as well as one of its own.
#ifndef QEX_STORELIB_CACHE_TICKET_H
#define QEX_STORELIB_CACHE_TICKET_H

#include <cstdint>

struct qexStorelibCacheTicket {
  uint64_t controllers = 0, drives = 0, volumes = 0;
};

#endif
