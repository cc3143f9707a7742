// Opening and closing a physical-location library, shared by the platform
// interfaces, and the two library entries they bind.
#ifndef QEX_PHYS_LOC_LIBRARY_H
#define QEX_PHYS_LOC_LIBRARY_H

#include <string>

#include "physloc.h"

using physlocInitDataFunction = physloc_rtn_t (*)(__physloc_data_t* data, uint8_t version);
using physlocEncodeFunction = physloc_rtn_t (*)(const __physloc_data_t* data, unsigned long long* out);

namespace qexPhysLocLibrary {

// dlopen (lazy, global binding) of the library by the given name; logs under
// tag and throws InvalidLibraryPathException for an empty name and
// LibraryLoadFailedException when the loader refuses it. Never null.
void* open(const std::string& libraryPath, const char* tag);

// dlclose; a refusal is logged as a warning under tag.
void close(void* handle, const std::string& libraryPath, const char* tag);

}  // namespace qexPhysLocLibrary

#endif
