#include "device_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "fama/records/catalogue.h"
#include "record_fields.h"
#include "wire_units.h"

namespace kw::sim {
namespace {

using rec::RecordId;

// Picture sizes by resolution code, to announce the served size in the device's mask.
struct SizeCode {
  int code, width, height;
};
constexpr SizeCode kSizes[] = {
    {1, 720, 576},    {2, 720, 288},    {3, 704, 576},    {4, 704, 288},    {5, 352, 288},
    {6, 176, 144},    {7, 720, 480},    {8, 720, 240},    {9, 704, 480},    {10, 704, 240},
    {11, 352, 240},   {12, 176, 120},   {13, 160, 120},   {14, 320, 240},   {15, 640, 480},
    {16, 800, 600},   {17, 1024, 768},  {18, 1280, 800},  {19, 1280, 854},  {20, 1280, 960},
    {21, 1280, 1024}, {22, 1360, 768},  {23, 1400, 1050}, {24, 1600, 1200}, {25, 1680, 1050},
    {26, 1920, 1200}, {27, 2048, 1536}, {28, 2560, 1600}, {29, 2560, 2048}, {30, 3400, 2400},
};
// The usual PAL and NTSC sizes every simulated device offers.
constexpr uint64_t kCommonSizes = 6370;

void PutText(std::span<uint8_t> rec, std::size_t off, std::size_t width, std::string_view text) {
  std::fill_n(rec.begin() + static_cast<std::ptrdiff_t>(off), width, 0);
  std::copy_n(text.begin(), std::min(width, text.size()),
              rec.begin() + static_cast<std::ptrdiff_t>(off));
}

std::string_view GetText(std::span<const uint8_t> rec, std::size_t off, std::size_t width) {
  const char* p = reinterpret_cast<const char*>(rec.data() + off);
  return std::string_view(p, strnlen(p, width));
}

std::span<uint8_t> Slot(std::vector<uint8_t>& image, RecordId id, int chl = 0) {
  return std::span<uint8_t>(image).subspan(rec::ImageOffset(id, chl), rec::Info(id).size);
}

void PutOsd(std::span<uint8_t> rec, std::size_t off, int x, int y) {
  rec[off] = 16;      // font size
  rec[off + 1] = 0;   // overlay drawn by the client
  rec[off + 2] = 1;   // shown
  rec[off + 3] = 15;  // white
  rec[off + 4] = static_cast<uint8_t>(x);
  rec[off + 5] = static_cast<uint8_t>(x >> 8);
  rec[off + 6] = static_cast<uint8_t>(y);
  rec[off + 7] = static_cast<uint8_t>(y >> 8);
}

bool ParseHex(const std::string& hex, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : hex)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = digits[i + k];
      int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
              : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                          : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

bool SeedRecord(std::vector<uint8_t>& image, const rec::RecordInfo& r, const nlohmann::json& item,
                std::string* error) {
  if (!item.is_object() || !item.contains("hex") || !item["hex"].is_string()) {
    *error = std::string(r.name) + ": expected an object with \"hex\"";
    return false;
  }
  int chl = 0;
  if (item.contains("channel")) {
    if (!r.perChannel || !item["channel"].is_number_integer()) {
      *error = std::string(r.name) + ": \"channel\" only for per-channel records, as a number";
      return false;
    }
    chl = item["channel"].get<int>();
    if (chl < 0 || chl >= rec::kMaxChannels) {
      *error = std::string(r.name) + ": channel out of range";
      return false;
    }
  }
  std::vector<uint8_t> bytes;
  if (!ParseHex(item["hex"].get<std::string>(), bytes) || bytes.size() != r.size) {
    *error = std::string(r.name) + ": hex must hold exactly " + std::to_string(r.size) + " bytes";
    return false;
  }
  std::copy(bytes.begin(), bytes.end(),
            image.begin() + static_cast<std::ptrdiff_t>(rec::ImageOffset(r.id, chl)));
  return true;
}

}  // namespace

int64_t LocalNowSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<int64_t>(now) + local.tm_gmtoff;
}

