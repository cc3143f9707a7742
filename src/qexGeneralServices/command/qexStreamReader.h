// Reading a tool's output from its pipe (popen): a signal that interrupts a
// read underneath must not end the output early, and a NUL byte in it must
// not end or hide what follows (the output is read as text without them).
#ifndef QEX_STREAM_READER_H
#define QEX_STREAM_READER_H

#include <cstdio>
#include <string>
#include <vector>

// Appends everything the stream gives until its end to text, NUL bytes
// left out, reading on through interrupted reads; at most maxBytes of it
// (the rest is not read). The bound counts the bytes read, NULs included,
// so an endless stream of NULs ends there too. False on another read error
// (text then holds what came before it).
bool qexReadStreamText(FILE* stream, std::string& text, size_t maxBytes = std::string::npos);

// The same for the file at path. False, with errno telling why, when the
// file cannot be opened or read.
bool qexReadFileText(const std::string& path, std::string& text, size_t maxBytes = std::string::npos);

// The text cut after each newline, and a line longer than maxPiece into
// chunks of maxPiece characters (as fgets with a buffer of maxPiece + 1
// gives them); a last line without a newline is kept.
std::vector<std::string> qexSplitLines(const std::string& text, size_t maxPiece = std::string::npos);

#endif
