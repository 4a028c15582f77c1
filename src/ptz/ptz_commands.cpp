#include "ptz/ptz_commands.h"

#include <algorithm>

namespace kw::ptz {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view WithoutPrefix(std::string_view name) {
  constexpr std::string_view kPrefix = "PTZ_";
  if (name.size() > kPrefix.size() && SameText(name.substr(0, kPrefix.size()), kPrefix))
    name.remove_prefix(kPrefix.size());
  return name;
}

}  // namespace

std::optional<int> PtzCommandByName(std::string_view name) {
  const std::string_view wanted = WithoutPrefix(name);
  for (int i = 0; i < kPtzCommandCount; ++i)
    if (SameText(WithoutPrefix(kPtzCommandKeys[i].name), wanted)) return i;
  return std::nullopt;
}

}  // namespace kw::ptz
