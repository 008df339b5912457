#include "device/sdk/higher_key_controller.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "util/errors.h"

namespace quorvex::sdk {

namespace hk = proto::higherKeyProtocol;
using proto::HigherKeyType;
using nlohmann::json;

namespace {

// The fields of one argument record; a missing or mistyped field fails naming the operation.
class Fields {
 public:
  Fields(const json& record, const std::string& op) : record_(record), op_(op) {
    if (!record_.is_object()) fail("expects a record, got " + std::string(record_.type_name()));
  }

  int integer(const char* name) const { return static_cast<int>(wide(field(name), name)); }
  // Only the low bits reach the report; wider values are cut there, not here.
  std::uint32_t u32(const char* name) const { return static_cast<std::uint32_t>(wide(field(name), name)); }
  double number(const json& v, const char* name) const {
    if (!v.is_number()) fail(std::string(name) + " must be a number");
    return v.get<double>();
  }
  template <std::size_t N>
  std::array<std::uint32_t, N> keycodes(const char* name) const {
    const json& list = sized(name, N);
    std::array<std::uint32_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint32_t>(wide(list[i], name));
    return out;
  }
  template <std::size_t N>
  std::array<double, N> numbers(const char* name) const {
    const json& list = sized(name, N);
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = number(list[i], name);
    return out;
  }
  // One keycode given alone or as a list of one.
  std::uint32_t keycode(const char* name) const {
    const json& v = field(name);
    return v.is_array() ? keycodes<1>(name)[0] : u32(name);
  }
  // A SocdMode member name or its number; an unknown name gives -1 (resolved as Cover).
  int socdMode(const char* name) const {
    const json& v = field(name);
    if (v.is_string()) return proto::enumValue(proto::SocdModeTable, v.get<std::string>()).value_or(-1);
    return integer(name);
  }
  Fields sub(const char* name) const { return Fields(field(name), op_ + " " + name); }

 private:
  [[noreturn]] void fail(const std::string& why) const { throw DeviceError(op_ + ": " + why); }
  const json& field(const char* name) const {
    if (!record_.contains(name) || record_[name].is_null()) fail(std::string("missing ") + name);
    return record_[name];
  }
  const json& sized(const char* name, std::size_t n) const {
    const json& list = field(name);
    if (!list.is_array() || list.size() != n) fail(std::string(name) + " must list " + std::to_string(n) + " values");
    return list;
  }
  std::int64_t wide(const json& v, const char* name) const {
    if (!v.is_number()) fail(std::string(name) + " must be a number");
    constexpr double kLimit = 1e12;  // keeps the conversion of absurd doubles defined
    if (v.is_number_float()) return static_cast<std::int64_t>(std::clamp(v.get<double>(), -kLimit, kLimit));
    return v.is_number_unsigned() ? static_cast<std::int64_t>(v.get<std::uint64_t>() & 0xFFFFFFFF)
                                  : v.get<std::int64_t>();
  }

