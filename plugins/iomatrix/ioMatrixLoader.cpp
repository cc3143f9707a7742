/*
 * Cuts the matrix text into lines and the lines into TAB-separated columns, and passes each row to
 * a builder that lives for one load. A refused row is logged and skipped, so one bad row does not
 * lose the others. At the end the builder's map is copied to the caller, while the row objects it
 * points to outlive the builder.
 */
#include "ioMatrixLoader.h"

#include <memory>
#include <sstream>

#include "qexLog.h"
#include "qexTobra2IOMatrixBuilder.h"

static const char* const kTag = "IO_MATRIX_LOADER";

namespace {
// Splits like std::getline: the last chunk needs no delimiter after it, and
// a delimiter at the very end gives no empty chunk.
void splitInto(const std::string& text, char delimiter, std::vector<std::string>& chunks) {
  std::istringstream in(text);
  std::string chunk;
  while (std::getline(in, chunk, delimiter)) chunks.push_back(chunk);
}
}  // namespace

ioMatrixLoader::~ioMatrixLoader() = default;

void ioMatrixLoader::convertStringBuffertoVector(const std::string& text, std::vector<std::string>& rows) {
  rows.clear();
  splitInto(text, '\n', rows);
}

void ioMatrixLoader::processCurrentRaw(std::string& row, std::vector<std::string>& columns) {
  // Appends without clearing, so the caller must empty columns before each row or the previous
  // row's fields would stay in front.
  splitInto(row, '\t', columns);
}

int ioMatrixLoader::execCSVExtractandTransform(const std::string& text, qexTobra2IOMatrixBuilder* builder) {
  std::vector<std::string> rows;
  convertStringBuffertoVector(text, rows);
  std::vector<std::string> columns;
  int rowNumber = 0;
  for (std::string& row : rows) {
    ++rowNumber;
    columns.clear();
    processCurrentRaw(row, columns);
    if (!builder->buildIOCard(columns)) {
      QEX_LOG_DEBUG(kTag, "Failed to populate elements in row number: [%d].", rowNumber);
    }
  }
  return 0;
}

int ioMatrixLoader::loadIOMatrixMapfromCSV(std::string text, qexIODeviceMap& out) {
  std::unique_ptr<qexTobra2IOMatrixBuilder> builder;
  try {
    builder.reset(new qexTobra2IOMatrixBuilder());
  } catch (int) {
    QEX_LOG_ERROR(kTag, "Exception Caught! Object of IO Matrix Builder cannot be constructed.");
    // On this path out is left untouched.
    return -1;
  }
  execCSVExtractandTransform(text, builder.get());
  // The copy must be made before builder goes out of scope, because its destructor deletes the
  // map. Whatever out held before is replaced.
  out = *builder->getIOMatrixMap();
  return 0;
}
