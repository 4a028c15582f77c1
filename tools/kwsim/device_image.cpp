/*
 * Creates, seeds and reads the simulated device's configuration image, a buffer of kCfgImageSize
 * bytes whose records sit at catalogue offsets. BuildDefaultImage fills a zeroed image with
 * network, device, user, video and audio records taken from ImageDefaults. ApplySeedJson overlays
 * JSON seeds as named fields, whole records in hex or byte patches, working on a copy so a failed
 * seed changes nothing. ApplySeeds feeds a seed file and seed text to a caller's apply step.
 * LookUpUser reads the user table back for logins, and NearestStandardEx maps picture sizes to
 * values the video record can name.
 */
#include "device_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/field_json.h"
#include "fama/records/net_cfg.h"
#include "fama/records/records.h"
#include "fama/records/standard_ex.h"
#include "fama/records/user_cfg.h"
#include "fama/records/video_cfg.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using rec::RecordId;
using stream::StoreU32;

// The usual PAL and NTSC sizes every simulated device offers.
constexpr uint64_t kCommonSizes = 6370;

using rec::ReadText;
constexpr auto PutText = rec::WriteText;

// The resolution mask bit of a served picture size; none for a size without a value.
uint64_t ServedSize(const VideoFormat& v) {
  // StandardExOfSize answers kStandardExMax when a size has no value, so such a size adds no bit.
  const int value = rec::StandardExOfSize(v.width, v.height);
  return value == rec::kStandardExMax ? 0 : uint64_t(1) << value;
}

// Returns channel chl's copy of the record, limited to the record's size.
std::span<uint8_t> Slot(std::vector<uint8_t>& image, RecordId id, int chl = 0) {
  return std::span<uint8_t>(image).subspan(rec::ImageOffset(id, chl), rec::Info(id).size);
}

// The callers stack the title, time and frame-rate items 24 pixels apart at x 8.
void PutOsd(std::span<uint8_t> rec, std::size_t off, int x, int y) {
  using O = rec::OsdItem;
  rec[off + O::kFontSize] = 16;
  rec[off + O::kLocalOverlay] = 0;  // overlay drawn by the client
  rec[off + O::kShow] = 1;
  rec[off + O::kColor] = 15;  // white
  stream::StoreLE<int16_t>(rec, off + O::kX, static_cast<int16_t>(x));
  stream::StoreLE<int16_t>(rec, off + O::kY, static_cast<int16_t>(y));
}

// A record in the records' JSON form: its named fields are written over the slot, the
// rest of the slot stays. The slot is the record's own "channel" member when it has one,
// else listIndex.
bool SeedRecordFields(std::vector<uint8_t>& image, const rec::RecordInfo& r,
                      const nlohmann::json& item, int listIndex, std::string* error) {
  // The item's list index is the default channel. An integer "channel" overrides it only for
  // per-channel records; for other records "channel" is ignored, so they must sit at index 0.
  int chl = listIndex;
  if (r.perChannel && item.contains("channel")) {
    if (!item["channel"].is_number_integer()) {
      *error = std::string(r.name) + ": \"channel\" must be a number";
      return false;
    }
    chl = item["channel"].get<int>();
  }
  if (chl < 0 || chl >= rec::kMaxChannels || (!r.perChannel && chl != 0)) {
    *error = std::string(r.name) + ": channel out of range";
    return false;
  }
  auto slot = std::span<uint8_t>(image).subspan(rec::ImageOffset(r.id, chl), r.size);
  // rec::FromJson writes only the named fields, so the slot's other bytes keep their earlier
  // values.
  return rec::FromJson(r.id, item, slot, error);
}

bool SeedRecord(std::vector<uint8_t>& image, const rec::RecordInfo& r, const nlohmann::json& item,
                int listIndex, std::string* error) {
  // An object without "hex" is a set of fields. Anything else must be an object with a hex string.
  if (item.is_object() && !item.contains("hex"))
    return SeedRecordFields(image, r, item, listIndex, error);
  if (!item.is_object() || !item["hex"].is_string()) {
    *error = std::string(r.name) + ": expected an object of fields or one with \"hex\"";
    return false;
  }
  // Raw items do not use their list index: without "channel" each one goes to channel 0, and later
  // items overwrite earlier ones.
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
  // The hex must decode to exactly the record's size; shorter or longer data is refused, not
  // padded.
  if (!ParseHex(item["hex"].get<std::string>(), bytes) || bytes.size() != r.size) {
    *error = std::string(r.name) + ": hex must hold exactly " + std::to_string(r.size) + " bytes";
    return false;
  }
  std::copy(bytes.begin(), bytes.end(),
            image.begin() + static_cast<std::ptrdiff_t>(rec::ImageOffset(r.id, chl)));
  return true;
}

}  // namespace

