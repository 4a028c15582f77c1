#include "ptz/ptz_builder.h"

#include <cstdio>

#include "platform/ini_file.h"
#include "ptz/ptz_language.h"
#include "ptz/ptz_stored.h"

namespace kw::ptz {
namespace {

TPTZPkt ReadDefinition(const IniFile& ini) {
  TPTZPkt pkt;
  pkt.name = ini.Read("PTZNAME", "ptzname");
  for (std::size_t n = 1; n <= pkt.address.size(); ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "Address%02zu", n);
    pkt.address[n - 1] = ini.Read("Address", key, "0");
  }
  for (int c = 0; c < kPtzCommandCount; ++c) {
    const PtzCommandKey& k = kPtzCommandKeys[c];
    pkt.commands[c] = ini.Read("CmdCode", k.name);
    // A command's own key, where it has one, replaces what its name gave.
    if (!k.section.empty()) pkt.commands[c] = ini.Read(k.section, k.key);
  }
  return pkt;
}

}  // namespace

TPTZ::TPTZ() {
  for (const StoredProtocol& p : StoredProtocols()) names_.emplace_back(p.name);
}

bool TPTZ::SelectProtocol(int index) {
  const auto stored = StoredProtocols();
  if (index < 0 || static_cast<std::size_t>(index) >= stored.size()) return false;
  const std::string_view text = stored[index].ini;
  LoadFromMemory({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return true;
}

bool TPTZ::LoadFromFile(const std::string& path) {
  const std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) return false;
  pkt_ = ReadDefinition(*ini);
  return true;
}

void TPTZ::LoadFromMemory(std::span<const uint8_t> ini) {
  pkt_ = ReadDefinition(IniFile::Parse(ini));
}

std::optional<PtzMessage> TPTZ::Build(int command, int address, int speed, int preset) const {
  if (command < 0 || command >= kPtzCommandCount || address < 0 || address > kMaxAddress ||
      speed < 0 || speed > kMaxSpeed || preset < 0 || preset > kMaxPreset)
    return std::nullopt;
  const std::string& text = pkt_.commands[command];
  if (text.empty()) return std::nullopt;
  const std::string& addressText = address == 0 ? pkt_.name : pkt_.address[address - 1];
  return BuildPtzMessage(text, addressText,
                         PtzValues{static_cast<uint8_t>(speed), static_cast<uint8_t>(preset)},
                         kMaxBytes);
}

}  // namespace kw::ptz
