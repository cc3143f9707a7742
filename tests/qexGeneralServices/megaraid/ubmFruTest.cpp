// FRU product info fields and port route descriptors of UBM backplane FRU
// images, over images built byte by byte.
#include "qexSimScrutiny.h"
#include "qexUBMUtils.h"
#include "qsiEnclosureSegmentInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A FRU image: common header, product info area at 8, multi-record area at
// 8 * mra, both written by the case.
struct Image {
  // A fixed 256 bytes of zeros, so whatever a case does not write reads as zero. The write helpers
  // do no bounds check, and a case must keep its offsets inside this size.
  Bytes b = Bytes(256, 0);
  Image() {
    // Byte 0 is the header version the parsers accept. Bytes 4 and 5 are area offsets in units of
    // 8 bytes: 1 puts the product area at 8, and 16 puts the records at 128.
    b[0] = 1;
    b[4] = 1;
    b[5] = 16;
  }
  // Fields after the three area bytes; units is the area length in 8s.
  Image& pia(const std::vector<std::string>& fields, uint8_t units = 8, uint8_t language = 0x19) {
    size_t at = 8;
    b[at] = 1;
    // The length is taken from the caller and not worked out from the fields, so a case can
    // declare an area too short for what it holds.
    b[at + 1] = units;
    b[at + 2] = language;
    at += 3;
    for (const std::string& f : fields) {
      // The low six bits carry the length, so a field may have at most 63 characters; 64 would run
      // into the two type bits and read as length 0.
      b[at++] = static_cast<uint8_t>(0xC0 | f.size());
      for (char c : f) b[at++] = static_cast<uint8_t>(c);
    }
    return *this;
  }
  Image& raw(size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return *this;
  }
  // A multi-record at offset o: 5-byte header then data.
  Image& record(size_t o, uint8_t type, bool last, const Bytes& data) {
    b[o] = type;
    b[o + 1] = static_cast<uint8_t>(0x02 | (last ? 0x80 : 0));
    b[o + 2] = static_cast<uint8_t>(data.size());
    return raw(o + 5, data);
  }
  Bytes countRecord(uint8_t count) {
    // The count is the seventh of the 12 data bytes; the rest stay zero.
    Bytes d(12, 0);
    d[6] = count;
    return d;
  }
  Bytes descriptors(const std::vector<uint8_t>& bays) {
    Bytes d;
    for (size_t i = 0; i < bays.size(); ++i) {
      // Seven bytes per descriptor with the bay number last. The first byte is the running index,
      // and 1 to 5 are filler.
      Bytes one = {static_cast<uint8_t>(i), 1, 2, 3, 4, 5, bays[i]};
      d.insert(d.end(), one.begin(), one.end());
    }
    return d;
  }
};

// Field numbers start at 1, so field n is SEVEN[n - 1]. With their length bytes they take 31
// bytes, from 11 to 41, well inside the default area that ends at 71.
const std::vector<std::string> SEVEN = {"OZR", "UBM BP", "PN-1", "A1", "SN-1", "AT", "FID"};

// size is the length told to the parser and may be less than the image, which is how truncation is
// tested. text is what the output string must hold after the call, found or not.
struct FieldCase {
  const char* name;
  Bytes image;
  size_t size;
  size_t field;
  bool found;
  std::string text;
};

