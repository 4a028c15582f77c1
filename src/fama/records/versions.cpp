/*
 * Reads version texts from a DevInfo record and turns them into feature switches by byte-wise
 * comparison with the ver thresholds. The PTZ protocol list also reads the RS485Cfg record, and
 * the sensitivity conversions map between the user's scale and the stored byte.
 */
#include "fama/records/versions.h"

#include <algorithm>

#include "fama/records/dev_info.h"
#include "fama/records/field_json.h"
#include "fama/records/rs485_cfg.h"
#include "stream/le_bytes.h"

namespace kw::rec {

std::string_view SoftwareVersion(std::span<const uint8_t> devInfo) {
  // For a short record the result is empty, and an empty text sorts below every threshold, so each
  // VersionAtLeast test on it fails.
  if (devInfo.size() < DevInfo::kSize) return {};
  return ReadText(devInfo, DevInfo::kSoftwareVersion, DevInfo::kVersionWidth);
}

std::string_view FileVersion(std::span<const uint8_t> devInfo) {
  if (devInfo.size() < DevInfo::kSize) return {};
  return ReadText(devInfo, DevInfo::kFileVersion, DevInfo::kVersionWidth);
}

bool LoginCarriesSettings(std::string_view fileVersion) {
  return VersionAtLeast(fileVersion, ver::kLoginSettings);
}

bool BuildsPtzLocally(int devType, std::string_view version) {
  return devType == 11 && !VersionAtLeast(version, ver::kPtzUpload);
}

bool OffersPtzUpload(std::string_view version) {
  return VersionAtLeast(version, ver::kPtzUpload);
}

bool MayUploadImage(int devType, std::string_view version) {
  return devType != 11 || VersionAtLeast(version, ver::kImageUploadType11);
}

bool HasWifiPage(std::string_view version, bool hasWireless) {
  return hasWireless && version.compare(ver::kWifiPage) > 0;
}

std::optional<std::string> UploadDestination(std::string_view version, std::string_view fileName) {
  // The higher threshold is tested first. So "V2.260.0000" gives "/mnt/mtd/" plus the name,
  // "V2.210.0000" gives the custom file, and "V2.100.0000" gives nothing.
  if (VersionAtLeast(version, ver::kUploadByName)) return "/mnt/mtd/" + std::string(fileName);
  if (VersionAtLeast(version, ver::kCustomPtz)) return "/mnt/mtd/ptz_custom.ptz";
  return std::nullopt;
}

std::vector<std::string> PtzProtocols(std::span<const uint8_t> rs485, std::string_view version) {
  std::vector<std::string> out;
  const int count = rs485.size() >= RS485Cfg::kSize
                        ? stream::LoadLE<int32_t>(rs485, RS485Cfg::kProtocolCount)
                        : 0;
  if (count > 0) {
    // The count is capped at the 6 name slots, so a larger count stored by the device never reads
    // past the record.
    const int n = std::min(count, static_cast<int>(RS485Cfg::kMaxProtocolNames));
    for (int j = 0; j < n; ++j)
      out.emplace_back(ReadText(rs485, RS485Cfg::kProtocolNames + RS485Cfg::kProtocolNameWidth * j,
                                RS485Cfg::kProtocolNameWidth));
    return out;
  }
  out = {"Pelco_P", "Pelco_D"};
  if (VersionAtLeast(version, ver::kCustomPtz)) out.emplace_back("Custom");
  return out;
}

SensitivityScale SensitivityScaleOf(std::string_view version) {
  // Thresholds are tested from the lowest up. Below V2.290.0000 the scale is 80..160 with base
  // 160, so s = 100 stores 60.
  if (!VersionAtLeast(version, ver::kSensitivity30)) return {80, 160, 160};
  if (!VersionAtLeast(version, ver::kSensitivity255)) return {0, 30, 32};
  return {0, 255, 255};
}

std::optional<uint8_t> SensitivityToStored(std::string_view version, int s) {
  const SensitivityScale sc = SensitivityScaleOf(version);
  if (s < sc.min || s > sc.max) return std::nullopt;
  return static_cast<uint8_t>(sc.base - s);
}

int SensitivityFromStored(std::string_view version, uint8_t stored) {
  const SensitivityScale sc = SensitivityScaleOf(version);
  // On the 0..30 scale (base 32), a stored 1 gives 31, which is clamped to 30, and a stored 40
  // gives -8, which is clamped to 0.
  return std::clamp(sc.base - static_cast<int>(stored), sc.min, sc.max);
}

}  // namespace kw::rec
