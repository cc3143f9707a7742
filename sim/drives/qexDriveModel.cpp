/*
 * Plays a drive from a JSON model: it finds the first entry that matches a pass-through request
 * and turns it into the reply. A model may name a base, which is searched only when the model
 * itself has no match, so its own entries override inherited ones. IOCTL requests get the caller's
 * buffer back with patches applied; other requests get data, residual count, status and sense
 * built from the entry. Files are read again on each call and nothing is cached, so an edited
 * model takes effect at the next request.
 */
#include "qexDriveModel.h"

#include <json/json.h>

#include <cctype>
#include <cstdio>
#include <fstream>

#include "qexPassThroughWire.h"

namespace qexSim {
namespace {

// Ends the search when bases refer to each other in a circle. The first model is depth 0, so at
// most nine files are read.
constexpr int kMaxBaseDepth = 8;

bool loadJson(const std::string& path, Json::Value& root, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  Json::CharReaderBuilder builder;
  return Json::parseFromStream(builder, in, &root, &error);
}

// A bare file name gives ".", and "/m.json" gives an empty string, which still works because the
// caller adds the slash.
std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Hex bytes of a text; "xx" (any byte) is given as -1.
std::vector<int> hexBytes(const std::string& text) {
  std::vector<int> bytes;
  std::string digits;
  for (char c : text) {
    // Everything except hex digits and x is dropped, so separators are free. A "0x" prefix is not:
    // "0x12" becomes the two bytes 00 and 12. A single digit left at the end is ignored.
    if (std::isxdigit(static_cast<unsigned char>(c)) || c == 'x' || c == 'X') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    std::string pair = digits.substr(i, 2);
    if (pair == "xx" || pair == "XX")
      bytes.push_back(-1);
    else
      bytes.push_back(static_cast<int>(std::strtoul(pair.c_str(), nullptr, 16)));
  }
  return bytes;
}

// Accepts one string or an array of strings joined in order. An "xx" has no meaning in data and
// becomes 0; a missing value gives no bytes.
std::vector<unsigned char> dataBytes(const Json::Value& v) {
  std::string text;
  if (v.isString()) text = v.asString();
  if (v.isArray())
    for (const auto& part : v) text += part.asString() + " ";
  std::vector<unsigned char> out;
  for (int b : hexBytes(text)) out.push_back(static_cast<unsigned char>(b < 0 ? 0 : b));
  return out;
}

// Patches apply in order, so a later one overwrites an earlier one where they overlap. Within a
// patch, "ascii" replaces "hex", and "ata" is appended to whatever is there.
void applyPatches(const Json::Value& patches, std::vector<unsigned char>& data) {
  for (const auto& p : patches) {
    size_t at = p.get("at", 0).asUInt();
    std::vector<unsigned char> bytes;
    if (p.isMember("hex")) bytes = dataBytes(p["hex"]);
    if (p.isMember("ascii")) {
      std::string s = p["ascii"].asString();
      bytes.assign(s.begin(), s.end());
    }
    if (p.isMember("ata")) {
      std::string s = p["ata"].asString();
      // ATA strings hold two characters per word with the bytes swapped, so the text is padded to
      // an even length first: "ABC" is stored as "BA C".
      if (s.size() % 2) s += ' ';
      for (size_t i = 0; i < s.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(s[i + 1]));
        bytes.push_back(static_cast<unsigned char>(s[i]));
      }
    }
    // A patch past the end grows the data, with zeros in any gap.
    if (data.size() < at + bytes.size()) data.resize(at + bytes.size(), 0);
    for (size_t i = 0; i < bytes.size(); i++) data[at + i] = bytes[i];
  }
}

// The pattern is a prefix: "12 01" matches any command starting with those bytes, and "xx" skips
// one. An empty pattern, or one longer than the command, matches nothing.
bool cdbMatches(const std::string& pattern, const qexPtRequest& req) {
  std::vector<int> bytes = hexBytes(pattern);
  if (bytes.empty() || bytes.size() > req.cmd_len) return false;
  for (size_t i = 0; i < bytes.size(); i++)
    if (bytes[i] >= 0 && bytes[i] != req.cdb[i]) return false;
  return true;
}

std::vector<unsigned char> senseData(const Json::Value& s) {
  unsigned key = s.get("key", 5).asUInt() & 0x0F;
  auto asc = static_cast<unsigned char>(s.get("asc", 0).asUInt());
  auto ascq = static_cast<unsigned char>(s.get("ascq", 0).asUInt());
  std::vector<unsigned char> sense;
  if (s.get("format", "fixed").asString() == "descriptor") {
    sense = {0x72, static_cast<unsigned char>(key), asc, ascq, 0, 0, 0, 0};
  } else {
    sense.assign(18, 0);
    sense[0] = 0x70;
    sense[2] = static_cast<unsigned char>(key);
    // The additional length counts the bytes after byte 7: 18 - 8 = 10.
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
  }
  // Cuts or pads the sense without adjusting the length byte inside it, so a model can return
  // truncated sense.
  if (s.isMember("length")) sense.resize(s["length"].asUInt(), 0);
  return sense;
}

void checkCondition(DriveReply& reply, std::vector<unsigned char> sense) {
  reply.status = 0x02;
  // The masked status is the status shifted right by one: 0x02 becomes 0x01.
  reply.maskedStatus = 0x01;
  reply.driverStatus = 0x08;
  reply.info = 0x1;
  reply.sense = std::move(sense);
}

void fillAnswer(const Json::Value& a, const qexPtRequest& req, DriveReply& reply) {
  if (a.isMember("errno")) {
    // A failed call is a negative errno, and the rest of the entry is ignored.
    reply.result = -static_cast<int32_t>(a["errno"].asInt());
    return;
  }
  std::vector<unsigned char> data = dataBytes(a["data"]);
  applyPatches(a["patch"], data);
  if (a.isMember("length")) data.resize(a["length"].asUInt(), 0);
  // No more than the caller's transfer length is returned. The residual is what was not filled: 36
  // bytes for a 512-byte request leave 476.
  if (data.size() > req.dxfer_len) data.resize(req.dxfer_len);
  reply.data = data;
  reply.resid = static_cast<int32_t>(req.dxfer_len - data.size());
  // Sense comes before the explicit fields because checkCondition sets status, driver status and
  // info, which the entry may then override one by one.
  if (a.isMember("sense")) checkCondition(reply, senseData(a["sense"]));
  if (a.isMember("resid")) reply.resid = a["resid"].asInt();
  if (a.isMember("status")) reply.status = static_cast<uint8_t>(a["status"].asUInt());
  if (a.isMember("host_status")) reply.hostStatus = static_cast<uint16_t>(a["host_status"].asUInt());
  if (a.isMember("driver_status"))
    reply.driverStatus = static_cast<uint16_t>(a["driver_status"].asUInt());
  if (a.isMember("info")) reply.info = a["info"].asUInt();
}

// Finds the answer of the model (or its bases) for the request.
bool findAnswer(const std::string& path, const qexPtRequest& req, Json::Value& found, int depth,
                std::string& error) {
  Json::Value model;
  if (!loadJson(path, model, error)) return false;
  const char* list = req.kind == QEX_PT_IOCTL ? "csmi" : "answers";
  // The first match wins, so specific patterns must stand before general ones.
  for (const auto& a : model[list]) {
    bool match = req.kind == QEX_PT_IOCTL
                     ? std::strtoul(a.get("code", "0").asString().c_str(), nullptr, 16) == req.code
                     : cdbMatches(a.get("cdb", "").asString(), req);
    if (match) {
      found = a;
      return true;
    }
  }
  // The base path is relative to the folder of the model that names it.
  if (model.isMember("base") && depth < kMaxBaseDepth)
    return findAnswer(dirOf(path) + "/" + model["base"].asString(), req, found, depth + 1, error);
  // No match is still success; the null value tells the caller so. False means that a file could
  // not be read or parsed.
  found = Json::Value(Json::nullValue);
  return true;
}

}  // namespace