// Tries an exact match first. Otherwise it picks the smallest-area value that covers both
// dimensions, or the largest area when none covers. With only 352x288 and 704x576 defined, 400x300
// gives 704x576, and so does 2000x2000 as the largest. On equal areas the lower value wins.
int NearestStandardEx(int width, int height) {
  const int exact = rec::StandardExOfSize(width, height);
  if (exact != rec::kStandardExMax) return exact;
  int holding = -1, largest = -1;
  int64_t holdingArea = 0, largestArea = 0;
  for (int v = rec::kStandardExMin; v < rec::kStandardExMax; ++v) {
    const std::optional<rec::PictureSize> s = rec::StandardExSize(v);
    if (!s) continue;
    // The area is computed in 64 bits so width times height cannot overflow.
    const int64_t area = int64_t{s->width} * s->height;
    if (s->width >= width && s->height >= height && (holding < 0 || area < holdingArea)) {
      holding = v;
      holdingArea = area;
    }
    if (largest < 0 || area > largestArea) {
      largest = v;
      largestArea = area;
    }
  }
  return holding >= 0 ? holding : largest;
}

int64_t LocalNowSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is the zone's offset east of UTC in seconds, so the sum is local wall-clock seconds.
  // localtime_r and tm_gmtoff are POSIX extensions.
  return static_cast<int64_t>(now) + local.tm_gmtoff;
}