TEST(UbmFru, ProductInfoFields) {
  Image c1;
  // OZR takes bytes 11 to 14, so these go in at 15: a one-byte field headed 0xC1, then PART. The
  // walk must count the 0xC1 entry as field 2 for PART to be field 3.
  c1.pia({"OZR"}).raw(8 + 3 + 4, {0xC1, 0xAA, 0xC4, 'P', 'A', 'R', 'T'});
  Image shortArea;  // area of 8 bytes: the second field runs past it
  // One unit ends the area before byte 16. The second field's length byte is at 14 and its six
  // characters need 15 to 20.
  shortArea.pia({"OZ", "UBM BP"}, 1);
  Image empty;
  empty.pia({"OZR", "", "PN"});
  Image nulls;  // the bytes are taken as they are, NULs included
  // The explicit length 3 is needed, as a plain literal would stop at the NUL.
  nulls.pia({"OZR", std::string("A\0B", 3)});
  Image badHeader = Image().pia(SEVEN);
  badHeader.b[0] = 2;
  Image noArea = Image().pia(SEVEN);
  noArea.b[4] = 0;
  Image farArea = Image().pia(SEVEN);
  farArea.b[4] = 32;  // 256: no room for the area's bytes
  Image badVersion = Image().pia(SEVEN);
  badVersion.b[8] = 2;
  const Bytes seven = Image().pia(SEVEN).b;
  // Fields of 32 to 63 bytes: the length takes all six low bits.
  const Bytes longName = Image().pia({"OZR", std::string(40, 'P'), "PN-1"}).b;
  // These fields end at byte 83, past the default 64-byte area, so the area is widened to 12
  // units, or 96 bytes.
  const Bytes longest = Image().pia({"OZR", std::string(63, 'Q'), "PN-2"}, 12).b;
  const std::vector<FieldCase> cases = {
      {"manufacturer", seven, 256, 1, true, "OZR"},
      {"product", seven, 256, 2, true, "UBM BP"},
      {"part number", seven, 256, 3, true, "PN-1"},
      {"serial", seven, 256, 5, true, "SN-1"},
      {"file ID, the last", seven, 256, 7, true, "FID"},
      {"field 0 walks all seven", seven, 256, 0, false, "kept"},
      {"custom field 8", seven, 256, 8, false, "kept"},
      {"a 40-byte field", longName, 256, 2, true, std::string(40, 'P')},
      {"the field after it", longName, 256, 3, true, "PN-1"},
      {"a 63-byte field", longest, 256, 2, true, std::string(63, 'Q')},
      {"the field after the longest", longest, 256, 3, true, "PN-2"},
      {"empty field", empty.b, 256, 2, true, ""},
      {"NUL inside a field", nulls.b, 256, 2, true, std::string("A\0B", 3)},
      {"end marker taken as a field", c1.b, 256, 3, true, "PART"},
      {"language code 0", Image().pia(SEVEN, 8, 0).b, 256, 1, false, "kept"},
      {"header version 2", badHeader.b, 256, 1, false, "kept"},
      {"no product info area", noArea.b, 256, 1, false, "kept"},
      {"area past the image", farArea.b, 256, 1, false, "kept"},
      {"area version 2", badVersion.b, 256, 1, false, "kept"},
      {"field past the area", shortArea.b, 256, 2, false, "kept"},
      {"field past the image", seven, 8 + 3 + 4 + 5, 2, false, "kept"},
      {"length byte past the image", seven, 8 + 3 + 4, 2, false, "kept"},
      {"image of four bytes", seven, 4, 1, false, "kept"},
  };
  for (const FieldCase& c : cases) {
    // A failed lookup must leave the output untouched. The preset text shows that, and also tells
    // a failure from an empty field that was found.
    std::string text = "kept";
    EXPECT_EQ(qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(c.image.data(), c.size, c.field, text), c.found)
        << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
  std::string text = "kept";
  EXPECT_FALSE(qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(nullptr, 256, 1, text));
}

// found and bays are separate because an empty list has two meanings: a count of 0 succeeds with
// no bays, while a missing record fails.
struct RouteCase {
  const char* name;
  Bytes image;
  size_t size;
  bool found;
  std::vector<uint8_t> bays;
};

TEST(UbmFru, PortRouteDescriptors) {
  Image plain;
  plain.record(128, 0xA0, false, plain.countRecord(3)).record(145, 0xA1, true, plain.descriptors({1, 2, 3}));
  Image reversed;  // the descriptors' record first: found on the second pass
  // Two descriptors are 14 bytes, so the second record starts at 128 + 5 + 14 = 147.
  reversed.record(128, 0xA1, false, reversed.descriptors({4, 5})).record(147, 0xA0, true, reversed.countRecord(2));
  Image other;  // a record of another type is stepped over
  other.record(128, 0xC0, false, {9, 9, 9}).record(136, 0xA0, false, other.countRecord(1));
  other.record(153, 0xA1, true, other.descriptors({7}));
  Image none;
  none.record(128, 0xA0, false, none.countRecord(0)).record(145, 0xA1, true, {});
  Image noDescriptors;
  noDescriptors.record(128, 0xA0, true, noDescriptors.countRecord(2));
  Image endFirst;  // the end-of-list mark comes before the count
  endFirst.record(128, 0xC0, true, {1}).record(134, 0xA0, false, endFirst.countRecord(1));
  Image pastRecord;  // three counted, the record holds two
  pastRecord.record(128, 0xA0, false, pastRecord.countRecord(3)).record(145, 0xA1, true, pastRecord.descriptors({1, 2}));
  // A well-formed third descriptor for bay 9 sits right behind the record. A parser that trusted
  // the count over the record length would return it.
  pastRecord.raw(145 + 5 + 14, {0, 0, 0, 0, 0, 0, 9});
  Image pastImage;  // 40 counted, the record reaches the end of the image
  pastImage.record(128, 0xA0, false, pastImage.countRecord(40));
  pastImage.record(145, 0xA1, true, pastImage.descriptors({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // The length byte now claims data up to 405. From 150 the image has room for 15 whole
  // descriptors, which end at 254, so 15 come back and not 40.
  pastImage.b[147] = 255;
  Image noArea = plain;
  noArea.b[5] = 0;
  Image badHeader = plain;
  badHeader.b[0] = 0;
  Image afterEnd;  // a whole descriptors' record after the end-of-list mark is not read
  afterEnd.record(128, 0xA0, true, afterEnd.countRecord(2)).record(145, 0xA1, true, afterEnd.descriptors({1, 2}));
  Image otherBits;  // only bit 7 of the second header byte ends the list
  otherBits.record(128, 0xC0, false, {1}).record(134, 0xA0, false, otherBits.countRecord(1));
  otherBits.record(151, 0xA1, true, otherBits.descriptors({6}));
  // Sets every bit but the top one, where record() had written 0x02; the walk must still go on to
  // the next record.
  otherBits.b[129] = 0x7F;
  Image bay0;
  bay0.record(128, 0xA0, false, bay0.countRecord(1)).record(145, 0xA1, true, bay0.descriptors({0}));
  const std::vector<RouteCase> cases = {
      {"count then descriptors", plain.b, 256, true, {1, 2, 3}},
      {"descriptors before the count", reversed.b, 256, true, {4, 5}},
      {"other records stepped over", other.b, 256, true, {7}},
      {"count 0", none.b, 256, true, {}},
      {"no descriptor record", noDescriptors.b, 256, false, {}},
      {"end mark before the count", endFirst.b, 256, false, {}},
      {"count past the record", pastRecord.b, 256, true, {1, 2}},
      {"count past the image", pastImage.b, 256, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"image cut inside the descriptors", plain.b, 145 + 5 + 10, true, {1}},
      {"image cut before the count", plain.b, 140, false, {}},
      {"no multi-record area", noArea.b, 256, false, {}},
      {"header version 0", badHeader.b, 256, false, {}},
      {"image of five bytes", plain.b, 5, false, {}},
      {"bay 0 is a bay", bay0.b, 256, true, {0}},
      {"records after the end mark", afterEnd.b, 256, false, {}},
      {"header bits below the end mark", otherBits.b, 256, true, {6}},
  };
  for (const RouteCase& c : cases) {
    // Starts with one stale entry, so the cases that expect no bays also prove that the list is
    // emptied, even when the call fails.
    std::vector<qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR> list(1);
    EXPECT_EQ(qexUBMUtils::extractUBMPortRouteInfoDescriptors(c.image.data(), c.size, list), c.found) << c.name;
    std::vector<uint8_t> bays;
    for (const auto& d : list) bays.push_back(d.driveBayNumber);
    EXPECT_EQ(bays, c.bays) << c.name;
  }
}

// The stand-in's FRU images decode to what their description says.
TEST(UbmFru, DescribedImagesDecode) {
  Json::Value fru;
  fru["manufacturer"] = "OZR";
  fru["product"] = "UBM BP 8x2.5";
  fru["part"] = "3C53-UBM8-0010";
  fru["serial"] = "QJBP31000001";
  fru["bayCount"] = 8;
  for (int bay : {1, 2, 3, 4, 5, 6, 7, 8}) fru["bays"].append(bay);
  Bytes image = qexSimScrutiny::fruImage(fru);
  // Must stop the test on a mismatch, since the calls below pass 256 as the size whatever the
  // vector holds.
  ASSERT_EQ(image.size(), 256u);
  std::string text;
  ASSERT_TRUE(qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(image.data(), 256, 3, text));
  EXPECT_EQ(text, "3C53-UBM8-0010");
  EXPECT_EQ(image[138], 8);
  std::vector<qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR> list;
  ASSERT_TRUE(qexUBMUtils::extractUBMPortRouteInfoDescriptors(image.data(), 256, list));
  // Fatal as well, because list[7] is read next.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[7].driveBayNumber, 8);
}

TEST(UbmFru, OperationalStatePassesThrough) {
  // Values are passed through unmapped, up to the largest a byte can hold.
  for (unsigned state : {0u, 3u, 4u, 5u, 255u})
    EXPECT_EQ(static_cast<unsigned>(qexUBMUtils::mapUBMControllerOperationState(static_cast<uint8_t>(state))), state);
}

// The route list's index operations leave the list alone past its end.
TEST(UbmFru, RouteListIndexesAreChecked) {
  qsiEnclosureSegmentInfo* segment = new qsiEnclosureSegmentInfo();
  qsiEnclosureSegmentInfo::Descriptor d{{1, 2, 3, 4, 5, 6}, 9};
  segment->addUBMPortRouteInfo(d);
  d.driveBayNumber = 10;
  segment->addUBMPortRouteInfo(d);
  // Index 2 is one past the two entries, the nearest index that must be refused; it must not
  // append.
  segment->setUBMPortRouteInfo(2, d);
  segment->deleteUBMPortRouteInfo(5);
  EXPECT_EQ(segment->getUBMPortRouteInfoListSize(), 2u);
  // Reading past the end gives a descriptor with bay 0, which looks the same as a real bay 0, so
  // callers have to check the size first.
  EXPECT_EQ(segment->getUBMPortRouteInfo(7).driveBayNumber, 0) << "a zeroed descriptor";
  segment->deleteUBMPortRouteInfo(0);
  ASSERT_EQ(segment->getUBMPortRouteInfoListSize(), 1u);
  EXPECT_EQ(segment->getUBMPortRouteInfo(0).driveBayNumber, 10) << "the later one moved up";
  // Nothing above sets these three, so they show the values a new segment starts with.
  EXPECT_EQ(segment->getBoxNumber(), -1);
  EXPECT_EQ(segment->getI2CBusNumber(), 0xFF);
  EXPECT_EQ(static_cast<uint32_t>(segment->getUBMControllerOperationalState()), 0xFFFFFFFFu);
  segment->release();
}

}  // namespace
