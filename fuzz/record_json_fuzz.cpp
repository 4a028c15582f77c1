// Record JSON as `kwcli cfg set` takes it: the JSON is laid over a record, and a
// record a JSON text was accepted into must come back byte for byte from its own JSON
// form (record → JSON → record).
//
// Input: byte 0 chooses the record, the rest is the JSON text.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fama/records/catalogue.h"
#include "fama/records/records.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw::rec;
  if (size == 0) return 0;
  const auto id = static_cast<RecordId>(data[0] % kRecords.size());
  const nlohmann::json j = nlohmann::json::parse(data + 1, data + size, nullptr, false);
  if (j.is_discarded()) return 0;

  std::vector<uint8_t> record(Info(id).size, 0);
  std::string error;
  if (!FromJson(id, j, record, &error)) {
    Check(record == std::vector<uint8_t>(Info(id).size, 0));  // a refusal changes nothing
    return 0;
  }
  const nlohmann::json form = ToJson(id, record);
  // Its own JSON form, as text the way kwcli prints it and reads it back.
  const nlohmann::json reread = nlohmann::json::parse(form.dump(2), nullptr, false);
  Check(reread == form);
  std::vector<uint8_t> again(Info(id).size, 0);
  Check(FromJson(id, reread, again, &error));
  Check(again == record);
  Check(ToJson(id, again) == form);
  return 0;
}
