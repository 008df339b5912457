/*
 * Binds operation names to the configuration-file and online-service code.
 * registerServiceOperations stores lambdas in the registry; each passes its JSON arguments to a
 * coroutine here, which calls the config functions or the online client and returns a JSON result.
 * Exports go from the keyboard through an inner JSON document to file text, and imports go the
 * other way. The two functions that take a path run the same steps directly, with the caller's
 * settings instead of a shared ServiceContext.
 */
#include "services/service_operations.h"

#include "services/config/config_export.h"
#include "services/config/config_file.h"
#include "services/config/config_import.h"
#include "services/config/config_ops.h"
#include "services/online/online_client.h"
#include "util/bytes_json.h"

namespace quorvex::services {

namespace {

using nlohmann::json;
using sdk::ProgressFn;

// These operations are reachable from the page, which must not make the program read or write a
// file it names: files travel as their contents, and paths come only from the user's own choice
// (the host's file dialogs, the command line's arguments).
constexpr const char* kNoPaths = "Configuration files are passed by their contents, not by a path";

// The file argument of an import: {text} (the file's text) or {bytes} (its bytes as Base64).
std::string importText(const json& file) {
  // When both members are present, a string "text" wins and "bytes" is not looked at.
  if (file.is_object() && file.contains("text") && file["text"].is_string()) return file["text"].get<std::string>();
  if (file.is_object() && file.contains("bytes") && (file["bytes"].is_string() || file["bytes"].is_binary())) {
    // A JSON binary value is used as it is; only a string is decoded. For example {"bytes":
    // "e30="} decodes to the two characters {}.
    const proto::Bytes bytes = file["bytes"].is_binary() ? proto::Bytes(file["bytes"].get_binary())
                                                         : base64Decode(file["bytes"].get<std::string>());
    return std::string(bytes.begin(), bytes.end());
  }
  // A bare string or an object with "path" gets the message that explains the rule; other shapes,
  // such as {"text": 5}, get the general read failure.
  if (file.is_string() || (file.is_object() && file.contains("path"))) throw DeviceError(kNoPaths);
  throw DeviceError(kReadFileFailed);
}

// Reads the optional import arguments by position; importOp has already checked that args is an
// array. A missing or mistyped argument leaves the ImportTarget default, except "sections", which
// goes to importSectionsFrom whatever its type.
ImportTarget importTarget(const json& args) {
  ImportTarget t;
  // Each size check must come before the index: args is const, so indexing past its end is
  // undefined instead of adding a null.
  if (args.size() > 1 && args[1].is_array()) t.currentKeys = args[1];
  if (args.size() > 2 && args[2].is_object()) {
    const json& k = args[2];
    if (k.contains("isAxisStatus") && k["isAxisStatus"].is_string()) t.isAxisStatus = k["isAxisStatus"].get<std::string>();
    if (k.contains("pid") && k["pid"].is_number_integer()) t.pid = k["pid"].get<int>();
    if (k.contains("vid") && k["vid"].is_number_integer()) t.vid = k["vid"].get<int>();
  }
  if (args.size() > 3 && args[3].is_object() && args[3].contains("sections")) t.sections = importSectionsFrom(args[3]["sections"]);
  return t;
}

// ctx and args are taken by value because the coroutine can outlive the registry's call; copies in
// its frame stay valid across each co_await. sdk is only a reference and must live until the
// coroutine ends.
Awaitable<json> exportOp(sdk::DeviceSdk& sdk, std::shared_ptr<ServiceContext> ctx, json args, ProgressFn progress,
                         bool encrypted) {
  // A null first argument counts as no argument.
  if (args.is_array() && !args.empty() && !args[0].is_null()) throw DeviceError(kNoPaths);
  const json inner = co_await buildConfigDocument(sdk, std::move(progress));
  std::string text;
  // Only building the file text gets the export prefix; a failure while reading the keyboard
  // leaves buildConfigDocument unchanged.
  try {
    text = encrypted ? makeConfigFile(inner, ctx->settings.configPassphrase) : makePlainConfigFile(inner);
  } catch (const std::exception& e) {
    throw DeviceError(std::string(kExportFailed) + e.what());
  }
  co_return json{{"fileName", kConfigFileName}, {"mediaType", kConfigMediaType}, {"text", std::move(text)}};
}

Awaitable<json> importOp(sdk::DeviceSdk& sdk, std::shared_ptr<ServiceContext> ctx, json args, ProgressFn progress,
                         bool encrypted) {
  if (!args.is_array() || args.empty()) throw DeviceError(kReadFileFailed);
  const std::string text = importText(args[0]);
  // The file is decoded before importConfigDocument starts, so an unreadable file or a wrong
  // passphrase that makes decoding throw ends the import before that call.
  json inner = encrypted ? readConfigFile(text, ctx->settings.configPassphrase) : readPlainConfigFile(text);
  ImportTarget target = importTarget(args);
  co_return co_await importConfigDocument(sdk, std::move(inner), std::move(target), std::move(progress));
}

// Reads and checks a file without writing anything: what it holds, for a preview.
Awaitable<json> inspectOp(sdk::DeviceSdk& sdk, std::shared_ptr<ServiceContext> ctx, json args) {
  if (!args.is_array() || args.empty()) throw DeviceError(kReadFileFailed);
  // Only a JSON true selects the plain format; 1 or "true" still means an encrypted file.
  const bool plain = args.size() > 1 && args[1].is_boolean() && args[1].get<bool>();
  const std::string text = importText(args[0]);
  const json inner = plain ? readPlainConfigFile(text) : readConfigFile(text, ctx->settings.configPassphrase);
  // Stays null if openedDevice throws DeviceError; other exceptions still end the operation.
  json opened = nullptr;
  try {
    opened = openedDevice(sdk);
  } catch (const DeviceError&) {
    // No keyboard open: the preview cannot say whether the file fits it.
  }
  co_return summarizeConfigDocument(inner, opened);
}

// The board of the opened keyboard, or the one the argument names ({boardId, vid, pid}).
Awaitable<BoardQuery> boardQuery(sdk::DeviceSdk& sdk, json args) {
  BoardQuery q;
  // Any object counts as naming a board, even {}: missing members become 0 and the open keyboard
  // is not asked.
  if (args.is_array() && !args.empty() && args[0].is_object()) {
    const json& a = args[0];
    q.boardId = a.value("boardId", 0u);
    q.vid = a.value("vid", 0);
    q.pid = a.value("pid", 0);
    co_return q;
  }
  // The vendor and product ids come from the opened device's record, while the board id has to be
  // asked of the keyboard.
  const json device = openedDevice(sdk);
  const proto::DeviceInfo info = co_await sdk.getDevicesInfo();
  q.boardId = info.boardId;
  q.vid = device["vendorId"].get<int>();
  q.pid = device["productId"].get<int>();
  co_return q;
}

// Selects the request, so that one coroutine can serve the four online operations.
enum class OnlineOp { AxisList, AxisListV3, FirmwarePack, Download };

Awaitable<json> onlineOp(sdk::DeviceSdk& sdk, std::shared_ptr<ServiceContext> ctx, json args, OnlineOp which) {
  // The client belongs to ctx->online; the ctx held in this coroutine's frame keeps it alive while
  // a request is awaited.
  OnlineClient& client = ctx->online->client();
  switch (which) {
    case OnlineOp::AxisList: co_return co_await client.getAxisList();
    case OnlineOp::AxisListV3: {
      const BoardQuery q = co_await boardQuery(sdk, std::move(args));
      co_return co_await client.getAxisListV3(q);
    }
    case OnlineOp::FirmwarePack: {
      const BoardQuery q = co_await boardQuery(sdk, std::move(args));
      co_return co_await client.getFirmwarePack(q);
    }
    case OnlineOp::Download: {
      if (!args.is_array() || args.empty() || !args[0].is_string()) throw DeviceError("onlineDownloadFirmware needs an address");
      std::string url = args[0].get<std::string>();
      const std::string bytes = co_await client.downloadFirmware(std::move(url));
      // The view borrows from bytes, which must stay alive until the encoding is done. "size"
      // counts raw bytes, not Base64 characters: a 4-byte image gives size 4 and 8 characters.
      const proto::ByteView view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      co_return json{{"size", bytes.size()}, {"image", base64Encode(view)}};
    }
  }
  co_return nullptr;
}

}  // namespace

// online is built from the member settings, since s has been moved from by then. This relies on
// settings being declared before online in the struct.
ServiceContext::ServiceContext(ServiceSettings s) : settings(std::move(s)), online(std::make_unique<OnlineClients>(settings)) {}
// Defined here because the header only forward-declares OnlineClients, and unique_ptr needs the
// complete type to delete it.
ServiceContext::~ServiceContext() = default;

// settings is held by reference, so the caller must keep it alive until the coroutine finishes.
Awaitable<json> exportConfigurationFile(sdk::DeviceSdk& sdk, const ServiceSettings& settings, std::string path,
                                        bool encrypted, ProgressFn progress) {
  const json inner = co_await buildConfigDocument(sdk, std::move(progress));
  const std::string text = encrypted ? makeConfigFile(inner, settings.configPassphrase) : makePlainConfigFile(inner);
  // Writing comes last, so a failure while reading the keyboard or building the text leaves the
  // target file untouched.
  writeConfigFileText(path, text);
  co_return json{{"path", path}, {"size", text.size()}};
}

Awaitable<json> importConfigurationFile(sdk::DeviceSdk& sdk, const ServiceSettings& settings, std::string path,
                                        bool encrypted, ProgressFn progress) {
  const std::string text = readConfigFileText(path);
  json inner = encrypted ? readConfigFile(text, settings.configPassphrase) : readPlainConfigFile(text);
  // The empty target leaves every ImportTarget field at its default; importOp fills it from the
  // caller's arguments.
  co_return co_await importConfigDocument(sdk, std::move(inner), {}, std::move(progress));
}

void registerServiceOperations(sdk::OperationRegistry& registry, sdk::DeviceSdk& sdk, std::shared_ptr<ServiceContext> ctx) {
  // The lambdas copy this pointer and share ownership of ctx, so the context lives as long as they
  // do, but the SDK must outlive their use by its owner's care.
  sdk::DeviceSdk* s = &sdk;
  // Two passes give four names: exportConfiguration and importConfiguration, then the same with
  // NOEncrypt in the middle.
  for (const bool encrypted : {true, false}) {
    const std::string infix = encrypted ? "" : "NOEncrypt";
    registry.add({"export" + infix + "Configuration", "()", "{fileName, mediaType, text}",
                  [s, ctx, encrypted](const json& args, ProgressFn progress) -> Awaitable<json> {
                    return exportOp(*s, ctx, args, std::move(progress), encrypted);
                  },
                  true});
    registry.add({"import" + infix + "Configuration",
                  "(file: {text} | {bytes: base64}, currentKeys?: key record[], keyboard?: {isAxisStatus, pid, vid}, "
                  "options?: {sections?: (\"layers\" | \"performance\" | \"advancedKeys\" | \"macros\" | \"lighting\")[]})",
                  "{success, writes, failed, error?}",
                  [s, ctx, encrypted](const json& args, ProgressFn progress) -> Awaitable<json> {
                    return importOp(*s, ctx, args, std::move(progress), encrypted);
                  },
                  true});
  }
  registry.add({"inspectConfiguration", "(file: {text} | {bytes: base64}, plain?: boolean)",
                "{keyboardName, pid, vid, firmwareVersion, protocolVersion, exportedAt, sn, sameModel, "
                "sections: {layers, performance, advancedKeys, macros, lighting}}",
                [s, ctx](const json& args, ProgressFn) -> Awaitable<json> { return inspectOp(*s, ctx, args); }});
  const std::pair<const char*, OnlineOp> online[] = {{"onlineGetAxisList", OnlineOp::AxisList},
                                                     {"onlineGetAxisListV3", OnlineOp::AxisListV3},
                                                     {"onlineGetFirmwarePack", OnlineOp::FirmwarePack}};
  // which is captured by value because the table is gone by the time an operation runs.
  for (const auto& [name, which] : online) {
    registry.add({name, which == OnlineOp::AxisList ? "()" : "(board?: {boardId, vid, pid}, default the open keyboard)",
                  which == OnlineOp::FirmwarePack ? "{firmware, firmwares}" : "the service's data",
                  [s, ctx, which](const json& args, ProgressFn) -> Awaitable<json> { return onlineOp(*s, ctx, args, which); }});
  }
  registry.add({"onlineDownloadFirmware", "(url: string)", "{size, image: base64}",
                [s, ctx](const json& args, ProgressFn) -> Awaitable<json> {
                  return onlineOp(*s, ctx, args, OnlineOp::Download);
                }});
}

}  // namespace quorvex::services
