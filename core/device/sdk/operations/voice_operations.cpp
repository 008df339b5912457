/*
 * Binds the VoiceController calls to operation names and gives the controller's own records their
 * JSON forms. A handler unpacks its arguments, calls the controller, and leaves the waiting and
 * conversion to a free coroutine such as replyOf, so nothing of the handler's own needs to survive
 * its return. Registration is split into single requests, the separate steps of a file transfer,
 * and sequences that do their work in one call. The controller is captured by reference and must
 * outlive the registered operations and any suspended call.
 */
#include "device/sdk/operations/voice_operations.h"

#include <utility>

#include "device/protocol/enums.h"
#include "device/sdk/operations/args.h"
#include "device/sdk/operations/progress_json.h"
#include "util/bytes_json.h"

namespace quorvex::sdk {

using nlohmann::json;

json toJson(const VoiceListEntry& v) {
  return {{"number", v.number},         {"size", v.size},         {"fileName", v.fileName},
          {"sampleRate", v.sampleRate}, {"bitDepth", v.bitDepth}, {"channels", v.channels}};
}

json toJson(const KeyVoiceMapping& v) {
  return {{"keyCode", v.keyCode}, {"voiceNumber", v.voiceNumber}, {"volume", v.volume}};
}

json toJson(const VoiceDownload& v) {
  // A download that ended early is still an ordinary result, so callers must look for the error
  // key before they use data. The presence of failedStep alone decides which form is built.
  if (v.failedStep) {
    // With failedStep "start" and statusText "busy", error reads "start: busy". Both parts are
    // also given separately, so callers need not split the text; number, size, name and data are
    // absent from this form.
    return {{"error", *v.failedStep + ": " + v.statusText}, {"step", *v.failedStep}, {"status", v.status},
            {"statusText", v.statusText}};
  }
  return {{"number", v.number}, {"size", v.size}, {"name", v.name}, {"data", bytesToJson(v.data)}};
}

namespace {

using C = VoiceController;

// The play control: 0..2 or Stop / Start / Volume.
constexpr proto::EnumMember kPlayControlMembers[] = {{"Stop", 0}, {"Start", 1}, {"Volume", 2}};
// The value listed for Volume has to agree with proto::VoicePlayControl::Volume, because playVoice
// compares the value looked up here with that enumerator to choose which field to read.
constexpr proto::EnumTable kPlayControlTable{"VoicePlayControl", kPlayControlMembers};

constexpr const char* kStatusResult = "{status, statusText}";
constexpr const char* kFileResult = "{status, statusText, number, size, fileName}";

// The field of an operation that may also be given alone, in place of its record: {number} | number.
Arg soleField(const Args& args, const char* field) {
  // Lets {"number": 3} and a bare 3 mean the same: a record gives up the named field, anything
  // else is taken as the value itself.
  const Arg a = args.at(0);
  return a.isRecord() ? a.field(field) : a;
}

// Bytes of an optional field: none when it is absent.
proto::Bytes optionalBytes(const Arg& record, const char* field) {
  const Arg f = record.opt(field);
  return f.present() ? f.bytes() : proto::Bytes{};
}

// Neither cast checks the range. Limits such as volume 0..100 appear in the argument text only,
// and the number goes on to the controller as given.
int asInt(std::int64_t v) { return static_cast<int>(v); }
std::uint32_t asU32(std::int64_t v) { return static_cast<std::uint32_t>(v); }

// Free coroutines: a suspended call owns everything it uses.
template <class Reply>
Awaitable<json> replyOf(Awaitable<Reply> request) {
  // proto::toJson is chosen by the reply type, so a new reply struct needs an overload there
  // before it can pass through here.
  co_return proto::toJson(co_await std::move(request));
}

Awaitable<json> download(C& c, int number, ProgressSink progress) {
  // Separate from replyOf, which names proto::toJson: the JSON form of a download is the overload
  // defined above in this namespace.
  co_return toJson(co_await c.readVoiceFileAll(number, std::move(progress)));
}

Awaitable<json> voiceList(C& c) {
  const std::vector<VoiceListEntry> entries = co_await c.refreshVoiceList();
  // Made an array from the start. A default json is null, so an empty voice list would otherwise
  // reach the caller as null instead of [].
  json list = json::array();
  for (const auto& e : entries) list.push_back(toJson(e));
  co_return list;
}

Awaitable<json> keyVoiceMappings(C& c) {
  const std::vector<KeyVoiceMapping> mappings = co_await c.refreshKeyVoiceMappings();
  // As in voiceList, having no mappings gives [] and not null.
  json list = json::array();
  for (const auto& e : mappings) list.push_back(toJson(e));
  co_return list;
}

void registerRequestOperations(OperationRegistry& r, C& c) {
  addOperation(r, "getVoiceParams", "()",
               "{trumpetCount, samplingDepth, samplingRate, maxKeyCount, currentKeyVoiceCount, maxVoiceIndex, playDepth}",
               [&c](Args, ProgressFn) { return replyOf(c.getVoiceParams()); });
  addOperation(r, "getTrumpetListAndPosition", "()", "{row1, col1, row2, col2}",
               [&c](Args, ProgressFn) { return replyOf(c.getTrumpetListAndPosition()); });
  addOperation(r, "playVoice", "({control: 0 Stop | 1 Start | 2 Volume, number?, volume?})", kStatusResult,
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 const int control = a.field("control").member(kPlayControlTable);
                 // The controller takes one value whose meaning depends on control. {"control": 2,
                 // "volume": 50} passes (2, 50) and needs volume; {"control": 1, "number": 3}
                 // passes (1, 3); {"control": 0} passes (0, 0), since number is optional.
                 const auto value = control == static_cast<int>(proto::VoicePlayControl::Volume)
                                        ? a.integer("volume")
                                        : a.integerOr("number", 0);
                 return replyOf(c.playVoice(control, asInt(value)));
               });
  addOperation(r, "voiceSpaceManagement", "({action: VoiceSpaceAction, number?, keyCode?})", kStatusResult,
               [&c](Args args, ProgressFn) {
                 const Arg a = args.at(0);
                 // A bare action is accepted too and behaves like a record holding only action:
                 // number and keyCode are 0 in both cases.
                 if (!a.isRecord()) return replyOf(c.voiceSpaceManagement(a.member(proto::VoiceSpaceActionTable), 0, 0));
                 const int action = a.field("action").member(proto::VoiceSpaceActionTable);
                 return replyOf(c.voiceSpaceManagement(action, asInt(a.integerOr("number", 0)),
                                                       asU32(a.integerOr("keyCode", 0))));
               });
  addOperation(r, "writeKeyVoice", "({keyCode, volume 0..100, voiceNumber})", kStatusResult,
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // All three fields are required here; none falls back to 0, so a forgotten volume
                 // cannot turn into a silent key.
                 return replyOf(c.writeKeyVoice(asU32(a.integer("keyCode")), asInt(a.integer("volume")),
                                                asInt(a.integer("voiceNumber"))));
               });
  addOperation(r, "readKeyVoice", "({keyCode} | keyCode)", "{status, statusText, keyCode, volume (0), voiceNumber}",
               [&c](Args args, ProgressFn) {
                 return replyOf(c.readKeyVoice(asU32(soleField(args, "keyCode").integer())));
               });
  addOperation(r, "readKeyVoiceByPosition", "({position} | position)", "{status, statusText, keyCode, volume, voiceNumber}",
               [&c](Args args, ProgressFn) {
                 return replyOf(c.readKeyVoiceByPosition(asInt(soleField(args, "position").integer())));
               });
}

