// The start/stop time file (vital/ozrQEXStartStop.txt under the product base
// directory): lines "key value", values in seconds since the epoch.
//
// Every change is written to the temporary file beside it
// (ozrQEXStartStoptmp.txt), flushed to disk and renamed over the file, so a
// crash at any point leaves one whole file: the old one or the new one.
// When the temporary file cannot be written the file stays as it was.
#ifndef QEX_START_STOP_FILE_H
#define QEX_START_STOP_FILE_H

#include <string>
#include <vector>

class qexStartStopFile {
 public:
  static std::string path();
  static std::string tempPath();

  static bool exists();
  // The value after the first word equal to key; 0 when the file, the key or
  // the number is missing.
  static long readValue(const std::string& key);
  // Rewrites the file with every line that contains key replaced by
  // "key value"; all other lines stay as they are.
  static bool replaceLines(const std::string& key, long value);
  // Replaces the whole file by these lines.
  static bool writeLines(const std::vector<std::string>& lines);

 private:
  // The record's text: 0, or the reason it cannot be read.
  static int readText(std::string& text);
  static bool readLines(std::vector<std::string>& lines);
};

#endif
