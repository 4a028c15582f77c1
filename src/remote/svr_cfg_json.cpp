/*
 * Converts a TSvrCfg to a JSON object and back. Binary fields become lowercase hex strings, text
 * fields become strings cut at their first NUL, and each list becomes an array with its count
 * alongside. Reading goes the other way through Build, which throws on a malformed field or a
 * failed allocation. SvrCfgFromJson catches the throw, frees the part-built record and returns the
 * message.
 */
#include "remote/svr_cfg_json.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>

#include "remote/svr_cfg.h"

namespace kw::remote {
namespace {

using L = SvrCfgLayout;
using nlohmann::json;

std::string Hex(const void* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* b = static_cast<const uint8_t*>(p);
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The high nibble comes first, so byte 0x3c gives "3c".
    out += kDigits[b[i] >> 4];
    out += kDigits[b[i] & 15];
  }
  return out;
}

// A text field up to its first NUL.
std::string Text(const char* p, std::size_t width) {
  const void* nul = std::memchr(p, 0, width);
  // When the field holds no NUL, all width bytes are taken.
  return std::string(p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : width);
}

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits into the start of dst; throws with the reason when they do not fit.
void FromHex(const json& j, void* dst, std::size_t width, const char* what) {
  if (!j.is_string()) throw std::runtime_error(std::string(what) + " must be a hex string");
  const std::string& s = j.get_ref<const std::string&>();
  // Odd lengths and over-long strings are rejected; for a 12-byte field the limit is 24 digits. A
  // shorter string fills only the front of dst and leaves the rest as calloc zeroed it.
  if (s.size() % 2 || s.size() / 2 > width)
    throw std::runtime_error(std::string(what) + " must be at most " + std::to_string(width) +
                             " bytes of hex digits");
  auto* b = static_cast<uint8_t*>(dst);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = Digit(s[i]), lo = Digit(s[i + 1]);
    if (hi < 0 || lo < 0) throw std::runtime_error(std::string(what) + " holds a non-hex digit");
    b[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
  }
}

void FromText(const json& j, char* dst, std::size_t width, const char* what) {
  if (!j.is_string()) throw std::runtime_error(std::string(what) + " must be a string");
  const std::string& s = j.get_ref<const std::string&>();
  if (s.size() > width)
    throw std::runtime_error(std::string(what) + " must be at most " + std::to_string(width) +
                             " bytes");
  // No NUL is written, so a 20-character text fills the field with no terminator, and Text reads
  // all 20 back.
  std::memcpy(dst, s.data(), s.size());
}

const json& List(const json& j, const char* name) {
  // A missing list reads as an empty array. It is static so the returned reference stays valid.
  static const json kEmpty = json::array();
  if (!j.contains(name)) return kEmpty;
  const json& l = j.at(name);
  if (!l.is_array()) throw std::runtime_error(std::string(name) + " must be an array");
  return l;
}

template <class T>
T* Alloc(std::size_t n) {
  if (!n) return nullptr;
  T* p = static_cast<T*>(std::calloc(n, sizeof(T)));
  // This throws instead of returning null, so Build never writes through a null array.
  // SvrCfgFromJson catches the throw.
  if (!p) throw std::bad_alloc();
  return p;
}

void Build(const json& j, TSvrCfg& out) {
  if (!j.is_object()) throw std::runtime_error("the configuration must be a JSON object");
  const json& a = List(j, "first");
  out.ListA = Alloc<TSvrCfgEntryA>(a.size());
  for (const json& e : a) {
    // The count grows as each entry is taken, before the entry's checks, so after a throw
    // FreeSvrCfg still releases every entry and block made so far.
    TSvrCfgEntryA& d = out.ListA[out.CountA++];
    if (!e.is_object()) throw std::runtime_error("a first-list entry must be an object");
    if (e.contains("data")) FromHex(e.at("data"), d.Data, L::kEntryAData, "first[].data");
    if (e.contains("block") && !e.at("block").is_null()) {
      // The block is attached before its hex is checked, so a bad hex string still leaves it where
      // FreeSvrCfg will free it.
      d.Block = Alloc<unsigned char>(L::kBlock);
      FromHex(e.at("block"), d.Block, L::kBlock, "first[].block");
    }
  }
  const json& b = List(j, "second");
  out.ListB = Alloc<TSvrCfgEntryB>(b.size());
  for (const json& e : b) {
    TSvrCfgEntryB& d = out.ListB[out.CountB++];
    if (!e.is_object()) throw std::runtime_error("a second-list entry must be an object");
    if (e.contains("data")) FromHex(e.at("data"), d.Data, L::kEntryB, "second[].data");
  }
  const json& c = List(j, "third");
  out.ListC = Alloc<TSvrCfgEntryC>(c.size());
  for (const json& e : c) {
    TSvrCfgEntryC& d = out.ListC[out.CountC++];
    if (!e.is_object()) throw std::runtime_error("a third-list entry must be an object");
    if (e.contains("text1")) FromText(e.at("text1"), d.Text1, L::kText, "third[].text1");
    if (e.contains("text2")) FromText(e.at("text2"), d.Text2, L::kText, "third[].text2");
    if (e.contains("value")) {
      // is_number_unsigned rejects negative and floating-point numbers, and the bound below
      // rejects values wider than 32 bits.
      if (!e.at("value").is_number_unsigned())
        throw std::runtime_error("third[].value must be a number from 0 to 4294967295");
      const uint64_t v = e.at("value").get<uint64_t>();
      if (v > UINT32_MAX)
        throw std::runtime_error("third[].value must be a number from 0 to 4294967295");
      d.Value = static_cast<unsigned int>(v);
    }
    const json& items = List(e, "items");
    // As with the lists, Count grows one item at a time, so items made before a throw are freed.
    d.Items = Alloc<TSvrCfgSubEntry>(items.size());
    for (const json& item : items)
      FromHex(item, d.Items[d.Count++].Data, L::kSubEntry, "third[].items[]");
  }
}

}  // namespace