// Each operation here is one step of a transfer. The handlers keep nothing between calls, so
// running start, chunks and stop in order is up to the caller; updateVoiceFile and
// readVoiceFileAll are the forms that take or return a whole file.
void registerTransferOperations(OperationRegistry& r, C& c) {
  addOperation(r, "startVoiceUpdate", "({number, size?, data: the file or its first 44 bytes})", kFileResult,
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 proto::Bytes data = a.field("data").bytes();
                 // Must be worked out before data is moved into the call, since a moved-from
                 // buffer no longer tells its length. The default is the length of what was given:
                 // a whole file of 1000 bytes announces 1000, but its first 44 bytes alone would
                 // announce 44, so size has to be passed along with a bare header.
                 const auto size = asU32(a.integerOr("size", static_cast<std::int64_t>(data.size())));
                 return replyOf(c.startVoiceUpdate(asInt(a.integer("number")), size, std::move(data)));
               });
  addOperation(r, "sendVoiceFile", "({offset, data: up to 58 bytes})", "{status, statusText, offset, received}",
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 proto::Bytes data = a.field("data").bytes();
                 return replyOf(c.sendVoiceFile(asU32(a.integer("offset")), std::move(data)));
               });
  addOperation(r, "stopVoiceUpdate", "({number, size, fileName})", kFileResult, [&c](Args args, ProgressFn) {
    const Arg a = args.record();
    // A missing fileName becomes an empty string, while number and size are required.
    std::string name = a.textOr("fileName", "");
    return replyOf(c.stopVoiceUpdate(asInt(a.integer("number")), asU32(a.integer("size")), std::move(name)));
  });
  addOperation(r, "readVoiceInfo", "({number} | number)", kFileResult, [&c](Args args, ProgressFn) {
    return replyOf(c.readVoiceInfo(asInt(soleField(args, "number").integer())));
  });
  addOperation(r, "startReadVoiceFile", "({number} | number)", kFileResult, [&c](Args args, ProgressFn) {
    return replyOf(c.startReadVoiceFile(asInt(soleField(args, "number").integer())));
  });
  addOperation(r, "readVoiceFile", "({offset} | offset)", "{status, statusText, number, offset, data: 56 bytes}",
               [&c](Args args, ProgressFn) {
                 return replyOf(c.readVoiceFile(asU32(soleField(args, "offset").integer())));
               });
  addOperation(r, "stopReadVoiceFile", "()", kStatusResult,
               [&c](Args, ProgressFn) { return replyOf(c.stopReadVoiceFile()); });
  addOperation(r, "playVoiceRealTime", "({control: VoiceStreamControl, index, data?: up to 60 bytes})",
               "{status, statusText, index}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Data may be left out, which gives an empty byte list, and a missing index
                 // counts as 0. The control is required and is looked up in the enum table, as the
                 // actions of voiceSpaceManagement are.
                 proto::Bytes data = optionalBytes(a, "data");
                 const int control = a.field("control").member(proto::VoiceStreamControlTable);
                 return replyOf(c.playVoiceRealTime(control, asInt(a.integerOr("index", 0)), std::move(data)));
               });
}

