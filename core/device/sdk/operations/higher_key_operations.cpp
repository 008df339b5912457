/*
 * Registers the advanced-key operations and turns their requests into controller calls. A handler
 * takes the single record argument, reads the position and the data with the readers below, and
 * calls the controller; a free coroutine then awaits that call and converts the result to JSON.
 * Requests are therefore unpacked before anything is awaited. Handlers capture the controller by
 * reference, so it must outlive them.
 */
#include "device/sdk/operations/higher_key_operations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

#include "device/sdk/operations/args.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

// Only the low bits reach the report; wider values are cut there, not here.
std::uint32_t u32(const Arg& a) { return static_cast<std::uint32_t>(a.integer()); }

// The loop indexes N entries without a check of its own, so it relies on items(N) to deliver that
// many.
template <std::size_t N>
std::array<std::uint32_t, N> keycodes(const Arg& list) {
  const std::vector<Arg> items = list.items(N);
  std::array<std::uint32_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = u32(items[i]);
  return out;
}

// Same reading as keycodes, but fractions are kept: depths are given in mm.
template <std::size_t N>
std::array<double, N> depths(const Arg& list) {
  const std::vector<Arg> items = list.items(N);
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = items[i].number();
  return out;
}

// One keycode given alone or as a list of one.
std::uint32_t keycode(const Arg& a) { return a.isList() ? keycodes<1>(a)[0] : u32(a); }

// A SocdMode member name or its number. Any other value, named or not, resolves as Cover, as the
// pair's resolution bytes do for every value they do not know.
int socdMode(const Arg& a) {
  // An unknown name is passed on as -1 instead of being refused.
  if (a.isText()) return proto::enumValue(proto::SocdModeTable, a.text()).value_or(-1);
  return static_cast<int>(a.integer());
}

int rowOf(const Arg& a) { return static_cast<int>(a.integer("row")); }
int colOf(const Arg& a) { return static_cast<int>(a.integer("col")); }

}  // namespace

// trps is left empty in the braces and filled afterwards, because its values are read as 32-bit
// numbers and then cut to a byte each: 257 is stored as 1. Braces evaluate left to right, so kcs
// is read first, then dbs, then trps.
proto::DksData dksFrom(const Arg& d) {
  proto::DksData data{keycodes<4>(d.field("kcs")), {}, depths<2>(d.field("dbs"))};
  const auto trps = keycodes<4>(d.field("trps"));
  for (std::size_t i = 0; i < trps.size(); ++i) data.trps[i] = static_cast<std::uint8_t>(trps[i]);
  return data;
}

proto::MptData mptFrom(const Arg& d) { return {keycodes<3>(d.field("kcs")), depths<3>(d.field("dbs"))}; }
proto::MtData mtFrom(const Arg& d) { return {keycodes<2>(d.field("kcs")), u32(d.field("time"))}; }
// kcs is a single keycode here, so 41 and [41] give the same result.
proto::TglData tglFrom(const Arg& d) { return {keycode(d.field("kcs")), u32(d.field("time"))}; }
proto::EndData endFrom(const Arg& d) { return {keycodes<2>(d.field("kcs")), u32(d.field("delay"))}; }

// SOCD requests are flat and pass one record as both head and pair; RS keeps the second key and
// the rest in a nested record, so the two differ.
proto::PairWrite pairWriteOf(const Arg& head, const Arg& pair, bool socd) {
  proto::PairWrite p;
  p.row = rowOf(head);
  p.col = colOf(head);
  p.row2 = static_cast<int>(pair.integer("row2"));
  p.col2 = static_cast<int>(pair.integer("col2"));
  p.kcs = keycodes<2>(pair.field("kcs"));
  p.delay = u32(pair.field("delay"));
  // Without SOCD the field is not looked up, so an RS request may omit it.
  p.socdMode = socd ? socdMode(pair.field("socdMode")) : 0;
  return p;
}

