#include "device/sdk/touch_controller.h"

#include <algorithm>
#include <utility>

#include "device/sdk/transfer_flow.h"
#include "device/sdk/voice_controller.h"  // MediaArgs
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::sdk {

namespace tp = proto::touchProtocol;
using nlohmann::json;

Awaitable<proto::HapticParams> TouchController::getHapticParams() {
  co_return co_await base_.sendProtocol(tp::getHapticParams(), tp::hapticParamsData);
}

Awaitable<std::array<proto::HapticPosition, proto::kHapticMotorCount>> TouchController::getHapticListAndPosition() {
  co_return co_await base_.sendProtocol(tp::getHapticListAndPosition(), tp::hapticPositionsData);
}

Awaitable<proto::HapticReply> TouchController::startHapticUpdate(std::uint32_t size) {
  co_return co_await base_.sendProtocol(tp::startHapticUpdate(size), tp::sizeOrOffsetData);
}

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

Awaitable<proto::HapticReply> TouchController::updateHapticFile(proto::Bytes data, ProgressFn progress) {
  if (data.size() > proto::kHapticMaxFileSize) {
    // A larger size would be cut to 16 bits on the wire and the keyboard would store a wrong file.
    throw DeviceError("Haptic file larger than 65535 bytes: " + std::to_string(data.size()));
  }
  const auto size = static_cast<std::uint32_t>(data.size());
  auto start = [this, size] { return startHapticUpdate(size); };
  auto sendChunk = [this](std::uint32_t offset, proto::Bytes chunk) { return sendHapticData(offset, std::move(chunk)); };
  auto stop = [this, size] { return stopHapticUpdate(size); };
  co_return co_await flow::upload<proto::HapticReply>(start, sendChunk, stop, data, 0, proto::kHapticUploadChunk,
                                                      std::move(progress), "Haptic");
}

Awaitable<proto::HapticReply> TouchController::hapticRealTimeFlow(int index, proto::Bytes data, ProgressFn progress) {
  auto send = [this, index](int control, proto::Bytes piece) { return hapticRealTime(control, index, std::move(piece)); };
  co_return co_await flow::stream<proto::HapticReply>(send, data, proto::kHapticStreamChunk, flow::StreamControls{},
                                                      std::move(progress), "Haptic");
}

// ---- facade operations ----

namespace {

// As the voice group's: a coroutine body without captures that owns its arguments.
template <class Body>
void addTouchOperation(OperationRegistry& registry, TouchController& c, const char* name, const char* args,
                       const char* result, Body body, bool progress = false) {
  Operation op{name, args, result, {}, progress};
  registry.add({name, args, result, [&c, body, op](const json& a, ProgressFn p) { return body(c, a, op, std::move(p)); },
                progress});
}

using C = TouchController;
constexpr const char* kSizeResult = "{status, statusText, size}";

}  // namespace

void TouchController::registerOperations(OperationRegistry& registry) {
  registerRequestOperations(registry);
  registerSequenceOperations(registry);
}

void TouchController::registerRequestOperations(OperationRegistry& r) {
  addTouchOperation(r, *this, "getHapticParams", "()", "{drvType, total, samplingRate, f0Pre, version}",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      co_return proto::toJson(co_await c.getHapticParams());
                    });
  addTouchOperation(r, *this, "getHapticListAndPosition", "()", "[{row, col}] x 16",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      co_return proto::toJson(co_await c.getHapticListAndPosition());
                    });
  addTouchOperation(r, *this, "startHapticUpdate", "({size} | size)", kSizeResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const auto size = static_cast<std::uint32_t>(MediaArgs(a, op, "size").integer("size"));
                      co_return proto::toJson(co_await c.startHapticUpdate(size), "size");
                    });
  addTouchOperation(r, *this, "sendHapticData", "({offset, data: up to 60 bytes})", "{status, statusText, offset}",
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data");
                      const auto offset = static_cast<std::uint32_t>(f.integer("offset"));
                      co_return proto::toJson(co_await c.sendHapticData(offset, std::move(data)), "offset");
                    });
  addTouchOperation(r, *this, "stopHapticUpdate", "({size} | size)", kSizeResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const auto size = static_cast<std::uint32_t>(MediaArgs(a, op, "size").integer("size"));
                      co_return proto::toJson(co_await c.stopHapticUpdate(size), "size");
                    });
  addTouchOperation(r, *this, "hapticRealTime", "({control: 0 stop | 1 start | 2 transmit, index, data?: up to 60 bytes})",
                    "{status, statusText, index}", [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data", false);
                      const auto control = static_cast<int>(f.integer("control"));
                      const auto index = static_cast<int>(f.integerOr("index", 0));
                      co_return proto::toJson(co_await c.hapticRealTime(control, index, std::move(data)), "index");
                    });
  addTouchOperation(r, *this, "hapticFunction", "({play, index, wave?, gain?, time?, loop?, data?: bytes})",
                    "{status, statusText}", [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::HapticFunction fn;
                      fn.play = static_cast<int>(f.integer("play"));
                      fn.index = static_cast<int>(f.integerOr("index", 0));
                      fn.wave = static_cast<int>(f.integerOr("wave", 0));
                      fn.gain = static_cast<int>(f.integerOr("gain", 0));
                      fn.time = static_cast<int>(f.integerOr("time", 0));
                      fn.loop = static_cast<int>(f.integerOr("loop", 0));
                      fn.data = f.bytes("data", false);
                      co_return proto::toJson(co_await c.hapticFunction(std::move(fn)), nullptr);
                    });
  addTouchOperation(r, *this, "getHapticRuntimeStatus", "()", "{status: [localOff (0 = on), realTime, updating]}",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      co_return proto::toJson(co_await c.getHapticRuntimeStatus());
                    });
  addTouchOperation(r, *this, "setLocalHapticSwitch", "()", "{status, statusText, localHapticOn}",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      const proto::HapticSwitchReply reply = co_await c.setLocalHapticSwitch();
                      logLine(std::string("Local haptic feedback switched ") + (reply.localHapticOn ? "on" : "off") +
                              ": " + reply.statusText);
                      co_return proto::toJson(reply);
                    });
}

void TouchController::registerSequenceOperations(OperationRegistry& r) {
  addTouchOperation(r, *this, "updateHapticFile", "({data: waveform bytes, at most 65535} | data), progress",
                    kSizeResult, [](C& c, json a, Operation op, ProgressFn p) -> Awaitable<json> {
                      proto::Bytes data = MediaArgs(a, op, "data").bytes("data");
                      co_return proto::toJson(co_await c.updateHapticFile(std::move(data), std::move(p)), "size");
                    },
                    true);
  addTouchOperation(r, *this, "hapticRealTimeFlow", "({index, data: waveform bytes}), progress",
                    "{status, statusText, index}", [](C& c, json a, Operation op, ProgressFn p) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data");
                      const auto index = static_cast<int>(f.integerOr("index", 0));
                      co_return proto::toJson(co_await c.hapticRealTimeFlow(index, std::move(data), std::move(p)), "index");
                    },
                    true);
}

}  // namespace quorvex::sdk