void registerSequenceOperations(OperationRegistry& r, C& c) {
  addOperation(r, "updateVoiceFile", "({number, fileName, data: the WAV file's bytes}), progress", kFileResult,
               [&c](Args args, ProgressFn progress) {
                 const Arg a = args.record();
                 proto::Bytes data = a.field("data").bytes();
                 std::string name = a.textOr("fileName", "");
                 // The name, the bytes and the progress callback are all moved into the call,
                 // because the handler returns while the update is still running and its locals
                 // are gone by then.
                 return replyOf(c.updateVoiceFile(asInt(a.integer("number")), std::move(name), std::move(data),
                                                  progressTo(std::move(progress))));
               },
               true);
  addOperation(r, "readVoiceFileAll", "({number} | number), progress",
               "{number, size, name, data} | {error, step, status, statusText}",
               [&c](Args args, ProgressFn progress) {
                 // progressTo adapts the registry's callback to the sink that the controller
                 // reports to. The sink is moved along through download, so it lasts as long as
                 // the read.
                 return download(c, asInt(soleField(args, "number").integer()), progressTo(std::move(progress)));
               },
               true);
  addOperation(r, "playVoiceRealTimeFlow", "({index, data: sound bytes}), progress", "{status, statusText, index}",
               [&c](Args args, ProgressFn progress) {
                 const Arg a = args.record();
                 proto::Bytes data = a.field("data").bytes();
                 return replyOf(c.playVoiceRealTimeFlow(asInt(a.integerOr("index", 0)), std::move(data),
                                                        progressTo(std::move(progress))));
               },
               true);
  // The two refresh operations take no progress and leave the last argument of addOperation at its
  // default, unlike the flows above.
  addOperation(r, "refreshVoiceList", "()", "[{number, size, fileName, sampleRate, bitDepth, channels}]",
               [&c](Args, ProgressFn) { return voiceList(c); });
  addOperation(r, "refreshKeyVoiceMappings", "()", "[{keyCode, voiceNumber, volume}]",
               [&c](Args, ProgressFn) { return keyVoiceMappings(c); });
}

}  // namespace

void registerVoiceOperations(OperationRegistry& registry, VoiceController& controller) {
  // The three helpers fill the same registry, and none of them depends on an entry made by
  // another.
  registerRequestOperations(registry, controller);
  registerTransferOperations(registry, controller);
  registerSequenceOperations(registry, controller);
}

}  // namespace quorvex::sdk
