/*
 * Turns an advanced-key record into JSON by visiting whichever data alternative it holds. A record
 * of mode NONE has no data key at all, while an absent record becomes null.
 */
#include "device/sdk/operations/higher_key_json.h"

#include <variant>

namespace quorvex::proto {

namespace {

struct DataJson {
  // PairData alone does not show whether the record is SOCD, so the visitor carries the mode.
  HigherKeyType mode;
  nlohmann::json operator()(std::monostate) const { return nullptr; }
  nlohmann::json operator()(const DksData& d) const { return {{"kcs", d.kcs}, {"trps", d.trps}, {"dbs", d.dbs}}; }
  nlohmann::json operator()(const MptData& d) const { return {{"kcs", d.kcs}, {"dbs", d.dbs}}; }
  nlohmann::json operator()(const MtData& d) const { return {{"kcs", d.kcs}, {"time", d.time}}; }
  nlohmann::json operator()(const TglData& d) const { return {{"kcs", d.kcs}, {"time", d.time}}; }
  nlohmann::json operator()(const EndData& d) const { return {{"kcs", d.kcs}, {"delay", d.delay}}; }
  nlohmann::json operator()(const PairData& d) const {
    nlohmann::json j = {{"row2", d.row2}, {"col2", d.col2}, {"kcs", d.kcs}, {"delay", d.delay}};
    if (mode == HigherKeyType::SOCD) j["socdMode"] = d.socdMode;
    return j;
  }
};

}  // namespace

nlohmann::json toJson(const HigherKeyRecord& record) {
  nlohmann::json j = {{"row", record.row}, {"col", record.col}, {"mode", static_cast<int>(record.mode)}};
  // Outside NONE the key is present even when the variant is empty: monostate gives data null.
  if (record.mode != HigherKeyType::NONE) j["data"] = std::visit(DataJson{record.mode}, record.data);
  return j;
}

nlohmann::json toJson(const std::optional<HigherKeyRecord>& record) {
  return record ? toJson(*record) : nlohmann::json(nullptr);
}

}  // namespace quorvex::proto