json SvrCfgToJson(const TSvrCfg& cfg) {
  json j = json::object();
  json a = json::array(), b = json::array(), c = json::array();
  for (int i = 0; cfg.ListA && i < cfg.CountA; ++i) {
    const TSvrCfgEntryA& e = cfg.ListA[i];
    a.push_back({{"data", Hex(e.Data, L::kEntryAData)},
                 {"block", e.Block ? json(Hex(e.Block, L::kBlock)) : json(nullptr)}});
  }
  for (int i = 0; cfg.ListB && i < cfg.CountB; ++i)
    b.push_back({{"data", Hex(cfg.ListB[i].Data, L::kEntryB)}});
  for (int i = 0; cfg.ListC && i < cfg.CountC; ++i) {
    const TSvrCfgEntryC& e = cfg.ListC[i];
    json items = json::array();
    for (int k = 0; e.Items && k < e.Count; ++k)
      items.push_back(Hex(e.Items[k].Data, L::kSubEntry));
    c.push_back({{"text1", Text(e.Text1, L::kText)},
                 {"text2", Text(e.Text2, L::kText)},
                 {"value", e.Value},
                 {"count", items.size()},
                 {"items", std::move(items)}});
  }
  // Build never reads the _count fields or an entry's count; it takes every count from the length
  // of its array.
  j["first_count"] = a.size();
  j["first"] = std::move(a);
  j["second_count"] = b.size();
  j["second"] = std::move(b);
  j["third_count"] = c.size();
  j["third"] = std::move(c);
  return j;
}

bool SvrCfgFromJson(const json& j, TSvrCfg& out, std::string& error) {
  // Freeing first keeps the old arrays from leaking. On error out is freed again, so it ends empty
  // and error holds the message.
  FreeSvrCfg(out);
  try {
    Build(j, out);
    return true;
  } catch (const std::exception& e) {
    FreeSvrCfg(out);
    error = e.what();
    return false;
  }
}

}  // namespace kw::remote
