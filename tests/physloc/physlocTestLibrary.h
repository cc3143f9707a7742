// Opens libgeoloc1.so or libgeoloc2.so by file name and hands out its
// entry points; helpers to build records and print codes.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "physloc.h"

namespace physlocTest {

using Code = unsigned long long;

// Owns one dlopen handle for its whole life. Function and table pointers taken from it must not be
// used after it is destroyed.
class Library {
 public:
  explicit Library(int layout) : layout_(layout) {
    const std::string file = "libgeoloc" + std::to_string(layout) + ".so";
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps this library's names out of the lookups of others loaded later, which matters as both
    // layouts export the same names.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is recorded and tests check open() before going on.
    if (!handle_) ADD_FAILURE() << "cannot open " << file << ": " << dlerror();
  }
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  int layout() const { return layout_; }
  bool open() const { return handle_ != nullptr; }

  // F may be a function pointer or, as in vrms(), a data pointer. A missing name records a failure
  // and gives null, and the wrappers below call the result at once, so the name must be exported.
  template <typename F>
  F fn(const char* name) const {
    void* p = handle_ ? dlsym(handle_, name) : nullptr;
    if (!p) ADD_FAILURE() << "missing symbol " << name << " in layout " << layout_;
    return reinterpret_cast<F>(p);
  }
  // The same lookup without recording a failure, for asking whether a name exists.
  bool has(const char* name) const { return handle_ && dlsym(handle_, name) != nullptr; }

  physloc_rtn_t init(__physloc_data_t* d, uint8_t v) const {
    return fn<physloc_rtn_t (*)(__physloc_data_t*, uint8_t)>("physloc_init_data")(d, v);
  }
  physloc_rtn_t encode(const __physloc_data_t* d, Code* out) const {
    return fn<physloc_rtn_t (*)(const __physloc_data_t*, Code*)>("physloc_encode")(d, out);
  }
  physloc_rtn_t decode(Code v, __physloc_data_t* d) const {
    return fn<physloc_rtn_t (*)(Code, __physloc_data_t*)>("physloc_decode")(v, d);
  }
  physloc_rtn_t getString(uint32_t form, Code v, char* buf) const {
    return fn<physloc_rtn_t (*)(uint32_t, Code, char*)>("physloc_get_string")(form, v, buf);
  }
  std::string rtnString(int code) const {
    const char* s = fn<const char* (*)(int)>("physloc_get_rtn_string")(code);
    // Building a std::string from a null pointer is undefined, hence the substitute.
    return s ? s : "<null>";
  }
  // Text of a code in one form; "<rc>" when the library refuses.
  std::string text(uint32_t form, Code v) const {
    char buf[PHYSLOC_STRING_SIZE];
    physloc_rtn_t rc = getString(form, v, buf);
    if (rc != PHYSLOC_SUCCESS) return "<" + std::to_string(rc) + ">";
    return buf;
  }
  const physloc_vrm_t* vrms() const { return fn<const physloc_vrm_t*>("physloc_vrms"); }
  // The count comes from the header, not from the library, so the two must match.
  size_t vrmCount() const { return layout_ == 1 ? PHYSLOC1_VRM_COUNT : PHYSLOC2_VRM_COUNT; }

 private:
  int layout_;
  void* handle_ = nullptr;
};

// A record as physloc_init_data leaves it, with a few fields set.
struct Rec {
  __physloc_data_t d;
  explicit Rec(uint32_t type) {
    // Filling every byte first makes each field that is not set later read as not given, vrm_id
    // included.
    unsigned char* p = reinterpret_cast<unsigned char*>(&d);
    for (size_t i = 0; i < sizeof d; ++i) p[i] = 0xFF;
    d.type = type;
    d.rack = 1;
    d.u_position = 5;
  }
  // The setters return the record itself so that calls can be chained. On a temporary Rec the
  // reference lasts only to the end of the full expression.
  Rec& rack(uint8_t v) { d.rack = v; return *this; }
  Rec& u(uint8_t v) { d.u_position = v; return *this; }
  Rec& hub(uint8_t v) { d.hub = v; return *this; }
  Rec& hublet(uint8_t v) { d.hublet = v; return *this; }
  Rec& socket(uint8_t v) { d.socket = v; return *this; }
  Rec& core(uint8_t v) { d.core = v; return *this; }
  Rec& link(uint8_t v) { d.link = v; return *this; }
  Rec& slot(uint8_t v) { d.slot = v; return *this; }
  Rec& group(uint8_t v) { d.dimm_group = v; return *this; }
  Rec& instance(uint8_t v) { d.instance = v; return *this; }
  Rec& vrm(uint64_t v) { d.vrm_id = v; return *this; }
};

inline std::string hex(Code c) {
  // Sixteen digits and the terminating null.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", c);
  return buf;
}

// Byte 0 is the lowest: byteOf(0x1122, 1) is 0x11. n must stay below 8.
inline uint8_t byteOf(Code c, unsigned n) { return static_cast<uint8_t>(c >> (8 * n)); }
// Clears byte n, then sets it: withByte(0x1122, 0, 0xFF) is 0x11FF. Mask and byte are widened
// before the shift, since shifting an int that far would be undefined.
inline Code withByte(Code c, unsigned n, uint8_t b) {
  return (c & ~(0xFFULL << (8 * n))) | (static_cast<Code>(b) << (8 * n));
}

}  // namespace physlocTest
