/*
 * Sends haptic requests through the device base, each paired with the decoder that turns its reply
 * into a record, and builds two longer transfers from them. The file upload wraps the start, chunk
 * and stop requests in callables for flow::upload, which decides their order, the restarts and the
 * progress steps. The stream does the same with the single real-time request, whose control code
 * tells its phases apart. No transfer state is kept here between calls.
 */
#include "device/sdk/touch_controller.h"

#include <algorithm>
#include <utility>

#include "device/sdk/transfer_flow.h"
#include "util/errors.h"

namespace quorvex::sdk {

namespace tp = proto::touchProtocol;

Awaitable<proto::HapticParams> TouchController::getHapticParams() {
  co_return co_await base_.sendProtocol(tp::getHapticParams(), tp::hapticParamsData);
}

Awaitable<std::array<proto::HapticPosition, proto::kHapticMotorCount>> TouchController::getHapticListAndPosition() {
  co_return co_await base_.sendProtocol(tp::getHapticListAndPosition(), tp::hapticPositionsData);
}

Awaitable<proto::HapticReply> TouchController::startHapticUpdate(std::uint32_t size) {
  co_return co_await base_.sendProtocol(tp::startHapticUpdate(size), tp::sizeOrOffsetData);
}

// The bytes arrive by value and so live in this coroutine's frame until the reply is in, whatever
// the caller does with its own buffer.
Awaitable<proto::HapticReply> TouchController::sendHapticData(std::uint32_t offset, proto::Bytes bytes) {
  hid::OutReport report = tp::sendHapticData(offset, bytes);
  co_return co_await base_.sendProtocol(std::move(report), tp::sizeOrOffsetData);
}

Awaitable<proto::HapticReply> TouchController::stopHapticUpdate(std::uint32_t size) {
  co_return co_await base_.sendProtocol(tp::stopHapticUpdate(size), tp::sizeOrOffsetData);
}

Awaitable<proto::HapticReply> TouchController::hapticRealTime(int control, int index, proto::Bytes bytes) {
  hid::OutReport report = tp::hapticRealTime(control, index, bytes);
  co_return co_await base_.sendProtocol(std::move(report), tp::indexData);
}

Awaitable<proto::HapticReply> TouchController::hapticFunction(proto::HapticFunction function) {
  hid::OutReport report = tp::hapticFunction(function);
  co_return co_await base_.sendProtocol(std::move(report), tp::statusData);
}

Awaitable<proto::HapticRuntimeStatus> TouchController::getHapticRuntimeStatus() {
  co_return co_await base_.sendProtocol(tp::getHapticRuntimeStatus(), tp::runtimeStatusData);
}

Awaitable<proto::HapticSwitchReply> TouchController::setLocalHapticSwitch() {
  co_return co_await base_.sendProtocol(tp::setLocalHapticSwitch(), tp::switchData);
}

Awaitable<proto::HapticReply> TouchController::updateHapticFile(proto::Bytes data, ProgressSink progress) {
  if (data.size() > proto::kHapticMaxFileSize) {
    // A larger size would be cut to 16 bits on the wire and the keyboard would store a wrong file.
    throw DeviceError("Haptic file larger than 65535 bytes: " + std::to_string(data.size()));
  }
  // The check above bounds the size, so this cast loses nothing. Start and stop both announce this
  // same total.
  const auto size = static_cast<std::uint32_t>(data.size());
  auto start = [this, size] { return startHapticUpdate(size); };
  auto sendChunk = [this](std::uint32_t offset, proto::Bytes chunk) { return sendHapticData(offset, std::move(chunk)); };
  auto stop = [this, size] { return stopHapticUpdate(size); };
  // Chunks begin at offset 0, as no part of the file travels with the start request. The flow
  // takes data by reference; it stays valid because this frame is suspended until the upload ends.
  // An empty file sends start and stop with no chunk between them.
  co_return co_await flow::upload<proto::HapticReply>(start, sendChunk, stop, data, 0, proto::kHapticUploadChunk,
                                                      std::move(progress), "Haptic");
}

Awaitable<proto::HapticReply> TouchController::hapticRealTimeFlow(int index, proto::Bytes data, ProgressSink progress) {
  // One request serves every phase: with the default StreamControls the flow passes 1 to start, 2
  // with each piece and 0 to stop. Start and stop carry no bytes. A stream of 150 bytes goes out
  // as pieces of 60, 60 and 30.
  auto send = [this, index](int control, proto::Bytes piece) { return hapticRealTime(control, index, std::move(piece)); };
  co_return co_await flow::stream<proto::HapticReply>(send, data, proto::kHapticStreamChunk, flow::StreamControls{},
                                                      std::move(progress), "Haptic");
}

}  // namespace quorvex::sdk