std::vector<uint8_t> BuildDefaultImage(const ImageDefaults& d) {
  std::vector<uint8_t> image(kCfgImageSize, 0);
  const int channels = std::clamp(d.channels, 1, rec::kMaxChannels);

  auto net = Slot(image, RecordId::NetCfg);
  PutLe32(net, NetCfgFields::kDataPort, d.port);
  PutLe32(net, NetCfgFields::kRtspPort, 554);
  PutLe32(net, NetCfgFields::kWebPort, 80);
  PutText(net, NetCfgFields::kIp, NetCfgFields::kIpLen, "127.0.0.1");
  PutText(net, NetCfgFields::kMac, NetCfgFields::kMacLen, "00:16:3E:4B:57:01");
  PutText(net, NetCfgFields::kMask, NetCfgFields::kMaskLen, "255.0.0.0");

  auto info = Slot(image, RecordId::DevInfo);
  PutText(info, DevInfoFields::kModel, DevInfoFields::kModelLen, "KWSIM");
  PutLe32(info, DevInfoFields::kDevType, static_cast<uint32_t>(d.deviceType));
  PutText(info, DevInfoFields::kSoftVersion, DevInfoFields::kSoftVersionLen, "V2.360.0000");
  PutText(info, DevInfoFields::kFileVersion, DevInfoFields::kFileVersionLen, "2012.06.01.1200");
  PutText(info, DevInfoFields::kName, DevInfoFields::kNameLen, "kwsim");
  PutText(info, DevInfoFields::kDescription, DevInfoFields::kDescriptionLen, "simulated device");
  PutLe32(info, DevInfoFields::kCodecMask, 1u << static_cast<int>(d.video.codec));
  uint64_t sizes = kCommonSizes;
  for (const SizeCode& s : kSizes)
    if (s.width == d.video.width && s.height == d.video.height) sizes |= uint64_t(1) << s.code;
  PutLe64(info, DevInfoFields::kResolutionMask, sizes);
  PutLe32(info, DevInfoFields::kChannels, static_cast<uint32_t>(channels));
  info[DevInfoFields::kAudioChannels] = static_cast<uint8_t>(channels);
  info[DevInfoFields::kAlarmInputs] = 1;
  info[DevInfoFields::kAlarmOutputs] = 1;
  info[DevInfoFields::kLanguage] = 2;

  auto users = Slot(image, RecordId::UserCfg);
  int count = 0;
  for (const SimUser& u : d.users) {
    if (count == UserCfgFields::kMaxUsers) break;
    auto e = users.subspan(UserCfgFields::kFirstEntry + UserCfgFields::kEntrySize * count,
                           UserCfgFields::kEntrySize);
    uint32_t right = static_cast<uint32_t>(std::clamp(u.right, 1, 3));
    PutLe32(e, UserCfgFields::kGroup, right);
    PutLe32(e, UserCfgFields::kLevel, right);
    PutText(e, UserCfgFields::kName, UserCfgFields::kNameLen, u.name);
    PutText(e, UserCfgFields::kPassword, UserCfgFields::kPasswordLen, u.password);
    ++count;
  }
  PutLe32(users, UserCfgFields::kCount, static_cast<uint32_t>(count));

  const bool pal = d.video.height % 288 == 0 || d.video.height % 576 == 0;
  for (int c = 0; c < channels; ++c) {
    const auto chl = static_cast<uint32_t>(c);
    auto v = Slot(image, RecordId::VideoCfg, c);
    PutLe32(v, VideoCfgFields::kChannel, chl);
    PutLe32(v, VideoCfgFields::kPal, pal ? 1 : 0);
    PutLe32(v, VideoCfgFields::kWidth, static_cast<uint32_t>(d.video.width));
    PutLe32(v, VideoCfgFields::kHeight, static_cast<uint32_t>(d.video.height));
    PutLe32(v, VideoCfgFields::kCodec, static_cast<uint32_t>(d.video.codec));
    std::fill_n(v.begin() + VideoCfgFields::kColours, 4, uint8_t{128});
    PutLe32(v, VideoCfgFields::kFps, static_cast<uint32_t>(d.video.fps));
    PutLe32(v, VideoCfgFields::kKeyInterval, static_cast<uint32_t>(d.video.gop));
    PutLe32(v, VideoCfgFields::kBitRate, 512 * 1024);
    PutText(v, VideoCfgFields::kTitle, VideoCfgFields::kTitleLen, "CH" + std::to_string(c + 1));
    PutOsd(v, VideoCfgFields::kOsdTitle, 8, 8);
    PutOsd(v, VideoCfgFields::kOsdTime, 8, 32);
    PutOsd(v, VideoCfgFields::kOsdRate, 8, 56);
    v[VideoCfgFields::kSubCodec] = static_cast<uint8_t>(d.video.codec);

    auto a = Slot(image, RecordId::AudioCfg, c);
    PutLe32(a, AudioCfgFields::kChannel, chl);
    PutLe32(a, AudioCfgFields::kActive, 1);
    PutLe32(a, AudioCfgFields::kCodec, 1);
    PutLe32(a, AudioCfgFields::kChannels, static_cast<uint32_t>(d.audio.channels));
    PutLe32(a, AudioCfgFields::kSampleRate, static_cast<uint32_t>(d.audio.sampleRate));
    PutLe32(a, AudioCfgFields::kBytesPerSecond, static_cast<uint32_t>(d.audio.BytesPerSecond()));
    PutLe32(a, AudioCfgFields::kBlockAlign, static_cast<uint32_t>(d.audio.BlockAlign()));
    PutLe32(a, AudioCfgFields::kBitsPerSample, static_cast<uint32_t>(d.audio.bitsPerSample));

    PutLe32(Slot(image, RecordId::MDCfg, c), 0, chl);
    PutLe32(Slot(image, RecordId::HideAreaCfg, c), 0, chl);
    PutLe32(Slot(image, RecordId::RecCfg, c), 0, chl);
  }
  return image;
}

