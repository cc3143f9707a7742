// The integrity-checked reader: the generated data file, tampered copies,
// the Base64 rules and the hash.
#include <gtest/gtest.h>

#include <sstream>

#include "base64Decoder.h"
#include "customHash.h"
#include "ioMatrixLog.h"
#include "qexIOMatrixIntegrity.h"
#include "qexTestHost.h"
#include "secureFileExceptions.h"
#include "secureFileInterface.h"

namespace {

std::string dataFilePath() { return qexTest::hostRoot() + "/opt/ozrqex/data/qexIOMatrix.db"; }
std::string scratchPath(const std::string& name) { return qexTest::hostRoot() + "/opt/ozrqex/tmp/" + name; }

// The rows of the readable source, as the decoded file must hold them.
std::string sourceRows() {
  // Reading by line drops the line ends, so each kept row gets its own "\n" back. The last row
  // therefore ends in one even if the source file does not, and the decoded data must match that
  // byte for byte.
  std::istringstream in(qexTest::readFile(qexTest::sourceDir() + "/plugins/iomatrix/data/qexIOMatrix.tsv"));
  std::string rows, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') rows += line + "\n";
  }
  return rows;
}

// Tests pass this value as the expected hash so that a made-up text gets past the integrity check
// and the decoder alone decides the outcome.
long long hashOf(const std::string& text) { return customHash().computeHash(text); }

}  // namespace

// Ties together the data file, the hash constant and the readable rows: changing one without the
// others fails here.
TEST(SecureFileReader, GeneratedFileDecodesToTheSourceRows) {
  secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
  std::string decoded;
  ASSERT_TRUE(reader.verifyFileAndDecodeOutput(dataFilePath(), QEX_IOMATRIX_EXPECTED_HASH, decoded));
  EXPECT_EQ(decoded, sourceRows());
  // Zero is the hash of an empty file, so a zero constant would let an emptied data file through
  // the integrity check.
  EXPECT_NE(QEX_IOMATRIX_EXPECTED_HASH, 0);
}

TEST(SecureFileReader, OneChangedByteFailsTheIntegrityCheck) {
  std::string content = qexTest::readFile(dataFilePath());
  ASSERT_GT(content.size(), 10u);
  // The replacement differs whatever the byte was: 'A' becomes 'B', anything else becomes 'A'.
  // Both are Base64 letters and the length stays the same, so the hash has to notice the change,
  // not the decoder.
  content[content.size() / 2] = content[content.size() / 2] == 'A' ? 'B' : 'A';
  const std::string path = scratchPath("tampered.db");
  qexTest::writeFile(path, content);

  secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
  // A marker value: a refused file must leave the caller's string as it was.
  std::string decoded = "untouched";
  qexTest::logWatch log;
  EXPECT_FALSE(reader.verifyFileAndDecodeOutput(path, QEX_IOMATRIX_EXPECTED_HASH, decoded));
  EXPECT_EQ(decoded, "untouched");
  EXPECT_TRUE(log.has("Exception Caught while reading file: [" + path +
                      "]. Error = (Input File Tampered! Error Code = [1000])."))
      << log.since();
}

TEST(SecureFileReader, MissingAndEmptyFilesFail) {
  secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
  std::string content = "kept";
  EXPECT_FALSE(reader.readDB(scratchPath("no-such.db"), content));
  EXPECT_EQ(content, "kept");
  std::string decoded;
  qexTest::logWatch log;
  EXPECT_FALSE(reader.verifyFileAndDecodeOutput(scratchPath("no-such.db"), QEX_IOMATRIX_EXPECTED_HASH, decoded));
  EXPECT_TRUE(log.has("Failed to open file: (" + scratchPath("no-such.db") + "): Error: [2 - No such file or directory]"))
      << log.since();
  // A missing file is reported, but not at error level.
  EXPECT_FALSE(log.has("[ERROR]")) << log.since();

  // An empty file hashes to 0, which is never the expected value.
  qexTest::writeFile(scratchPath("empty.db"), "");
  EXPECT_FALSE(reader.verifyFileAndDecodeOutput(scratchPath("empty.db"), QEX_IOMATRIX_EXPECTED_HASH, decoded));
}

