/*
 * Reads and writes the advanced function of keys. Setters for a single key build one report and
 * pass it to write(), which sends it and decodes the reply as the type just requested. SOCD and RS
 * join two keys and need two reports: SOCD sends them as separate exchanges and returns errors in
 * its outcome, while RS puts both into one request and lets errors through.
 */
#include "device/sdk/higher_key_controller.h"

#include <utility>
#include <vector>

#include "util/errors.h"

namespace quorvex::sdk {

namespace hk = proto::higherKeyProtocol;
using proto::HigherKeyType;

// The optional result comes from the decoder, so callers must handle a reply that yields no
// record.
Awaitable<std::optional<proto::HigherKeyRecord>> HigherKeyController::getHigherKey(int row, int col) {
  co_return co_await base_.sendProtocol(hk::getHigherKeyData(row, col), hk::higherKeyUnpackData);
}

// The caller names the type the reply is decoded as, so `mode` must agree with the builder that
// made `report`.
Awaitable<proto::HigherKeyRecord> HigherKeyController::write(hid::OutReport report, HigherKeyType mode) {
  const proto::Bytes reply = co_await base_.sendData(std::move(report));
  co_return hk::higherKeyDataAs(mode, reply);
}

// Clearing a key is a write like the others, with a reply decoded as NONE.
Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyNone(int row, int col) {
  co_return co_await write(hk::setHigherKeyNone(row, col), HigherKeyType::NONE);
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyDks(int row, int col, proto::DksData data) {
  co_return co_await write(hk::setHigherKeyDks(row, col, data), HigherKeyType::DKS);
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyMpt(int row, int col, proto::MptData data) {
  co_return co_await write(hk::setHigherKeyMpt(row, col, data), HigherKeyType::MPT);
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyMt(int row, int col, proto::MtData data) {
  co_return co_await write(hk::setHigherKeyMt(row, col, data), HigherKeyType::MT);
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyTgl(int row, int col, proto::TglData data) {
  co_return co_await write(hk::setHigherKeyTgl(row, col, data), HigherKeyType::TGL);
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyEnd(int row, int col, proto::EndData data) {
  co_return co_await write(hk::setHigherKeyEnd(row, col, data), HigherKeyType::END);
}

// The second report goes out only after the first has been answered. If it then fails, the first
// key may already be changed on the keyboard although the outcome holds just an error and no pair.
Awaitable<SocdOutcome> HigherKeyController::setHigherKeySocd(proto::PairWrite pair) {
  const auto reports = hk::setHigherKeySocd(pair);
  SocdOutcome outcome;
  std::array<proto::HigherKeyRecord, 2> replies;
  try {
    for (std::size_t i = 0; i < reports.size(); ++i) {
      replies[i] = co_await write(reports[i], HigherKeyType::SOCD);
    }
  } catch (const DeviceError& e) {
    outcome.error = e.what();
    co_return outcome;
  }
  // Set after both writes have succeeded, so a filled pair means two decoded replies.
  outcome.pair = replies;
  co_return outcome;
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyRs(proto::PairWrite pair) {
  const auto reports = hk::setHigherKeyRs(pair);
  // Both reports travel in one Request, so there is a single reply to decode and one record for
  // the pair.
  Request request{std::vector<hid::OutReport>(reports.begin(), reports.end())};
  const proto::Bytes reply = co_await base_.sendData(std::move(request));
  co_return hk::higherKeyDataAs(HigherKeyType::RS, reply);
}

}  // namespace quorvex::sdk