std::vector<uint8_t> BuildDefaultImage(const ImageDefaults& d) {
  std::vector<uint8_t> image(kCfgImageSize, 0);
  // The channel count is clamped, so 0 gives one channel.
  const int channels = std::clamp(d.channels, 1, rec::kMaxChannels);

  using rec::AudioCfg;
  using rec::DevInfo;
  using rec::NetCfg;
  using rec::UserCfg;
  using rec::UserEntry;
  using rec::VideoCfg;
  auto net = Slot(image, RecordId::NetCfg);
  StoreU32(net, NetCfg::kDataPort, d.port);
  StoreU32(net, NetCfg::kRtspPort, 554);
  StoreU32(net, NetCfg::kWebPort, 80);
  PutText(net, NetCfg::kIp, NetCfg::kAddressWidth, "127.0.0.1");
  PutText(net, NetCfg::kMac, NetCfg::kAddressWidth, "00:16:3E:4B:57:01");
  PutText(net, NetCfg::kMask, NetCfg::kAddressWidth, "255.0.0.0");

  auto info = Slot(image, RecordId::DevInfo);
  PutText(info, DevInfo::kModel, DevInfo::kModelWidth, "KWSIM");
  StoreU32(info, DevInfo::kDevType, static_cast<uint32_t>(d.deviceType));
  PutText(info, DevInfo::kSoftwareVersion, DevInfo::kVersionWidth, "V2.360.0000");
  PutText(info, DevInfo::kFileVersion, DevInfo::kVersionWidth, "2012.06.01.1200");
  PutText(info, DevInfo::kName, DevInfo::kNameWidth, "kwsim");
  PutText(info, DevInfo::kDescription, DevInfo::kDescriptionWidth, "simulated device");
  // The codecs and sizes offered: the common ones and those served.
  uint32_t codecs = 1u << static_cast<int>(d.video.codec);
  uint64_t sizes = kCommonSizes | ServedSize(d.video);
  if (d.sub) {
    codecs |= 1u << static_cast<int>(d.sub->video.codec);
    sizes |= ServedSize(d.sub->video);
  }
  StoreU32(info, DevInfo::kCodecMask, codecs);
  stream::StoreU64(info, DevInfo::kResolutionMask, sizes);
  info[DevInfo::kHasSubStream] = d.sub ? 1 : 0;
  StoreU32(info, DevInfo::kChannels, static_cast<uint32_t>(channels));
  info[DevInfo::kAudioChannels] = static_cast<uint8_t>(channels);
  info[DevInfo::kAlarmInputs] = 1;
  info[DevInfo::kAlarmOutputs] = 1;
  info[DevInfo::kLanguage] = 2;

  auto users = Slot(image, RecordId::UserCfg);
  int count = 0;
  for (const SimUser& u : d.users) {
    // Users past kMaxUsers are dropped, and kCount stores how many were written.
    if (count == UserCfg::kMaxUsers) break;
    auto e =
        users.subspan(UserCfg::kEntries + UserCfg::kEntrySize * static_cast<std::size_t>(count),
                      UserCfg::kEntrySize);
    // Rights are clamped: 0 becomes 1 and 7 becomes 3. Group and level get the same value, and
    // LookUpUser reads the level.
    uint32_t right = static_cast<uint32_t>(std::clamp(u.right, 1, 3));
    StoreU32(e, UserEntry::kGroup, right);
    StoreU32(e, UserEntry::kLevel, right);
    PutText(e, UserEntry::kName, UserEntry::kTextWidth, u.name);
    PutText(e, UserEntry::kPassword, UserEntry::kTextWidth, u.password);
    ++count;
  }
  StoreU32(users, UserCfg::kCount, static_cast<uint32_t>(count));

  // Heights divisible by 288 are taken as PAL (1), others as NTSC (0): 576 gives PAL, 480 gives
  // NTSC.
  const bool pal = d.video.height % 288 == 0 || d.video.height % 576 == 0;
  for (int c = 0; c < channels; ++c) {
    auto v = Slot(image, RecordId::VideoCfg, c);
    StoreU32(v, VideoCfg::kTvSystem, pal ? 1 : 0);
    StoreU32(v, VideoCfg::kWidth, static_cast<uint32_t>(d.video.width));
    StoreU32(v, VideoCfg::kHeight, static_cast<uint32_t>(d.video.height));
    StoreU32(v, VideoCfg::kCodec, static_cast<uint32_t>(d.video.codec));
    std::fill_n(v.begin() + VideoCfg::kColors, 4, uint8_t{128});
    StoreU32(v, VideoCfg::kFrameRate, static_cast<uint32_t>(d.video.fps));
    StoreU32(v, VideoCfg::kIFrameInterval, static_cast<uint32_t>(d.video.gop));
    StoreU32(v, VideoCfg::kBitRate, 512 * 1024);
    PutText(v, VideoCfg::kTitle, VideoCfg::kTitleWidth, "CH" + std::to_string(c + 1));
    PutOsd(v, VideoCfg::kTitleOsd, 8, 8);
    PutOsd(v, VideoCfg::kTimeOsd, 8, 32);
    PutOsd(v, VideoCfg::kFrameRateOsd, 8, 56);
    if (d.sub) {
      const VideoFormat& sub = d.sub->video;
      v[VideoCfg::kSubCodec] = static_cast<uint8_t>(sub.codec);
      // The sub resolution byte can name only standard sizes, so another size maps to the nearest
      // one that holds it.
      v[VideoCfg::kSubResolution] = static_cast<uint8_t>(NearestStandardEx(sub.width, sub.height));
      v[VideoCfg::kSubFrameRate] = static_cast<uint8_t>(std::clamp(sub.fps, 0, 255));
      v[VideoCfg::kSubRateControl] = 0;  // constant bit rate
      // Converts kilobits of 1024 bits to bits: 256 is stored as 262144.
      StoreU32(v, VideoCfg::kSubBitRate, static_cast<uint32_t>(d.sub->bitRateKbps) * 1024);
    } else {
      // Without a sub-stream the sub codec copies the main codec, and the other sub fields stay
      // zero.
      v[VideoCfg::kSubCodec] = static_cast<uint8_t>(d.video.codec);
    }

    auto a = Slot(image, RecordId::AudioCfg, c);
    StoreU32(a, AudioCfg::kActive, 1);
    StoreU32(a, AudioCfg::kCodec, 1);  // PCM
    StoreU32(a, AudioCfg::kChannels, static_cast<uint32_t>(d.audio.channels));
    StoreU32(a, AudioCfg::kSampleRate, static_cast<uint32_t>(d.audio.sampleRate));
    // Byte rate and block align come from AudioFormat, so they agree with the sound that is
    // served.
    StoreU32(a, AudioCfg::kAvgBytesPerSec, static_cast<uint32_t>(d.audio.BytesPerSecond()));
    StoreU32(a, AudioCfg::kBlockAlign, static_cast<uint32_t>(d.audio.BlockAlign()));
    StoreU32(a, AudioCfg::kBitsPerSample, static_cast<uint32_t>(d.audio.bitsPerSample));

    // Every per-channel record names its channel where the client looks for it.
    for (RecordId id : {RecordId::VideoCfg, RecordId::AudioCfg, RecordId::MDCfg,
                        RecordId::HideAreaCfg, RecordId::RecCfg})
      rec::PrepareForSet(id, Slot(image, id, c), c);
  }
  return image;
}

