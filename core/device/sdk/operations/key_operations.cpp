/*
 * Registers the key layout and keycode operations. A handler takes one record, reads its fields
 * into plain values and passes them to a free coroutine, which awaits the controller and converts
 * the reply to JSON. Set operations return the record the controller gives back, not an echo of
 * the request. Handlers keep a reference to the controller, which must outlive them.
 */
#include "device/sdk/operations/key_operations.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "device/protocol/enums.h"
#include "device/sdk/operations/args.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

// Positions and layers travel as single bytes and are sent as given, unchecked.
int small(const Arg& record, const char* name) { return static_cast<int>(record.integer(name)); }

// An OS mode by member name, or any number (its low bits are sent).
int osMode(const Arg& record, const char* name) {
  // A name is resolved through the table, while a number bypasses it, so numbers outside the table
  // are passed on too.
  const Arg f = record.field(name);
  return f.isText() ? f.member(proto::OsModeTable) : static_cast<int>(f.integer());
}

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> getKeyLayoutStyle(KeyController& c, int row) { co_return proto::toJson(co_await c.getKeyLayoutStyle(row)); }

Awaitable<json> getKeyLayout(KeyController& c, int layer, int row) {
  co_return proto::toJson(co_await c.getKeyLayout(layer, row));
}

// The list is taken by value and moved on, so the frame owns it until the controller takes it
// over.
Awaitable<json> setKeyLayout(KeyController& c, int layer, int row, std::vector<std::uint32_t> keycodes) {
  co_return proto::toJson(co_await c.setKeyLayout(layer, row, std::move(keycodes)));
}

Awaitable<json> getKeyCode(KeyController& c, int layer, int row, int col) {
  co_return proto::toJson(co_await c.getKeyCode(layer, row, col));
}

Awaitable<json> setKeyCode(KeyController& c, int layer, int row, int col, std::uint32_t keycode) {
  co_return proto::toJson(co_await c.setKeyCode(layer, row, col, keycode));
}

Awaitable<json> getDefaultKeyLayout(KeyController& c, int system, int fn, int row) {
  co_return proto::toJson(co_await c.getDefaultKeyLayout(system, fn, row));
}

}  // namespace

void registerKeyOperations(OperationRegistry& registry, KeyController& c) {
  addOperation(registry, "getKeyLayoutStyle", "({row})", "{keyLayoutStyle: {row, col, ratio, type}[21]}",
               [&c](Args args, ProgressFn) { return getKeyLayoutStyle(c, small(args.record(), "row")); });
  addOperation(registry, "getKeyLayout", "({layer, row})", "{layer, row, keyboardLayout: keycode[21]}",
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Layer goes into a local so that it is read before row; the order of call
                 // arguments is not fixed by the language. The last field can stay inline, as no
                 // other read is left to compete with it.
                 const int layer = small(a, "layer");
                 return getKeyLayout(c, layer, small(a, "row"));
               });
  addOperation(registry, "setKeyLayout", "({layer, row, keycodes: keycode[]})",
               "{layer, row, keyboardLayout: keycode[21]}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 const int layer = small(a, "layer");
                 const int row = small(a, "row");
                 // The list length is not checked here; the vector goes to the controller as long
                 // as it was given. Codes are cut to 32 bits, so -1 becomes 4294967295 and
                 // 4294967297 becomes 1.
                 std::vector<std::uint32_t> keycodes;
                 for (const std::int64_t code : a.integers("keycodes")) keycodes.push_back(static_cast<std::uint32_t>(code));
                 return setKeyLayout(c, layer, row, std::move(keycodes));
               });
  addOperation(registry, "getKeyCode", "({layer, row, col})", "{layer, row, col, keycode}", [&c](Args args, ProgressFn) {
    const Arg a = args.record();
    const int layer = small(a, "layer");
    const int row = small(a, "row");
    return getKeyCode(c, layer, row, small(a, "col"));
  });
  addOperation(registry, "setKeyCode", "({layer, row, col, keycode})", "{layer, row, col, keycode}",
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Fields are read in the order layer, row, col, keycode; the keycode is again cut
                 // to 32 bits.
                 const int layer = small(a, "layer");
                 const int row = small(a, "row");
                 const int col = small(a, "col");
                 return setKeyCode(c, layer, row, col, static_cast<std::uint32_t>(a.integer("keycode")));
               });
  addOperation(registry, "getDefaultKeyLayout", "({system: 0 | 1 | \"WIN\" | \"MAC\", fn, row})",
               "{system, fn, row, keyCodes: keycode[21]}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Accepts a name as well as a number, unlike fn and row, which are read as
                 // integers.
                 const int system = osMode(a, "system");
                 const int fn = small(a, "fn");
                 return getDefaultKeyLayout(c, system, fn, small(a, "row"));
               });
}

}  // namespace quorvex::sdk
