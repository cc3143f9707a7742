#include "qexTrimWhitespace.h"

#include <cctype>
#include <cstring>

char* trim_surrounding_whitespace(char* text) {
  if (!text || *text == '\0') return text;
  for (size_t n = std::strlen(text); n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1])); --n)
    text[n - 1] = '\0';
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}
