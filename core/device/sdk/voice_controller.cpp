#include "device/sdk/voice_controller.h"
#include "device/sdk/settle_all.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "device/protocol/enums.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/pending.h"

namespace quorvex::sdk {

namespace vp = proto::voiceProtocol;
using nlohmann::json;

namespace {

using flow::kStatusOk;

std::string failureText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

template <class T>
struct Settled {
  std::vector<std::optional<T>> results;  // empty where the operation failed
  std::exception_ptr firstFailure;
};

// Starts every operation at once (the queue sends them one by one) and waits for all of them; a
// failed one is logged and comes back empty.
template <class T>
Awaitable<Settled<T>> settleAll(const Executor& ex, std::vector<Awaitable<T>> ops, std::string what) {
  std::vector<Pending<T>> pending;
  for (auto& op : ops) pending.push_back(start(ex, std::move(op)));
  Settled<T> out;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    auto outcome = co_await settle(pending[i]);
    if (outcome.error) {
      logLine(what + " " + std::to_string(i) + " failed: " + failureText(outcome.error));
      if (!out.firstFailure) out.firstFailure = outcome.error;
    }
    out.results.push_back(std::move(outcome.value));
  }
  co_return out;
}

json readRecord(std::uint64_t current, std::uint64_t total, const char* step) {
  return flow::record("readStatus", current, total, step);
}

}  // namespace

// ---- one request each ----

Awaitable<proto::VoiceParams> VoiceController::getVoiceParams() {
  voiceParams_ = co_await base_.sendProtocol(vp::getVoiceParams(), vp::voiceParamsData);
  co_return voiceParams_;
}

Awaitable<proto::TrumpetList> VoiceController::getTrumpetListAndPosition() {
  co_return co_await base_.sendProtocol(vp::getTrumpetListAndPosition(), vp::trumpetListData);
}

Awaitable<proto::VoiceFileReply> VoiceController::startVoiceUpdate(int number, std::uint32_t size, proto::Bytes header) {
  hid::OutReport report = vp::startVoiceUpdate(number, size, header);
  co_return co_await base_.sendProtocol(std::move(report), vp::fileData);
}

Awaitable<proto::VoiceChunkReply> VoiceController::sendVoiceFile(std::uint32_t offset, proto::Bytes bytes) {
  hid::OutReport report = vp::sendVoiceFile(offset, bytes);
  co_return co_await base_.sendProtocol(std::move(report), vp::chunkData);
}

Awaitable<proto::VoiceFileReply> VoiceController::stopVoiceUpdate(int number, std::uint32_t size, std::string fileName) {
  hid::OutReport report = vp::stopVoiceUpdate(number, size, fileName);
  co_return co_await base_.sendProtocol(std::move(report), vp::fileData);
}

Awaitable<proto::VoiceFileReply> VoiceController::readVoiceInfo(int number) {
  co_return co_await base_.sendProtocol(vp::readVoiceInfo(number), vp::fileData);
}

Awaitable<proto::VoiceFileReply> VoiceController::startReadVoiceFile(int number) {
  co_return co_await base_.sendProtocol(vp::startReadVoiceFile(number), vp::fileData);
}