bool answer(const std::string& modelPath, const qexPtRequest& request,
            const std::vector<unsigned char>& buffer, DriveReply& reply, std::string& error) {
  Json::Value a;
  if (!findAnswer(modelPath, request, a, 0, error)) return false;
  if (request.kind == QEX_PT_IOCTL) {
    if (a.isMember("errno")) {
      reply.result = -a["errno"].asInt();
      return true;
    }
    reply.data = buffer;
    std::vector<unsigned char> patched = buffer;
    applyPatches(a["patch"], patched);
    // Patches may have grown the copy, so it is cut back to the size the caller supplied. Without
    // a matching entry the buffer returns unchanged.
    patched.resize(buffer.size());
    reply.data = patched;
    return true;
  }
  if (a.isNull()) {
    // A command the model does not know is refused as a drive would: sense key 5 by default, with
    // code 0x20 for an invalid operation code. The default sense has 18 bytes, so index 12 exists.
    checkCondition(reply, senseData(Json::Value(Json::objectValue)));
    reply.sense[12] = 0x20;
    reply.resid = static_cast<int32_t>(request.dxfer_len);
    return true;
  }
  fillAnswer(a, request, reply);
  return true;
}

int openErrno(const std::string& modelPath) {
  Json::Value model;
  std::string error;
  // An unreadable model gives 0, the same as a model without "open_errno". Bases are not
  // consulted.
  if (!loadJson(modelPath, model, error)) return 0;
  return model.get("open_errno", 0).asInt();
}

std::string modelNode(const std::string& modelPath) {
  Json::Value model;
  std::string error;
  // An empty string means either an unreadable model or one without "node"; the error text is
  // dropped.
  if (!loadJson(modelPath, model, error)) return "";
  return model.get("node", "").asString();
}

}  // namespace qexSim
