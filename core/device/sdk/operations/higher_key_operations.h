#pragma once
// The advanced-key group by name (see higher_key_controller.h for the operations), and the JSON
// forms of its records.
#include <nlohmann/json.hpp>

#include "device/sdk/higher_key_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/args.h"
#include "device/sdk/operations/higher_key_json.h"

namespace quorvex::sdk {

void registerHigherKeyOperations(OperationRegistry& registry, HigherKeyController& controller);

// The readers of the write requests' `data` records (field names as the operations give them).
proto::DksData dksFrom(const Arg& data);  // {kcs[4], trps[4], dbs[2]}
proto::MptData mptFrom(const Arg& data);  // {kcs[3], dbs[3]}
proto::MtData mtFrom(const Arg& data);    // {kcs[2], time}
proto::TglData tglFrom(const Arg& data);  // {kcs, time}
proto::EndData endFrom(const Arg& data);  // {kcs[2], delay}
// A pair write: the first key's {row, col} from `head`, the rest from `pair`; the resolution mode
// only for SOCD.
proto::PairWrite pairWriteOf(const Arg& head, const Arg& pair, bool socd);

}  // namespace quorvex::sdk
