// The management server's configuration payload, from anywhere: parsed into a record,
// measured, serialised, copied and released. A parse never makes more than the payload
// holds; a complete payload's size is the bytes it used; a record serialises to its
// size and parses back complete into the same bytes; a copy outlives its source. The same
// bytes are also read as the simulator's JSON configuration file: any record made from
// it serialises to its size and parses back complete.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "fuzz_ops.h"
#include "remote/svr_cfg.h"
#include "remote/svr_cfg_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw::remote;
  using kw::fuzz::Check;
  const std::span<const uint8_t> in(data, std::min<size_t>(size, 256 * 1024));

  SvrCfgHolder parsed;
  const SvrCfgParsed r = ParseSvrCfg(in, parsed.Get());
  Check(r.ok);
  Check(r.used <= in.size());
  const TSvrCfg& p = parsed.Get();
  // No count past the entries whose first byte the payload could hold.
  Check(static_cast<std::size_t>(p.CountA) <= in.size() / SvrCfgLayout::kEntryA + 1);
  Check(static_cast<std::size_t>(p.CountB) <= in.size() / SvrCfgLayout::kEntryB + 1);
  Check(static_cast<std::size_t>(p.CountC) <= in.size() / SvrCfgLayout::kEntryCHead + 1);

  const int measured = SvrCfgSize(p);
  if (r.complete) Check(static_cast<std::size_t>(measured) == r.used);
  const std::vector<uint8_t> wire = SerialiseSvrCfg(p);
  Check(wire.size() == static_cast<std::size_t>(measured));

  SvrCfgHolder again;
  const SvrCfgParsed r2 = ParseSvrCfg(wire, again.Get());
  Check(r2.ok && r2.complete && r2.used == wire.size());
  Check(SerialiseSvrCfg(again.Get()) == wire);

  TSvrCfg copy{};
  Check(CopySvrCfg(copy, again.Get()));
  FreeSvrCfg(again.Get());
  Check(SerialiseSvrCfg(copy) == wire);
  Check(CopySvrCfg(copy, copy));  // onto itself: unchanged
  Check(SvrCfgSize(copy) == measured);
  FreeSvrCfg(copy);
  Check(copy.CountA == 0 && copy.ListA == nullptr && copy.CountC == 0 && copy.ListC == nullptr);

  const nlohmann::json j = nlohmann::json::parse(in.begin(), in.end(), nullptr, false);
  if (!j.is_discarded()) {
    SvrCfgHolder fromJson;
    std::string error;
    if (SvrCfgFromJson(j, fromJson.Get(), error)) {
      const std::vector<uint8_t> bytes = SerialiseSvrCfg(fromJson.Get());
      Check(bytes.size() == static_cast<std::size_t>(SvrCfgSize(fromJson.Get())));
      SvrCfgHolder back;
      const SvrCfgParsed rb = ParseSvrCfg(bytes, back.Get());
      Check(rb.ok && rb.complete && rb.used == bytes.size());
    } else {
      Check(!error.empty());
    }
  }
  return 0;
}
