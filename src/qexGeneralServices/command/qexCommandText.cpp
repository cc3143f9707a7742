/*
 * Character-by-character checks that accept or refuse a whole text, and a quoting step that
 * changes a path only when some character needs it.
 */
#include "qexCommandText.h"

#include <cctype>

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isShellSafe(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  switch (c) {
    case '/': case '.': case '_': case '-': case '+': case ':': case ',': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace qexCommandText {

bool isPciAddress(const std::string& text) {
  // Each 'h' stands for a hex digit and any other character for itself, so "0000:3b:00.0" passes;
  // the length test before the loop keeps both indexes in range.
  static const char kForm[] = "hhhh:hh:hh.h";
  if (text.size() != sizeof kForm - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool ok = kForm[i] == 'h' ? isHex(text[i]) : text[i] == kForm[i];
    if (!ok) return false;
  }
  return true;
}

bool isPlainIdentifier(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  if (text[0] == '-' || text[0] == '.') return false;
  for (char c : text) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string shellWord(const std::string& path) {
  // An empty path counts as unsafe and becomes '', which the shell still sees as a word.
  bool safe = !path.empty();
  for (char c : path) safe = safe && isShellSafe(c);
  if (safe) return path;
  std::string quoted = "'";
  for (char c : path) {
    // A quote cannot be escaped inside single quotes, so they are closed and reopened around it:
    // it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace qexCommandText