Awaitable<proto::VoiceDataReply> VoiceController::readVoiceFile(std::uint32_t offset) {
  co_return co_await base_.sendProtocol(vp::readVoiceFile(offset), vp::readFileData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::stopReadVoiceFile() {
  co_return co_await base_.sendProtocol(vp::stopReadVoiceFile(), vp::statusData);
}

Awaitable<proto::VoiceStreamReply> VoiceController::playVoiceRealTime(int control, int index, proto::Bytes bytes) {
  hid::OutReport report = vp::playVoiceRealTime(control, index, bytes);
  co_return co_await base_.sendProtocol(std::move(report), vp::streamData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::playVoice(int control, int value) {
  co_return co_await base_.sendProtocol(vp::playVoice(control, value), vp::statusData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::voiceSpaceManagement(int action, int number, std::uint32_t keyCode) {
  co_return co_await base_.sendProtocol(vp::voiceSpaceManagement(action, number, keyCode), vp::statusData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::writeKeyVoice(std::uint32_t keyCode, int volume, int voiceNumber) {
  co_return co_await base_.sendProtocol(vp::writeKeyVoice(keyCode, volume, voiceNumber), vp::statusData);
}

Awaitable<proto::KeyVoiceReply> VoiceController::readKeyVoice(std::uint32_t keyCode) {
  co_return co_await base_.sendProtocol(vp::readKeyVoice(keyCode), vp::keyVoiceData);
}

Awaitable<proto::KeyVoiceReply> VoiceController::readKeyVoiceByPosition(int position) {
  co_return co_await base_.sendProtocol(vp::readKeyVoiceByPosition(position), vp::keyVoiceByPositionData);
}

// ---- sequences ----

Awaitable<proto::VoiceFileReply> VoiceController::updateVoiceFile(int number, std::string fileName, proto::Bytes data,
                                                                  ProgressFn progress) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw DeviceError("Voice file too large");
  const auto size = static_cast<std::uint32_t>(data.size());
  auto start = [this, number, size, &data] {
    return startVoiceUpdate(number, size, flow::slice(data, 0, proto::kWavHeaderSize));
  };
  auto sendChunk = [this](std::uint32_t offset, proto::Bytes chunk) { return sendVoiceFile(offset, std::move(chunk)); };
  auto stop = [this, number, size, &fileName] { return stopVoiceUpdate(number, size, fileName); };
  co_return co_await flow::upload<proto::VoiceFileReply>(start, sendChunk, stop, data, proto::kWavHeaderSize,
                                                         proto::kVoiceUploadChunk, std::move(progress), "Voice");
}

Awaitable<VoiceDownload> VoiceController::readVoiceFileAll(int number, ProgressFn progress) {
  VoiceDownload out;
  out.number = number;
  sendProgress(progress, readRecord(0, 0, "start"));
  const proto::VoiceFileReply started = co_await startReadVoiceFile(number);
  out.status = started.status;
  out.statusText = started.statusText;
  if (started.status != kStatusOk) {
    logLine("Voice download refused at start: " + started.statusText);
    out.failedStep = "error:start";
    sendProgress(progress, readRecord(0, 0, "error:start"));
    co_return out;
  }
  out.size = started.size;
  out.name = started.fileName;
  sendProgress(progress, readRecord(0, out.size, "started"));
  std::uint64_t offset = 0;
  while (offset < out.size) {
    const proto::VoiceDataReply chunk = co_await readVoiceFile(static_cast<std::uint32_t>(offset));
    if (!chunk.complete()) {
      // Stopping here silently would hand back a cut file as a whole one.
      out.status = chunk.status;
      out.statusText = chunk.statusText;
      out.failedStep = "error:read";
      break;
    }
    out.data.insert(out.data.end(), chunk.data.begin(), chunk.data.end());
    offset += proto::kVoiceDownloadChunk;
    sendProgress(progress, readRecord(std::min<std::uint64_t>(offset, out.size), out.size, "reading"));
  }
  const proto::VoiceStatusReply stopped = co_await stopReadVoiceFile();
  if (out.failedStep) {
    logLine("Voice download ended early at offset " + std::to_string(offset) + ": " + out.statusText);
    sendProgress(progress, readRecord(offset, out.size, "error:read"));
    co_return out;
  }
  out.status = stopped.status;
  out.statusText = stopped.statusText;
  if (stopped.status != kStatusOk) {
    logLine("Voice download refused at stop: " + stopped.statusText);
    out.failedStep = "error:stop";
    sendProgress(progress, readRecord(offset, out.size, "error:stop"));
  } else {
    sendProgress(progress, readRecord(out.size, out.size, "done"));
  }
  co_return out;
}

Awaitable<proto::VoiceStreamReply> VoiceController::playVoiceRealTimeFlow(int index, proto::Bytes data,
                                                                          ProgressFn progress) {
  const flow::StreamControls controls{static_cast<int>(proto::VoiceStreamControl::Stop),
                                      static_cast<int>(proto::VoiceStreamControl::Start),
                                      static_cast<int>(proto::VoiceStreamControl::TransmitDirect)};
  auto send = [this, index](int control, proto::Bytes piece) { return playVoiceRealTime(control, index, std::move(piece)); };
  co_return co_await flow::stream<proto::VoiceStreamReply>(send, data, proto::kVoiceStreamChunk, controls,
                                                           std::move(progress), "Voice");
}

Awaitable<std::vector<VoiceListEntry>> VoiceController::refreshVoiceList() {
  const proto::VoiceParams params = co_await getVoiceParams();
  std::vector<Awaitable<proto::VoiceFileReply>> reads;
  for (int n = 0; n <= params.maxVoiceIndex; ++n) reads.push_back(readVoiceInfo(n));
  const auto settled = co_await settleAll(base_.executor(), std::move(reads), std::string("Voice info read"));
  std::vector<VoiceListEntry> list;
  for (const auto& r : settled.results) {
    if (!r || r->status != kStatusOk || r->fileName.empty()) continue;
    list.push_back({r->number, r->size, r->fileName, params.samplingRate, params.samplingDepth, 1});
  }
  voiceList_ = list;
  co_return list;
}

Awaitable<std::vector<KeyVoiceMapping>> VoiceController::refreshKeyVoiceMappings() {
  // The kept list is emptied before anything is read, so that a failure leaves it empty.
  keyVoiceMappings_.clear();
  const proto::VoiceParams params = co_await getVoiceParams();
  std::vector<Awaitable<proto::KeyVoiceReply>> reads;
  for (int p = 0; p < params.currentKeyVoiceCount; ++p) reads.push_back(readKeyVoiceByPosition(p));
  const auto settled = co_await settleAll(base_.executor(), std::move(reads), std::string("Key voice read"));
  if (settled.firstFailure) std::rethrow_exception(settled.firstFailure);
  std::vector<KeyVoiceMapping> list;
  for (const auto& r : settled.results) {
    if (r->status == kStatusOk && r->keyCode != 0) list.push_back({r->keyCode, r->voiceNumber, r->volume});
  }
  keyVoiceMappings_ = list;
  co_return list;
}

json toJson(const VoiceListEntry& v) {
  return {{"number", v.number},         {"size", v.size},         {"fileName", v.fileName},
          {"sampleRate", v.sampleRate}, {"bitDepth", v.bitDepth}, {"channels", v.channels}};
}

json toJson(const KeyVoiceMapping& v) {
  return {{"keyCode", v.keyCode}, {"voiceNumber", v.voiceNumber}, {"volume", v.volume}};
}

json toJson(const VoiceDownload& v) {
  if (v.failedStep) {
    return {{"error", *v.failedStep + ": " + v.statusText}, {"step", *v.failedStep}, {"status", v.status},
            {"statusText", v.statusText}};
  }
  return {{"number", v.number}, {"size", v.size}, {"name", v.name}, {"data", proto::bytesToJson(v.data)}};
}

// ---- arguments ----

MediaArgs::MediaArgs(const json& args, const Operation& op, const char* bareField) : op_(op) {
  const json arg = args.is_array() && !args.empty() ? args[0] : json();
  if (arg.is_object()) {
    record_ = arg;
  } else if (bareField && (arg.is_number() || arg.is_array() || arg.is_string())) {
    record_ = json{{bareField, arg}};
  } else if (arg.is_null()) {
    record_ = json::object();
  } else {
    badArguments(op_, 0, "is not a record");
  }
}

void MediaArgs::bad(const std::string& why) const { badArguments(op_, 0, why); }

const json* MediaArgs::find(const char* field) const {
  const auto it = record_.find(field);
  return it == record_.end() || it->is_null() ? nullptr : &*it;
}

bool MediaArgs::has(const char* field) const { return find(field) != nullptr; }

std::int64_t MediaArgs::integer(const char* field) const {
  const json* v = find(field);
  if (!v) bad(std::string("has no field ") + field);
  if (v->is_number_integer() || v->is_boolean()) return v->get<std::int64_t>();
  if (v->is_number_float() && std::isfinite(v->get<double>()) && std::fabs(v->get<double>()) < 9.0e18) {
    return static_cast<std::int64_t>(v->get<double>());
  }
  bad(std::string("field ") + field + " is not a usable number");
}

std::int64_t MediaArgs::integerOr(const char* field, std::int64_t fallback) const {
  return has(field) ? integer(field) : fallback;
}

int MediaArgs::member(const char* field, const proto::EnumTable& table) const {
  const json* v = find(field);
  if (v && v->is_string()) {
    const auto value = proto::enumValue(table, v->get<std::string>());
    if (!value) bad(std::string("field ") + field + " names no member of " + std::string(table.name));
    return *value;
  }
  return static_cast<int>(integer(field));
}

std::string MediaArgs::text(const char* field) const {
  const json* v = find(field);
  if (!v) return {};
  if (!v->is_string()) bad(std::string("field ") + field + " is not text");
  return v->get<std::string>();
}

proto::Bytes MediaArgs::bytes(const char* field, bool required) const {
  const json* v = find(field);
  if (!v) {
    if (required) bad(std::string("has no field ") + field);
    return {};
  }
  try {
    return proto::bytesFromJson(*v, field);
  } catch (const DeviceError& e) {
    bad(e.what());
  }
}

// ---- facade operations ----

namespace {

// Registers an operation whose body is a coroutine lambda without captures taking the controller,
// the arguments, the operation (for argument errors) and the progress receiver, all by value: a
// suspended call then owns everything it uses.
template <class Body>
void addVoiceOperation(OperationRegistry& registry, VoiceController& c, const char* name, const char* args,
                       const char* result, Body body, bool progress = false) {
  Operation op{name, args, result, {}, progress};
  registry.add({name, args, result, [&c, body, op](const json& a, ProgressFn p) { return body(c, a, op, std::move(p)); },
                progress});
}

using C = VoiceController;

// The play control: 0..2 or Stop / Start / Volume.
constexpr proto::EnumMember kPlayControlMembers[] = {{"Stop", 0}, {"Start", 1}, {"Volume", 2}};
constexpr proto::EnumTable kPlayControlTable{"VoicePlayControl", kPlayControlMembers};

constexpr const char* kStatusResult = "{status, statusText}";
constexpr const char* kFileResult = "{status, statusText, number, size, fileName}";

}  // namespace

void VoiceController::registerOperations(OperationRegistry& registry) {
  registerRequestOperations(registry);
  registerTransferOperations(registry);
  registerSequenceOperations(registry);
}

void VoiceController::registerRequestOperations(OperationRegistry& r) {
  addVoiceOperation(r, *this, "getVoiceParams", "()",
                    "{trumpetCount, samplingDepth, samplingRate, maxKeyCount, currentKeyVoiceCount, maxVoiceIndex, playDepth}",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      co_return proto::toJson(co_await c.getVoiceParams());
                    });
  addVoiceOperation(r, *this, "getTrumpetListAndPosition", "()", "{row1, col1, row2, col2}",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      co_return proto::toJson(co_await c.getTrumpetListAndPosition());
                    });
  addVoiceOperation(r, *this, "playVoice", "({control: 0 Stop | 1 Start | 2 Volume, number?, volume?})", kStatusResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      const int control = f.member("control", kPlayControlTable);
                      const auto value = control == static_cast<int>(proto::VoicePlayControl::Volume)
                                             ? f.integer("volume")
                                             : f.integerOr("number", 0);
                      co_return proto::toJson(co_await c.playVoice(control, static_cast<int>(value)));
                    });
  addVoiceOperation(r, *this, "voiceSpaceManagement", "({action: VoiceSpaceAction, number?, keyCode?})", kStatusResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op, "action");
                      const int action = f.member("action", proto::VoiceSpaceActionTable);
                      const auto number = static_cast<int>(f.integerOr("number", 0));
                      const auto keyCode = static_cast<std::uint32_t>(f.integerOr("keyCode", 0));
                      co_return proto::toJson(co_await c.voiceSpaceManagement(action, number, keyCode));
                    });
  addVoiceOperation(r, *this, "writeKeyVoice", "({keyCode, volume 0..100, voiceNumber})", kStatusResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      const auto keyCode = static_cast<std::uint32_t>(f.integer("keyCode"));
                      const auto volume = static_cast<int>(f.integer("volume"));
                      const auto number = static_cast<int>(f.integer("voiceNumber"));
                      co_return proto::toJson(co_await c.writeKeyVoice(keyCode, volume, number));
                    });
  addVoiceOperation(r, *this, "readKeyVoice", "({keyCode} | keyCode)", "{status, statusText, keyCode, volume (0), voiceNumber}",
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const auto keyCode = static_cast<std::uint32_t>(MediaArgs(a, op, "keyCode").integer("keyCode"));
                      co_return proto::toJson(co_await c.readKeyVoice(keyCode));
                    });
  addVoiceOperation(r, *this, "readKeyVoiceByPosition", "({position} | position)",
                    "{status, statusText, keyCode, volume, voiceNumber}",
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const auto position = static_cast<int>(MediaArgs(a, op, "position").integer("position"));
                      co_return proto::toJson(co_await c.readKeyVoiceByPosition(position));
                    });
}

