// INI files from anywhere, as plain bytes, with a UTF-8 mark or as UTF-16: loading,
// reading every section and key, writing a key, saving and loading again. A file only
// read is written back as it was (UTF-16 when it was well-formed); after a write the
// reloaded file gives the written value and every other value as before.
//
// Input: byte 0 picks the form of the file (0 as given, 1 UTF-16 with FF FE, 2 UTF-8
// with EF BB BF); bytes 1..3 are the lengths of the section, key and value to write,
// which follow; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input_file.h"
#include "fuzz_ops.h"
#include "platform/ini_file.h"
#include "platform/utf16.h"

namespace {

using kw::fuzz::Check;

std::string_view Take(std::span<const uint8_t>& in, size_t n) {
  n = std::min(n, in.size());
  const std::string_view s(reinterpret_cast<const char*>(in.data()), n);
  in = in.subspan(n);
  return s;
}

struct Value {
  std::string section, key, value;
};

std::vector<Value> ReadAll(const kw::IniFile& ini) {
  std::vector<Value> all;
  for (const std::string& s : ini.Sections()) {
    Check(ini.HasSection(s));
    for (const std::string& k : ini.Keys(s)) {
      const std::optional<std::string> v = ini.Get(s, k);
      Check(v.has_value());  // every key listed can be read
      all.push_back({s, k, *v});
    }
  }
  return all;
}

bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t form = data[0] % 3;
  std::span<const uint8_t> in(data + 4, size - 4);
  const std::string_view section = Take(in, data[1] % 32);
  const std::string_view key = Take(in, data[2] % 32);
  const std::string_view value = Take(in, data[3] % 64);

  std::vector<uint8_t> fileBytes;
  if (form == 1) {
    fileBytes = {0xFF, 0xFE};
    const std::vector<uint8_t> body =
        kw::Utf8ToUtf16Le(std::string_view(reinterpret_cast<const char*>(in.data()), in.size()));
    fileBytes.insert(fileBytes.end(), body.begin(), body.end());
  } else {
    if (form == 2) fileBytes = {0xEF, 0xBB, 0xBF};
    fileBytes.insert(fileBytes.end(), in.begin(), in.end());
  }

  kw::fuzz::InputFile file(fileBytes.data(), fileBytes.size());
  if (file.path().empty()) return 0;
  std::optional<kw::IniFile> ini = kw::IniFile::Load(file.path());
  Check(ini.has_value());
  const std::vector<Value> before = ReadAll(*ini);
  // Only read: the same bytes again. UTF-16 text with a lone surrogate or an odd byte
  // comes back with U+FFFD in its place, so only well-formed UTF-16 is compared.
  if (ini->encoding() != kw::IniFile::Encoding::kUtf16Le ||
      kw::Utf8ToUtf16Le(kw::Utf16LeToUtf8(std::span(fileBytes).subspan(2))) ==
          std::vector<uint8_t>(fileBytes.begin() + 2, fileBytes.end()))
    Check(ini->Serialize() == fileBytes);

  if (!ini->Write(section, key, value)) return 0;
  const std::vector<uint8_t> written = ini->Serialize();
  Check(ini->Save(file.path()));
  std::optional<kw::IniFile> again = kw::IniFile::Load(file.path());
  Check(again.has_value());
  Check(again->encoding() == ini->encoding());
  Check(again->Serialize() == written);
  Check(again->Get(section, key) == std::string(Trim(value)));
  for (const Value& v : before) {
    if (SameName(Trim(v.section), Trim(section)) && SameName(v.key, Trim(key))) continue;
    Check(again->Get(v.section, v.key) == v.value);
  }
  return 0;
}
