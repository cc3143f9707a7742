// Tool output as text: a NUL byte in it must not end or hide what follows
// (the output is kept without them), and it is cut into lines as fgets
// would give them.
#ifndef QEX_STREAM_READER_H
#define QEX_STREAM_READER_H

#include <cstddef>
#include <string>
#include <vector>

// Appends the count bytes to text, NUL bytes left out.
void qexAppendWithoutNul(std::string& text, const char* bytes, size_t count);

// The text cut after each newline, and a line longer than maxPiece into
// chunks of maxPiece characters (as fgets with a buffer of maxPiece + 1
// gives them); a last line without a newline is kept.
std::vector<std::string> qexSplitLines(const std::string& text, size_t maxPiece = std::string::npos);

#endif
