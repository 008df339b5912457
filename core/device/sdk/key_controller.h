#pragma once
// LayoutAndKey group (3): key geometry and keycodes, one exchange per operation through the
// device base's queue. Each operation resolves with the decoded reply, or fails as the queue
// does ("timeout" after the transport's attempts, a transport error). Values are sent as given:
// row, column, layer and system as single bytes, keycodes as 16 bits.
//
// The group's operations by name are in operations/key_operations.h.
#include <cstdint>
#include <vector>

#include "device/protocol/key_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

class KeyController {
 public:
  explicit KeyController(DeviceBase& base) : base_(base) {}

  // The 21 key style records of a matrix row.
  Awaitable<proto::KeyLayoutStyle> getKeyLayoutStyle(int row);
  // The 21 keycodes of a row on a layer.
  Awaitable<proto::KeyLayoutRow> getKeyLayout(int layer, int row);
  // Writes a row's keycodes from column 0 (at most 30 fit); the keyboard answers with the row.
  Awaitable<proto::KeyLayoutRow> setKeyLayout(int layer, int row, std::vector<std::uint32_t> keycodes);
  Awaitable<proto::KeyCodeEntry> getKeyCode(int layer, int row, int col);
  // The reply carries the keycode the keyboard stored.
  Awaitable<proto::KeyCodeEntry> setKeyCode(int layer, int row, int col, std::uint32_t keycode);
  // Factory keycodes of a row for an OS mode (0 Windows, 1 Mac) and layer.
  Awaitable<proto::DefaultKeyLayoutRow> getDefaultKeyLayout(int system, int fn, int row);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