bool ApplySeedJson(std::vector<uint8_t>& image, const std::string& text, std::string* error) {
  std::string scratch;
  // A null error pointer is redirected to a local string, so every failure path can write *error.
  if (!error) error = &scratch;
  if (image.size() != kCfgImageSize) {
    *error = "image has the wrong size";
    return false;
  }
  // With exceptions turned off, bad JSON gives a discarded value instead of a throw.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "seed is not a JSON object";
    return false;
  }
  // All changes go to a copy, and image is replaced only when every key succeeded.
  std::vector<uint8_t> work = image;
  // nlohmann::json objects iterate in sorted key order, so "patches" runs after any record name
  // that begins with a capital letter.
  for (const auto& [key, value] : doc.items()) {
    if (key == "patches") {
      if (!value.is_array()) {
        *error = "patches: expected a list";
        return false;
      }
      for (const auto& p : value) {
        const std::optional<HexEntry> entry = ParseHexEntry(p, "offset");
        if (!entry) {
          *error = "patches: each entry needs \"offset\" and \"hex\"";
          return false;
        }
        const std::vector<uint8_t>& bytes = entry->bytes;
        const uint64_t off = entry->number;
        // Checks the bounds without overflow: offset 44520 with 8 bytes fits the 44528-byte image,
        // but 9 bytes do not.
        if (off > kCfgImageSize || bytes.size() > kCfgImageSize - off) {
          *error = "patches: bytes beyond the image";
          return false;
        }
        std::copy(bytes.begin(), bytes.end(), work.begin() + static_cast<std::ptrdiff_t>(off));
      }
      continue;
    }
    // Clang before 16 does not capture structured bindings in a lambda.
    const std::string& name = key;
    auto r = std::find_if(rec::kRecords.begin(), rec::kRecords.end(),
                          [&](const rec::RecordInfo& i) { return i.name == name; });
    // Records marked kNotCached have no place in the image and are refused like unknown names.
    if (r == rec::kRecords.end() || r->imageOffset == rec::kNotCached) {
      *error = "unknown record \"" + key + "\"";
      return false;
    }
    // A list seeds its items in order and stops at the first failing item, and the copy is then
    // dropped.
    if (value.is_array()) {
      int index = 0;
      for (const auto& item : value)
        if (!SeedRecord(work, *r, item, index++, error)) return false;
    } else if (!SeedRecord(work, *r, value, 0, error)) {
      return false;
    }
  }
  image = std::move(work);
  return true;
}

// An empty name never matches. The stored count is capped at kMaxUsers, so a seeded count cannot
// read past the table. The first entry whose name and password both match wins, with its level
// clamped to 1..3.
std::optional<int> LookUpUser(std::span<const uint8_t> image, std::string_view name,
                              std::string_view password) {
  using rec::UserCfg;
  using rec::UserEntry;
  if (image.size() != kCfgImageSize || name.empty()) return std::nullopt;
  auto users = image.subspan(rec::ImageOffset(RecordId::UserCfg), UserCfg::kSize);
  const uint32_t count = std::min<uint32_t>(stream::LoadU32(users, UserCfg::kCount),
                                            static_cast<uint32_t>(UserCfg::kMaxUsers));
  for (uint32_t i = 0; i < count; ++i) {
    auto e = users.subspan(UserCfg::kEntries + UserCfg::kEntrySize * i, UserCfg::kEntrySize);
    if (ReadText(e, UserEntry::kName, UserEntry::kTextWidth) == name &&
        ReadText(e, UserEntry::kPassword, UserEntry::kTextWidth) == password)
      return std::clamp(static_cast<int>(stream::LoadU32(e, UserEntry::kLevel)), 1, 3);
  }
  return std::nullopt;
}

bool ParseHex(const std::string& hex, std::vector<uint8_t>& out) {
  // White space is dropped first, so "0a 1B" and "0a1b" both give bytes 0x0a, 0x1b. An odd digit
  // count fails.
  std::string digits;
  for (char c : hex)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2) return false;
  // out is cleared here, so after an invalid digit it holds the bytes decoded before that pair.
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

std::optional<HexEntry> ParseHexEntry(const nlohmann::json& entry, const char* key) {
  HexEntry e;
  // is_number_unsigned rejects negative and fractional numbers.
  if (!entry.is_object() || !entry.contains(key) || !entry[key].is_number_unsigned() ||
      !entry.contains("hex") || !entry["hex"].is_string() ||
      !ParseHex(entry["hex"].get<std::string>(), e.bytes))
    return std::nullopt;
  e.number = entry[key].get<uint64_t>();
  return e;
}

// The file is applied first and then the text, so the text can override what the file set. A file
// that cannot be read is reported without calling apply, and the file's messages carry its path.
bool ApplySeeds(const std::string& path, const std::string& text,
                const std::function<bool(const std::string& json, std::string* error)>& apply,
                std::string* error) {
  std::string why;
  if (!path.empty()) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    if (!f || !apply(ss.str(), &why)) {
      *error = "seed " + path + ": " + (f ? why : "cannot read the file");
      return false;
    }
  }
  if (!text.empty() && !apply(text, &why)) {
    *error = "seed: " + why;
    return false;
  }
  return true;
}

}  // namespace kw::sim
