/*
 * Binds each catalogue record id to its field table through kLayouts, which is indexed by the id's
 * numeric value. The id-based operations are built on that binding: JSON conversion delegates to
 * LayoutToJson and LayoutFromJson, name lookup scans kRecords, and PrepareForSet and RecordChannel
 * write or read the channel word at ChannelOffset. A compile-time check keeps kLayouts and
 * kRecords agreeing on size and name, so LayoutOf can index without searching.
 */
#include "fama/records/records.h"

#include <array>

#include "fama/records/alm_cfg.h"
#include "fama/records/audio_cfg.h"
#include "fama/records/dev_info.h"
#include "fama/records/dev_state.h"
#include "fama/records/dido_cfg.h"
#include "fama/records/disk_cfg.h"
#include "fama/records/field_json.h"
#include "fama/records/ftp_cfg.h"
#include "fama/records/hide_area_cfg.h"
#include "fama/records/md_cfg.h"
#include "fama/records/net_cfg.h"
#include "fama/records/rec_cfg.h"
#include "fama/records/rs485_cfg.h"
#include "fama/records/smtp_cfg.h"
#include "fama/records/user_cfg.h"
#include "fama/records/video_cfg.h"
#include "fama/records/wifi_cfg.h"
#include "stream/le_bytes.h"

namespace kw::rec {
namespace {

// In the order of RecordId.
constexpr std::array<const Layout*, kRecords.size()> kLayouts = {
    &kNetCfgLayout,   &kWifiCfgLayout,  &kDevInfoLayout,     &kUserCfgLayout,
    &kAlmCfgLayout,   &kRS485CfgLayout, &kDiDoCfgLayout,     &kVideoCfgLayout,
    &kAudioCfgLayout, &kMDCfgLayout,    &kHideAreaCfgLayout, &kDiskCfgLayout,
    &kRecCfgLayout,   &kFTPCfgLayout,   &kSMTPCfgLayout,     &kDevStateLayout,
};

// Walks both arrays in step. A layout placed in the wrong slot differs from its catalogue entry in
// name or size, which fails the static_assert below and stops the build.
constexpr bool LayoutsMatchCatalogue() {
  for (std::size_t i = 0; i < kRecords.size(); ++i)
    if (kLayouts[i]->size != kRecords[i].size || kLayouts[i]->name != kRecords[i].name)
      return false;
  return true;
}
static_assert(LayoutsMatchCatalogue());

}  // namespace

const Layout& LayoutOf(RecordId id) {
  return *kLayouts[static_cast<std::size_t>(id)];
}

std::optional<RecordId> RecordByName(std::string_view name) {
  for (const RecordInfo& r : kRecords)
    if (r.name == name) return r.id;
  return std::nullopt;
}

nlohmann::json ToJson(RecordId id, std::span<const uint8_t> record) {
  return LayoutToJson(LayoutOf(id), record);
}

// On failure the reason is prefixed with the catalogue name, giving for example "VideoCfg: "
// followed by LayoutFromJson's reason. A null error pointer just drops it.
bool FromJson(RecordId id, const nlohmann::json& j, std::span<uint8_t> record, std::string* error) {
  std::string why;
  if (LayoutFromJson(LayoutOf(id), j, record, why)) return true;
  if (error) *error = std::string(Info(id).name) + ": " + why;
  return false;
}

namespace {

// Where a per-channel record keeps its channel index.
constexpr std::size_t ChannelOffset(RecordId id) {
  return id == RecordId::RecCfg ? RecCfg::kChannel : 0;
}

}  // namespace

bool PrepareForSet(RecordId id, std::span<uint8_t> record, int chl) {
  const RecordInfo& info = Info(id);
  if (record.size() < info.size || chl < 0 || chl >= kMaxChannels) return false;
  if (id == RecordId::RS485Cfg) {
    // RS485Cfg is tested before perChannel, so it always gets the zero word, and chl only has to
    // pass the range check.
    stream::StoreLE<int32_t>(record, RS485Cfg::kZeroBeforeSet, 0);
  } else if (info.perChannel) {
    stream::StoreLE<int32_t>(record, ChannelOffset(id), chl);
  }
  return true;
}

std::optional<int> RecordChannel(RecordId id, std::span<const uint8_t> record) {
  const RecordInfo& info = Info(id);
  if (!info.perChannel || record.size() < info.size) return std::nullopt;
  return stream::LoadLE<int32_t>(record, ChannelOffset(id));
}

}  // namespace kw::rec
