// String helpers of the ESXi management library libnicmgmt.so.0 that the
// core library and the client link against.
#ifndef QEX_NICMGMT_STR_H
#define QEX_NICMGMT_STR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Appends src to the NUL-terminated text in buf (bufSize bytes in all).
// The result is always terminated; what does not fit is cut off. Returns buf.
char* Str_Strcat(char* buf, const char* src, size_t bufSize);

// Appends at most n characters of s to the text in buf (bufSize bytes in
// all), cut so that the result stays terminated within buf. Returns buf.
char* Str_Strncat(char* buf, size_t bufSize, const char* s, size_t n);

#ifdef __cplusplus
}
#endif

#endif
