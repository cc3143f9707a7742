// Readers of the texts the GPU binding gets back: fixed-size fields filled by
// the vendor library (never read past their size) and instance texts.
#ifndef QEX_GPU_TEXT_H
#define QEX_GPU_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace qexGPUText {

// The text of a field of `size` bytes up to its first NUL; `unterminated`
// tells that the field held no NUL at all (the text is then all `size` bytes).
std::string fromField(const char* field, size_t size, bool& unterminated);

// Every ASCII letter in lower case.
std::string lowerCase(std::string text);

// A decimal GPU index: leading blanks, then digits only, at most INT32_MAX.
bool parseIndex(const std::string& text, uint32_t& index);

}  // namespace qexGPUText

#endif
