#pragma once
// The record catalogue of family A: command codes, sizes and places in the 44528-byte
// configuration image. Per-channel records take 64 consecutive slots in the image.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "play/cfg_image_copy.h"

namespace kw::rec {

enum class RecordId {
  NetCfg,
  WifiCfg,
  DevInfo,
  UserCfg,
  AlmCfg,
  RS485Cfg,
  DiDoCfg,
  VideoCfg,
  AudioCfg,
  MDCfg,
  HideAreaCfg,
  DiskCfg,
  RecCfg,
  FTPCfg,
  SMTPCfg,
  DevState,
};

inline constexpr int kMaxChannels = 64;
inline constexpr std::size_t kNotCached = SIZE_MAX;

struct RecordInfo {
  RecordId id;
  std::string_view name;
  uint32_t getCode;
  uint32_t setCode;  // 0: the record cannot be set
  std::size_t size;
  bool perChannel;
  std::size_t imageOffset;  // kNotCached: not kept in the image
};

inline constexpr std::array<RecordInfo, 16> kRecords = {{
    {RecordId::NetCfg, "NetCfg", 1030, 1031, 372, false, 0},
    {RecordId::WifiCfg, "WifiCfg", 1082, 1083, 200, false, 372},
    {RecordId::DevInfo, "DevInfo", 1028, 1029, 180, false, 572},
    {RecordId::UserCfg, "UserCfg", 1054, 1055, 1048, false, 752},
    {RecordId::AlmCfg, "AlmCfg", 1032, 1033, 268, false, 1800},
    {RecordId::RS485Cfg, "RS485Cfg", 1065, 1066, 280, false, 2068},
    {RecordId::DiDoCfg, "DiDoCfg", 1067, 1068, 528, false, 2348},
    {RecordId::VideoCfg, "VideoCfg", 1036, 1037, 148, true, 2876},
    {RecordId::AudioCfg, "AudioCfg", 1038, 1039, 48, true, 12348},
    {RecordId::MDCfg, "MDCfg", 1040, 1041, 96, true, 15420},
    {RecordId::HideAreaCfg, "HideAreaCfg", 1042, 1043, 72, true, 21564},
    {RecordId::DiskCfg, "DiskCfg", 1084, 1085, 888, false, 26172},
    {RecordId::RecCfg, "RecCfg", 1034, 1035, 260, true, 27060},
    {RecordId::FTPCfg, "FTPCfg", 1069, 1070, 320, false, 43700},
    {RecordId::SMTPCfg, "SMTPCfg", 1072, 1073, 500, false, 44020},
    {RecordId::DevState, "DevState", 1053, 0, 1020, false, kNotCached},
}};

constexpr const RecordInfo& Info(RecordId id) {
  return kRecords[static_cast<std::size_t>(id)];
}

constexpr std::size_t SlotCount(const RecordInfo& r) {
  return r.perChannel ? kMaxChannels : 1;
}

// Every cached record's slots end where the next begins, and SMTPCfg ends 8 bytes
// before the image's end.
constexpr bool ImageLayoutIsContiguous() {
  for (std::size_t i = 0; i < kRecords.size(); ++i)
    if (kRecords[i].id != static_cast<RecordId>(i)) return false;
  for (std::size_t i = 0; i + 2 < kRecords.size(); ++i) {
    const RecordInfo& a = kRecords[i];
    const RecordInfo& b = kRecords[i + 1];
    if (a.imageOffset + a.size * SlotCount(a) != b.imageOffset) return false;
  }
  const RecordInfo& last = Info(RecordId::SMTPCfg);
  return last.imageOffset + last.size == kCfgImageSize - 8;
}
static_assert(ImageLayoutIsContiguous());

// Offset of a record (channel chl for per-channel records) in the image.
constexpr std::size_t ImageOffset(RecordId id, int chl = 0) {
  const RecordInfo& r = Info(id);
  return r.imageOffset + (r.perChannel ? r.size * static_cast<std::size_t>(chl) : 0);
}

// RS485Cfg: one 4-byte PTZ entry per channel at offset 20 + 4 * channel (address,
// protocol index, speed, reserved) for channels 0..31; the protocol count follows at 148.
struct Rs485PtzEntry {
  static constexpr std::size_t kTable = 20;
  static constexpr std::size_t kEntrySize = 4;
  static constexpr std::size_t kAddress = 0;
  static constexpr std::size_t kProtocol = 1;
  static constexpr std::size_t kSpeed = 2;
  static constexpr int kEntries = 32;
};
static_assert(Rs485PtzEntry::kTable + Rs485PtzEntry::kEntrySize * Rs485PtzEntry::kEntries == 148);

// DevState: the connection count (int32) at 48; connection entries of 12 bytes from
// 62, whose byte 0 is 1 for a user connection.
struct DevStateConnections {
  static constexpr std::size_t kCount = 48;
  static constexpr std::size_t kFirstEntry = 62;
  static constexpr std::size_t kEntrySize = 12;
  // Entries whose state byte lies inside the record.
  static constexpr std::size_t kMaxEntries = (1020 - kFirstEntry - 1) / kEntrySize + 1;
};

}  // namespace kw::rec