void VoiceController::registerTransferOperations(OperationRegistry& r) {
  addVoiceOperation(r, *this, "startVoiceUpdate", "({number, size?, data: the file or its first 44 bytes})", kFileResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data");
                      const auto size = static_cast<std::uint32_t>(f.integerOr("size", static_cast<std::int64_t>(data.size())));
                      const auto number = static_cast<int>(f.integer("number"));
                      co_return proto::toJson(co_await c.startVoiceUpdate(number, size, std::move(data)));
                    });
  addVoiceOperation(r, *this, "sendVoiceFile", "({offset, data: up to 58 bytes})", "{status, statusText, offset, received}",
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data");
                      const auto offset = static_cast<std::uint32_t>(f.integer("offset"));
                      co_return proto::toJson(co_await c.sendVoiceFile(offset, std::move(data)));
                    });
  addVoiceOperation(r, *this, "stopVoiceUpdate", "({number, size, fileName})", kFileResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      std::string name = f.text("fileName");
                      const auto number = static_cast<int>(f.integer("number"));
                      const auto size = static_cast<std::uint32_t>(f.integer("size"));
                      co_return proto::toJson(co_await c.stopVoiceUpdate(number, size, std::move(name)));
                    });
  addVoiceOperation(r, *this, "readVoiceInfo", "({number} | number)", kFileResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const auto number = static_cast<int>(MediaArgs(a, op, "number").integer("number"));
                      co_return proto::toJson(co_await c.readVoiceInfo(number));
                    });
  addVoiceOperation(r, *this, "startReadVoiceFile", "({number} | number)", kFileResult,
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const auto number = static_cast<int>(MediaArgs(a, op, "number").integer("number"));
                      co_return proto::toJson(co_await c.startReadVoiceFile(number));
                    });
  addVoiceOperation(r, *this, "readVoiceFile", "({offset} | offset)", "{status, statusText, number, offset, data: 56 bytes}",
                    [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const auto offset = static_cast<std::uint32_t>(MediaArgs(a, op, "offset").integer("offset"));
                      co_return proto::toJson(co_await c.readVoiceFile(offset));
                    });
  addVoiceOperation(r, *this, "stopReadVoiceFile", "()", kStatusResult,
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      co_return proto::toJson(co_await c.stopReadVoiceFile());
                    });
  addVoiceOperation(r, *this, "playVoiceRealTime", "({control: VoiceStreamControl, index, data?: up to 60 bytes})",
                    "{status, statusText, index}", [](C& c, json a, Operation op, ProgressFn) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data", false);
                      const int control = f.member("control", proto::VoiceStreamControlTable);
                      const auto index = static_cast<int>(f.integerOr("index", 0));
                      co_return proto::toJson(co_await c.playVoiceRealTime(control, index, std::move(data)));
                    });
}

