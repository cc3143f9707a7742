// Reading outside text as JSON. The JSON library throws where text nests
// deeper than its stack limit; every read of text from outside the process
// (request records, client input, the configuration file) goes through
// here, so that such text is refused like any other that does not parse.
#ifndef QEX_JSON_READER_H
#define QEX_JSON_READER_H

#include <string>

#include <json/json.h>

namespace qexJsonReader {

// Parses text into *root. False when it is not JSON, with the reader's
// reason in *reason (never empty then); *root is null after a failure.
bool parse(const std::string& text, Json::Value* root, std::string* reason);

// The same with the reader's settings given (comments, strictness, ...).
bool parse(const Json::CharReaderBuilder& builder, const std::string& text, Json::Value* root, std::string* reason);

}  // namespace qexJsonReader

#endif
