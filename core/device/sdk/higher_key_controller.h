#pragma once
// Advanced keys: one binding per key position, one exchange per key (two for a pair).
#include <array>
#include <optional>
#include <string>

#include "device/protocol/higher_key_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

// What a SOCD write ends with: both replies, or the failure text of the exchange that failed.
struct SocdOutcome {
  std::optional<std::array<proto::HigherKeyRecord, 2>> pair;
  std::string error;
  bool ok() const { return pair.has_value(); }
};

class HigherKeyController {
 public:
  explicit HigherKeyController(DeviceBase& base) : base_(base) {}

  // Nothing when the reply names no function (callers treat that as no binding).
  Awaitable<std::optional<proto::HigherKeyRecord>> getHigherKey(int row, int col);
  // Each write sets its own mode and returns its reply read as that mode.
  Awaitable<proto::HigherKeyRecord> setHigherKeyNone(int row, int col);
  Awaitable<proto::HigherKeyRecord> setHigherKeyDks(int row, int col, proto::DksData data);
  Awaitable<proto::HigherKeyRecord> setHigherKeyMpt(int row, int col, proto::MptData data);
  Awaitable<proto::HigherKeyRecord> setHigherKeyMt(int row, int col, proto::MtData data);
  Awaitable<proto::HigherKeyRecord> setHigherKeyTgl(int row, int col, proto::TglData data);
  Awaitable<proto::HigherKeyRecord> setHigherKeyEnd(int row, int col, proto::EndData data);
  // Key A's report, then key B's once A's reply came. Never fails on a device failure: the
  // outcome carries its text, and key B is not written when key A's exchange failed.
  Awaitable<SocdOutcome> setHigherKeySocd(proto::PairWrite pair);
  // Both reports in one queued request; key A's reply.
  Awaitable<proto::HigherKeyRecord> setHigherKeyRs(proto::PairWrite pair);

 private:
  Awaitable<proto::HigherKeyRecord> write(hid::OutReport report, proto::HigherKeyType mode);

  DeviceBase& base_;
};

}  // namespace quorvex::sdk