void VoiceController::registerSequenceOperations(OperationRegistry& r) {
  addVoiceOperation(r, *this, "updateVoiceFile", "({number, fileName, data: the WAV file's bytes}), progress",
                    kFileResult, [](C& c, json a, Operation op, ProgressFn p) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data");
                      std::string name = f.text("fileName");
                      const auto number = static_cast<int>(f.integer("number"));
                      co_return proto::toJson(co_await c.updateVoiceFile(number, std::move(name), std::move(data), std::move(p)));
                    },
                    true);
  addVoiceOperation(r, *this, "readVoiceFileAll", "({number} | number), progress",
                    "{number, size, name, data} | {error, step, status, statusText}",
                    [](C& c, json a, Operation op, ProgressFn p) -> Awaitable<json> {
                      const auto number = static_cast<int>(MediaArgs(a, op, "number").integer("number"));
                      co_return toJson(co_await c.readVoiceFileAll(number, std::move(p)));
                    },
                    true);
  addVoiceOperation(r, *this, "playVoiceRealTimeFlow", "({index, data: sound bytes}), progress",
                    "{status, statusText, index}", [](C& c, json a, Operation op, ProgressFn p) -> Awaitable<json> {
                      const MediaArgs f(a, op);
                      proto::Bytes data = f.bytes("data");
                      const auto index = static_cast<int>(f.integerOr("index", 0));
                      co_return proto::toJson(co_await c.playVoiceRealTimeFlow(index, std::move(data), std::move(p)));
                    },
                    true);
  addVoiceOperation(r, *this, "refreshVoiceList", "()", "[{number, size, fileName, sampleRate, bitDepth, channels}]",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      const auto entries = co_await c.refreshVoiceList();
                      json list = json::array();
                      for (const auto& e : entries) list.push_back(toJson(e));
                      co_return list;
                    });
  addVoiceOperation(r, *this, "refreshKeyVoiceMappings", "()", "[{keyCode, voiceNumber, volume}]",
                    [](C& c, json, Operation, ProgressFn) -> Awaitable<json> {
                      const auto mappings = co_await c.refreshKeyVoiceMappings();
                      json list = json::array();
                      for (const auto& e : mappings) list.push_back(toJson(e));
                      co_return list;
                    });
}

}  // namespace quorvex::sdk
