// Stand-in for the string helpers of ESXi's libnicmgmt.so.0: bounded
// appends that never write past the buffer and always terminate it.
#include <string.h>

#include "nicmgmtStr.h"

char* Str_Strncat(char* buf, size_t bufSize, const char* s, size_t n) {
  if (buf == NULL || bufSize == 0) return buf;
  size_t used = strnlen(buf, bufSize);
  if (used == bufSize) {
    buf[bufSize - 1] = '\0';
    return buf;
  }
  if (s == NULL) return buf;
  size_t add = strnlen(s, n);
  if (add > bufSize - 1 - used) add = bufSize - 1 - used;
  memcpy(buf + used, s, add);
  buf[used + add] = '\0';
  return buf;
}

char* Str_Strcat(char* buf, const char* src, size_t bufSize) {
  return Str_Strncat(buf, bufSize, src, src ? strlen(src) : 0);
}