// Texts whose integrity value matches but which are no valid Base64: the
// reader refuses them, and the decoder names the reason by its code.
TEST(SecureFileReader, InvalidTextsAreRefusedWithTheirCode) {
  // Length is judged before content. "QUJD\n" also holds a character outside the alphabet, yet its
  // 5 bytes are no multiple of 4, so it gives 1001; "QUJ\nQUJD" has 8 and gives 1002. The text
  // with a NUL byte needs its explicit length 4, or the string would end after "QU".
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {"QUJD\n", 1001},        // line break at the end: length 5
      {"QUJ", 1001},           // short last group
      {"QUJ\nQUJD", 1002},     // line break inside, length 8
      {"QUJ*", 1002},          // outside the alphabet
      {"QUJ\xc3", 1002},       // a byte above 127
      {std::string("QU\0D", 4), 1002},
      {"AB=C", 1002},          // padding followed by data
      {"Q===", 1002},          // three padding characters
      {"====", 1002},
      {"QQ==QUJD", 1002},      // padding before the last group
      {"QUJD=AAA", 1002},
  };
  secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
  base64Decoder decoder;
  for (const auto& c : cases) {
    const std::string path = scratchPath("invalid.db");
    qexTest::writeFile(path, c.text);
    std::string decoded = "untouched";
    qexTest::logWatch log;
    // With the matching hash, code 1000 is ruled out and the log must show the decoder's own code.
    EXPECT_FALSE(reader.verifyFileAndDecodeOutput(path, hashOf(c.text), decoded)) << c.text;
    EXPECT_EQ(decoded, "untouched");
    const std::string expected = "Input File Tampered! Error Code = [" + std::to_string(c.code) + "]";
    EXPECT_TRUE(log.has(expected)) << c.text << ": " << log.since();
    // The same text is given to the decoder directly: the exception type must agree with the code,
    // and its message must be the one the reader logged.
    try {
      decoder.verifyValidity(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const secureFileExceptions::invalidDataSize& e) {
      EXPECT_EQ(c.code, 1001) << c.text;
      EXPECT_EQ(std::string(e.what()), expected);
    } catch (const secureFileExceptions::invalidCharacterSet& e) {
      EXPECT_EQ(c.code, 1002) << c.text;
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

TEST(SecureFileReader, ValidFilesDecodeWithEachPaddingForm) {
  // "+/8=" uses the last two letters of the alphabet and yields bytes above 127: the values 62, 63
  // and 60 make the bits 11111011 11111111, with two zero bits left over.
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"+/8=", "\xfb\xff"},
      {"AAAA", std::string(3, '\0')},
      {"CQo=", "\t\n"},
  };
  base64Decoder decoder;
  secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
  for (const auto& c : cases) {
    EXPECT_NO_THROW(decoder.verifyValidity(c.text)) << c.text;
    // Old content shows that decodeData replaces the output instead of appending, for an empty
    // text too.
    std::string out = "old";
    decoder.decodeData(c.text, out);
    EXPECT_EQ(out, c.bytes) << c.text;
    if (c.text.empty()) continue;  // an empty file hashes to 0: covered above
    const std::string path = scratchPath("valid.db");
    qexTest::writeFile(path, c.text);
    std::string decoded;
    EXPECT_TRUE(reader.verifyFileAndDecodeOutput(path, hashOf(c.text), decoded)) << c.text;
    EXPECT_EQ(decoded, c.bytes) << c.text;
  }
}

TEST(SecureFileReader, HashIsThePolynomialOverUnsignedBytes) {
  const long long b = customHash::MULTIPLIER, m = customHash::MODULUS;
  // Byte i is weighted with the i-th power of the multiplier, starting at power 0, so "A" gives
  // just 65. "\xff" must give 255; read as a signed char it would give -1.
  struct Case {
    std::string text;
    long long value;
  } cases[] = {
      {"", 0},
      {"A", 65},
      {"AB", 65 + 66 * b},
      {"\xff", 255},
      {"ABC", 65 + 66 * b + (67 * (b * b % m)) % m},
  };
  for (const auto& c : cases) EXPECT_EQ(hashOf(c.text), c.value) << c.text;
  // The sum is never reduced: a long text goes past the modulus.
  EXPECT_GT(hashOf(std::string(4096, 'z')), m);
}

TEST(SecureFileReader, UnknownAlgorithmTypesAreRefused) {
  // The constructor throws a plain bool, which a handler for std::exception does not catch.
  EXPECT_THROW(secureFileInterface(static_cast<hashAlgorithmBase::hashType>(1), decoderBase::BASE64_DECODER), bool);
  EXPECT_THROW(secureFileInterface(hashAlgorithmBase::POLYNOMIAL_HASH, static_cast<decoderBase::decoderType>(7)),
               bool);
}

TEST(SecureFileReader, CharacterRules) {
  base64Decoder decoder;
  EXPECT_TRUE(decoder.isValidBase64CharacterSet(""));
  // '=' passes as a single character; whether it stands in a permitted place is for
  // verifyValidity, which refuses "====".
  EXPECT_TRUE(decoder.isValidBase64Character('='));
  EXPECT_FALSE(decoder.isValidBase64Character('-'));
  EXPECT_FALSE(decoder.isValidBase64Character(0x80));
  // The values 19, 22, 5 and 46 join to 24 bits, which split into 0x4D, 0x61 and 0x6E.
  EXPECT_EQ(decoder.decodeQuadruple('T', 'W', 'F', 'u'), "Man");
}