namespace {

// Free coroutines: a suspended call owns everything it uses (the controller's own coroutine
// holds its arguments by value).
Awaitable<json> recordOf(Awaitable<proto::HigherKeyRecord> write) { co_return proto::toJson(co_await std::move(write)); }

// An empty optional becomes JSON null, so a missing record is a normal result and not an error.
Awaitable<json> bindingOf(Awaitable<std::optional<proto::HigherKeyRecord>> read) {
  co_return proto::toJson(co_await std::move(read));
}

Awaitable<json> socdOutcomeOf(HigherKeyController& c, proto::PairWrite pair) {
  const SocdOutcome outcome = co_await c.setHigherKeySocd(pair);
  // The pair is dereferenced only after ok(), and an unsuccessful outcome is returned as a value;
  // an exception from the controller still passes through.
  if (!outcome.ok()) co_return json{{"error", outcome.error}};
  co_return json::array({proto::toJson((*outcome.pair)[0]), proto::toJson((*outcome.pair)[1])});
}

void registerSingleKeyOperations(OperationRegistry& r, HigherKeyController& c) {
  addOperation(r, "getHigherKey", "({row, col})", "{row, col, mode, data} | null", [&c](Args args, ProgressFn) {
    const Arg a = args.record();
    return bindingOf(c.getHigherKey(rowOf(a), colOf(a)));
  });
  addOperation(r, "setHigherKeyNONE", "({row, col})", "{row, col, mode}", [&c](Args args, ProgressFn) {
    const Arg a = args.record();
    return recordOf(c.setHigherKeyNone(rowOf(a), colOf(a)));
  });
  addOperation(r, "setHigherKeyDKS", "({row, col, data: {kcs[4], trps[4], dbs[2] mm}})",
               "{row, col, mode, data: {kcs, trps, dbs}}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Locals fix the reading order as row, col, data. As call arguments they could be
                 // evaluated in any order, and which bad field is reported first would vary.
                 const int row = rowOf(a);
                 const int col = colOf(a);
                 return recordOf(c.setHigherKeyDks(row, col, dksFrom(a.field("data"))));
               });
  addOperation(r, "setHigherKeyMPT", "({row, col, data: {kcs[3], dbs[3] mm}})",
               "{row, col, mode, data: {kcs, dbs (thousandths of a mm)}}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 const int row = rowOf(a);
                 const int col = colOf(a);
                 return recordOf(c.setHigherKeyMpt(row, col, mptFrom(a.field("data"))));
               });
  addOperation(r, "setHigherKeyMT", "({row, col, data: {kcs[2] tap, hold, time ms}})",
               "{row, col, mode, data: {kcs, time}}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 const int row = rowOf(a);
                 const int col = colOf(a);
                 return recordOf(c.setHigherKeyMt(row, col, mtFrom(a.field("data"))));
               });
  addOperation(r, "setHigherKeyTGL", "({row, col, data: {kcs keycode, time ms}})", "{row, col, mode, data: {kcs, time}}",
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 const int row = rowOf(a);
                 const int col = colOf(a);
                 return recordOf(c.setHigherKeyTgl(row, col, tglFrom(a.field("data"))));
               });
  addOperation(r, "setHigherKeyEND", "({row, col, data: {kcs[2] press, release, delay ms}})",
               "{row, col, mode, data: {kcs, delay}}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 const int row = rowOf(a);
                 const int col = colOf(a);
                 return recordOf(c.setHigherKeyEnd(row, col, endFrom(a.field("data"))));
               });
}

void registerPairOperations(OperationRegistry& r, HigherKeyController& c) {
  addOperation(r, "setHigherKeySOCD", "({row, col, row2, col2, kcs[2], delay, socdMode})",
               "[key A's record, key B's record] | {error: text}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // The flat request serves as both records: row and col name the first key, row2
                 // and col2 the second.
                 return socdOutcomeOf(c, pairWriteOf(a, a, true));
               });
  addOperation(r, "setHigherKeyRS", "({row, col, data: {row2, col2, kcs[2], delay}})",
               "{row, col, mode, data: {row2, col2, kcs, delay}}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Here only row and col sit at the top level; the second key, keycodes and delay
                 // come from data.
                 return recordOf(c.setHigherKeyRs(pairWriteOf(a, a.field("data"), false)));
               });
}

}  // namespace

void registerHigherKeyOperations(OperationRegistry& registry, HigherKeyController& controller) {
  registerSingleKeyOperations(registry, controller);
  registerPairOperations(registry, controller);
}

}  // namespace quorvex::sdk