bool ApplySeedJson(std::vector<uint8_t>& image, const std::string& text, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (image.size() != kCfgImageSize) {
    *error = "image has the wrong size";
    return false;
  }
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "seed is not a JSON object";
    return false;
  }
  std::vector<uint8_t> work = image;
  for (const auto& [key, value] : doc.items()) {
    if (key == "patches") {
      if (!value.is_array()) {
        *error = "patches: expected a list";
        return false;
      }
      for (const auto& p : value) {
        std::vector<uint8_t> bytes;
        if (!p.is_object() || !p.contains("offset") || !p["offset"].is_number_unsigned() ||
            !p.contains("hex") || !p["hex"].is_string() ||
            !ParseHex(p["hex"].get<std::string>(), bytes)) {
          *error = "patches: each entry needs \"offset\" and \"hex\"";
          return false;
        }
        auto off = p["offset"].get<uint64_t>();
        if (off > kCfgImageSize || bytes.size() > kCfgImageSize - off) {
          *error = "patches: bytes beyond the image";
          return false;
        }
        std::copy(bytes.begin(), bytes.end(), work.begin() + static_cast<std::ptrdiff_t>(off));
      }
      continue;
    }
    auto r = std::find_if(rec::kRecords.begin(), rec::kRecords.end(),
                          [&](const rec::RecordInfo& i) { return i.name == key; });
    if (r == rec::kRecords.end() || r->imageOffset == rec::kNotCached) {
      *error = "unknown record \"" + key + "\"";
      return false;
    }
    if (value.is_array()) {
      for (const auto& item : value)
        if (!SeedRecord(work, *r, item, error)) return false;
    } else if (!SeedRecord(work, *r, value, error)) {
      return false;
    }
  }
  image = std::move(work);
  return true;
}

std::optional<int> LookUpUser(std::span<const uint8_t> image, std::string_view name,
                              std::string_view password) {
  if (image.size() != kCfgImageSize || name.empty()) return std::nullopt;
  auto users = image.subspan(rec::ImageOffset(RecordId::UserCfg), UserCfgFields::kSize);
  uint32_t count =
      std::min<uint32_t>(GetLe32(users, UserCfgFields::kCount), UserCfgFields::kMaxUsers);
  for (uint32_t i = 0; i < count; ++i) {
    auto e = users.subspan(UserCfgFields::kFirstEntry + UserCfgFields::kEntrySize * i,
                           UserCfgFields::kEntrySize);
    if (GetText(e, UserCfgFields::kName, UserCfgFields::kNameLen) == name &&
        GetText(e, UserCfgFields::kPassword, UserCfgFields::kPasswordLen) == password)
      return std::clamp(static_cast<int>(GetLe32(e, UserCfgFields::kLevel)), 1, 3);
  }
  return std::nullopt;
}

}  // namespace kw::sim