  const json& record_;
  std::string op_;
};

proto::PairWrite pairOf(const Fields& head, const Fields& pair, bool socd) {
  proto::PairWrite p;
  p.row = head.integer("row");
  p.col = head.integer("col");
  p.row2 = pair.integer("row2");
  p.col2 = pair.integer("col2");
  p.kcs = pair.keycodes<2>("kcs");
  p.delay = pair.u32("delay");
  p.socdMode = socd ? pair.socdMode("socdMode") : 0;
  return p;
}

using Handler = std::function<Awaitable<json>(const Fields&)>;

// Every operation of the group takes one record argument.
void addOperation(OperationRegistry& registry, const char* name, const char* args, const char* result,
                  Handler handler) {
  registry.add({name, args, result,
                [&registry, op = std::string(name), handler = std::move(handler)](
                    const json& callArgs, ProgressFn) -> Awaitable<json> {
                  const json record = argAt<json>(callArgs, 0, *registry.find(op));
                  const Fields fields(record, op);
                  co_return co_await handler(fields);
                }});
}

}  // namespace

Awaitable<std::optional<proto::HigherKeyRecord>> HigherKeyController::getHigherKey(int row, int col) {
  co_return co_await base_.sendProtocol(hk::getHigherKeyData(row, col), hk::higherKeyUnpackData);
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::write(hid::OutReport report, HigherKeyType mode) {
  const proto::Bytes reply = co_await base_.sendData(std::move(report));
  co_return hk::higherKeyDataAs(mode, reply);
}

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
  outcome.pair = replies;
  co_return outcome;
}

Awaitable<proto::HigherKeyRecord> HigherKeyController::setHigherKeyRs(proto::PairWrite pair) {
  const auto reports = hk::setHigherKeyRs(pair);
  Request request{std::vector<hid::OutReport>(reports.begin(), reports.end())};
  const proto::Bytes reply = co_await base_.sendData(std::move(request));
  co_return hk::higherKeyDataAs(HigherKeyType::RS, reply);
}

void HigherKeyController::registerOperations(OperationRegistry& registry) {
  registerSingleKeyOperations(registry);
  registerPairOperations(registry);
}

void HigherKeyController::registerSingleKeyOperations(OperationRegistry& registry) {
  addOperation(registry, "getHigherKey", "({row, col})", "{row, col, mode, data} | null",
               [this](const Fields& f) -> Awaitable<json> {
                 const auto record = co_await getHigherKey(f.integer("row"), f.integer("col"));
                 co_return proto::toJson(record);
               });
  addOperation(registry, "setHigherKeyNONE", "({row, col})", "{row, col, mode}",
               [this](const Fields& f) -> Awaitable<json> {
                 const auto record = co_await setHigherKeyNone(f.integer("row"), f.integer("col"));
                 co_return proto::toJson(record);
               });
  addOperation(registry, "setHigherKeyDKS", "({row, col, data: {kcs[4], trps[4], dbs[2] mm}})",
               "{row, col, mode, data: {kcs, trps, dbs}}", [this](const Fields& f) -> Awaitable<json> {
                 const Fields d = f.sub("data");
                 proto::DksData data{d.keycodes<4>("kcs"), {}, d.numbers<2>("dbs")};
                 const auto trps = d.keycodes<4>("trps");
                 std::transform(trps.begin(), trps.end(), data.trps.begin(),
                                [](std::uint32_t t) { return static_cast<std::uint8_t>(t); });
                 const auto record = co_await setHigherKeyDks(f.integer("row"), f.integer("col"), data);
                 co_return proto::toJson(record);
               });
  addOperation(registry, "setHigherKeyMPT", "({row, col, data: {kcs[3], dbs[3] mm}})",
               "{row, col, mode, data: {kcs, dbs (thousandths of a mm)}}", [this](const Fields& f) -> Awaitable<json> {
                 const Fields d = f.sub("data");
                 const proto::MptData data{d.keycodes<3>("kcs"), d.numbers<3>("dbs")};
                 const auto record = co_await setHigherKeyMpt(f.integer("row"), f.integer("col"), data);
                 co_return proto::toJson(record);
               });
  addOperation(registry, "setHigherKeyMT", "({row, col, data: {kcs[2] tap, hold, time ms}})",
               "{row, col, mode, data: {kcs, time}}", [this](const Fields& f) -> Awaitable<json> {
                 const Fields d = f.sub("data");
                 const proto::MtData data{d.keycodes<2>("kcs"), d.u32("time")};
                 const auto record = co_await setHigherKeyMt(f.integer("row"), f.integer("col"), data);
                 co_return proto::toJson(record);
               });
  addOperation(registry, "setHigherKeyTGL", "({row, col, data: {kcs keycode, time ms}})",
               "{row, col, mode, data: {kcs, time}}", [this](const Fields& f) -> Awaitable<json> {
                 const Fields d = f.sub("data");
                 const proto::TglData data{d.keycode("kcs"), d.u32("time")};
                 const auto record = co_await setHigherKeyTgl(f.integer("row"), f.integer("col"), data);
                 co_return proto::toJson(record);
               });
  addOperation(registry, "setHigherKeyEND", "({row, col, data: {kcs[2] press, release, delay ms}})",
               "{row, col, mode, data: {kcs, delay}}", [this](const Fields& f) -> Awaitable<json> {
                 const Fields d = f.sub("data");
                 const proto::EndData data{d.keycodes<2>("kcs"), d.u32("delay")};
                 const auto record = co_await setHigherKeyEnd(f.integer("row"), f.integer("col"), data);
                 co_return proto::toJson(record);
               });
}

void HigherKeyController::registerPairOperations(OperationRegistry& registry) {
  addOperation(registry, "setHigherKeySOCD", "({row, col, row2, col2, kcs[2], delay, socdMode})",
               "[key A's record, key B's record] | {error: text}", [this](const Fields& f) -> Awaitable<json> {
                 const proto::PairWrite pair = pairOf(f, f, true);
                 const SocdOutcome outcome = co_await setHigherKeySocd(pair);
                 if (!outcome.ok()) co_return json{{"error", outcome.error}};
                 co_return json::array({proto::toJson((*outcome.pair)[0]), proto::toJson((*outcome.pair)[1])});
               });
  addOperation(registry, "setHigherKeyRS", "({row, col, data: {row2, col2, kcs[2], delay}})",
               "{row, col, mode, data: {row2, col2, kcs, delay}}", [this](const Fields& f) -> Awaitable<json> {
                 const proto::PairWrite pair = pairOf(f, f.sub("data"), false);
                 const auto record = co_await setHigherKeyRs(pair);
                 co_return proto::toJson(record);
               });
}

}  // namespace quorvex::sdk
