/*
 * Runs the JSON library's reader and turns its two ways of failing, a false return and an
 * exception, into one false result with a reason. The shorter overload supplies default settings.
 */
#include "qexJsonReader.h"

#include <exception>
#include <memory>

namespace qexJsonReader {

bool parse(const std::string& text, Json::Value* root, std::string* reason) {
  return parse(Json::CharReaderBuilder(), text, root, reason);
}

bool parse(const Json::CharReaderBuilder& builder, const std::string& text, Json::Value* root, std::string* reason) {
  std::string errors;
  bool parsed = false;
  try {
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    parsed = reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const std::exception& e) {
    // Nesting beyond the reader's stack limit, or another refusal it
    // reports by throwing.
    errors = e.what();
    parsed = false;
  }
  // Drops whatever was parsed before the failure; on success *reason stays as the caller had it.
  if (!parsed) {
    *root = Json::Value();
    *reason = errors.empty() ? "not JSON" : errors;
  }
  return parsed;
}

}  // namespace qexJsonReader
