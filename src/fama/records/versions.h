#pragma once
// Firmware version thresholds and what they switch. Versions are compared as plain
// byte strings: "at least" means the version text sorts at or after the threshold, and
// a proper prefix sorts first ("V2.29" is below "V2.290.0000").
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw::rec {

namespace ver {
// Compared with DevInfo's file (build) version: the login reply carries video and audio
// settings for channels 0..3.
inline constexpr std::string_view kLoginSettings = "2009.05.12.1007";
// The rest are compared with DevInfo's software version.
inline constexpr std::string_view kCustomPtz = "V2.204.0000";
inline constexpr std::string_view kPtzUpload = "V2.204.1656";
inline constexpr std::string_view kImageUploadType11 = "V2.253.0000";
inline constexpr std::string_view kUploadByName = "V2.257.0000";
inline constexpr std::string_view kSensitivity30 = "V2.290.0000";
inline constexpr std::string_view kWifiPage = "V2.320.0000";
inline constexpr std::string_view kSensitivity255 = "V2.358.1723";
}  // namespace ver

constexpr bool VersionAtLeast(std::string_view version, std::string_view threshold) {
  return version.compare(threshold) >= 0;
}

// The software and file versions of a DevInfo record (empty for a short record).
std::string_view SoftwareVersion(std::span<const uint8_t> devInfo);
std::string_view FileVersion(std::span<const uint8_t> devInfo);

bool LoginCarriesSettings(std::string_view fileVersion);
// Type 11 devices below the PTZ upload version get serial bytes built by the library.
bool BuildsPtzLocally(int devType, std::string_view version);
bool OffersPtzUpload(std::string_view version);
bool MayUploadImage(int devType, std::string_view version);
// The WifiCfg page exists above (strictly) its threshold on devices with a wireless
// interface.
bool HasWifiPage(std::string_view version, bool hasWireless);

// Where an uploaded protocol file goes: "/mnt/mtd/" + its name from the by-name version
// on, the one custom protocol file below it; nothing below the custom-PTZ version.
std::optional<std::string> UploadDestination(std::string_view version, std::string_view fileName);

// The PTZ protocol list of RS485Cfg: the device's names when its count is above 0
// (at most the 6 that fit), else "Pelco_P", "Pelco_D" and, from the custom-PTZ version
// on, "Custom".
std::vector<std::string> PtzProtocols(std::span<const uint8_t> rs485, std::string_view version);

// Motion sensitivity: the user's scale and the stored byte (base - s).
struct SensitivityScale {
  int min;
  int max;
  int base;
};
SensitivityScale SensitivityScaleOf(std::string_view version);
// The stored byte of sensitivity s; nothing when s is outside the version's scale.
std::optional<uint8_t> SensitivityToStored(std::string_view version, int s);
// The sensitivity of a stored byte, clamped into the version's scale so that writing it
// back is accepted.
int SensitivityFromStored(std::string_view version, uint8_t stored);

}  // namespace kw::rec
