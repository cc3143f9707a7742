// The bounds of a child that reads what may never end (a FIFO with no
// writer, /dev/zero): a time limit always, and an address-space limit where
// the build allows one.
#ifndef QEX_TEST_BOUNDED_CHILD_H
#define QEX_TEST_BOUNDED_CHILD_H

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace qexTest {

// Whether a sanitizer that maps shadow memory is built in (AddressSanitizer,
// ThreadSanitizer, MemorySanitizer, HWAddressSanitizer): its shadow alone is
// beyond any address-space limit meant for the program itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__) || \
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) ||  \
    __has_feature(hwaddress_sanitizer)
constexpr bool kShadowMemory = true;
#else
constexpr bool kShadowMemory = false;
#endif

// Ends this process with SIGALRM after seconds and, without shadow memory,
// limits its address space to addressSpace bytes.
inline void boundChild(unsigned seconds, size_t addressSpace) {
  if (!kShadowMemory) {
    struct rlimit memory = {addressSpace, addressSpace};
    setrlimit(RLIMIT_AS, &memory);
  }
  alarm(seconds);
}

}  // namespace qexTest

#endif
