/*
 * Connects page messages to the device SDK and the host's own functions. handle starts a dispatch
 * coroutine for a message; dispatch parses it, runs a host method or an SDK operation, and answers
 * with JSON, turning failures into error replies. In the other direction, SDK events go through
 * broadcast to the listeners. Choosing a device joins both ways: choose broadcasts the candidates
 * and waits on a timer, and the page's "chooser.reply" call finds that wait in choices_ and ends
 * it. File dialogs, the fake service and the backup store are optional, and their methods throw
 * when they are not set.
 */
#include "src/bridge.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "src/bridge_message.h"
#include "src/host_options.h"
#include "util/bytes_json.h"
#include "util/errors.h"
#include "util/file_write.h"
#include "util/log.h"

namespace quorvex::host {

using nlohmann::json;

// One device question waiting for the page. The timer serves as both the time limit and the
// wake-up signal. `chosen` stays unset when no reply came, which differs from a reply with an
// empty list.
struct Bridge::PendingChoice {
  explicit PendingChoice(const Executor& ex) : timer(ex) {}
  asio::steady_timer timer;
  std::optional<std::vector<int>> chosen;
};

namespace {

// Works on its own copy and reaches two levels: a parameter itself and the fields of an object
// parameter. Binary data nested deeper stays binary.
json withBinaryAsBase64(json params) {
  auto text = [](json& v) {
    if (v.is_binary()) v = base64Encode(v.get_binary());
  };
  for (json& p : params) {
    text(p);
    if (p.is_object()) {
      for (auto& [key, field] : p.items()) text(field);
    }
  }
  return params;
}

// Invalid UTF-8 is replaced instead of making dump() throw. dispatch builds its reply text outside
// its try block, so a throw there would leave the page without an answer.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The `error` field has two shapes: a bare string for a DeviceError marked plain, otherwise an
// object with `message`. Code that reads replies must accept both.
json errorReply(const json& id, const std::exception& e) {
  if (const auto* device = dynamic_cast<const DeviceError*>(&e); device && device->plain())
    return {{"id", id}, {"ok", false}, {"error", device->what()}};
  return {{"id", id}, {"ok", false}, {"error", {{"message", e.what()}}}};
}

constexpr const char* kNoBackups = "Configuration backups are not available here";

json backupJson(const BackupRecord& r) {
  return {{"id", r.id},       {"model", r.model},       {"serial", r.serial}, {"reason", r.reason},
          {"created", r.created}, {"fileName", r.fileName}, {"plain", r.plain}, {"size", r.size}};
}

std::string stringParam(const json& params, std::size_t i, const char* what) {
  // The size test must come first, since indexing a const array past its end is undefined.
  if (params.size() <= i || !params[i].is_string()) throw DeviceError(std::string("Expected ") + what + " as a string");
  return params[i].get<std::string>();
}

// {title?, suggestedName?, filters?: [{name, extensions: [..]}]}; extensions are letters and digits only.
FileDialogRequest dialogRequest(const json& params, bool save) {
  FileDialogRequest request;
  request.save = save;
  if (params.empty() || params[0].is_null()) return request;
  const json& o = params[0];
  if (!o.is_object()) throw DeviceError("Expected the dialog's options as an object");
  request.title = o.value("title", std::string());
  request.suggestedName = o.value("suggestedName", std::string());
  if (request.suggestedName.find('/') != std::string::npos) throw DeviceError("A suggested file name cannot contain \"/\"");
  if (const auto f = o.find("filters"); f != o.end() && f->is_array()) {
    for (const json& filter : *f) {
      // Malformed filters and extensions are skipped, while options that are not an object are
      // refused as a whole.
      if (!filter.is_object()) continue;
      FileFilter out{filter.value("name", std::string()), {}};
      if (const auto e = filter.find("extensions"); e != filter.end() && e->is_array()) {
        for (const json& ext : *e) {
          if (!ext.is_string()) continue;
          const std::string text = ext.get<std::string>();
          // Extensions are given without a dot: from ["json", ".txt", "tar.gz"] only "json" stays.
          // The unsigned char matters because isalnum is undefined for negative values other than
          // EOF.
          const bool plain = !text.empty() && text.size() <= 16 &&
                             std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
          if (plain) out.extensions.push_back(text);
        }
      }
      if (!out.extensions.empty()) request.filters.push_back(std::move(out));
    }
  }
  return request;
}

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

constexpr const char* kNoFileDialogs = "File dialogs belong to the browser in browser mode";

}  // namespace

// The constructor subscribes and the destructor unsubscribes by this one list, so a name added
// here is covered on both sides.
const std::vector<std::string>& bridgeEventNames() {
  static const std::vector<std::string> names{"switchConfig", "customCommand", "lightingBase", "lightingCustom",
                                              "lightingPalette", "touchFlow",     "voiceFlow",    "usbChange",
                                              "deviceStatus",  "deviceInfo"};
  return names;
}

Bridge::Bridge(sdk::DeviceSdk& sdk, PageStorage& storage, BridgeSettings settings)
    : sdk_(sdk), storage_(storage), settings_(std::move(settings)) {
  registerHostMethods();
  for (const std::string& name : bridgeEventNames()) {
    sdk_.on(name, [this, name](const json& payload) { broadcast(name, payload); });
  }
  // The chooser is handed to the service and may be called after this object is gone, so it checks
  // this weak pointer before it uses `this`.
  std::weak_ptr<bool> alive = alive_;
  sdk_.deviceBase().hidService().setChooser(
      [this, alive](std::vector<hid::HidHandlePtr> candidates) -> Awaitable<std::vector<hid::HidHandlePtr>> {
        if (alive.expired()) co_return std::vector<hid::HidHandlePtr>{};
        co_return co_await choose(std::move(candidates));
      });
}

Bridge::~Bridge() {
  for (const std::string& name : bridgeEventNames()) sdk_.off(name);
  // Puts in a chooser that permits nothing, so a later question does not reach this object.
  sdk_.deviceBase().hidService().setChooser(
      [](std::vector<hid::HidHandlePtr>) -> Awaitable<std::vector<hid::HidHandlePtr>> { co_return std::vector<hid::HidHandlePtr>{}; });
  for (auto& [id, choice] : choices_) choice->timer.cancel();
}

int Bridge::addListener(SendFn fn) {
  const int id = nextListener_++;
  listeners_.emplace(id, std::move(fn));
  return id;
}

void Bridge::removeListener(int id) { listeners_.erase(id); }

void Bridge::broadcast(const std::string& event, const json& payload) {
  const std::string text = dump({{"event", event}, {"payload", payload}});
  // A listener may remove itself while it is called.
  const auto listeners = listeners_;
  for (const auto& [id, fn] : listeners) fn(text);
}

void Bridge::handle(std::string text, std::optional<std::string> attachment, SendFn reply, SendFn progress) {
  // The strings and callbacks are moved into the coroutine because it can go on after handle
  // returns. Nothing waits for it, so calls can overlap and replies may come in another order than
  // the messages.
  asio::co_spawn(sdk_.deviceBase().executor(),
                 dispatch(std::move(text), std::move(attachment), std::move(reply), std::move(progress)),
                 asio::detached);
}

Awaitable<void> Bridge::dispatch(std::string text, std::optional<std::string> attachment, SendFn reply, SendFn progress) {
  // Declared outside the try block so that an error reply can carry the id if the parser got as
  // far as setting it; until then it is null.
  json id = nullptr;
  json answer;
  try {
    BridgeMessage message =
        parseBridgeMessage(text, attachment, id, [this](std::string_view file) { return chosenFiles_.find(file); });
    const std::string& name = message.method;
    const json& params = message.params;
    json result;
    // Host methods are looked up first, so one of them would hide an SDK operation of the same
    // name.
    if (const auto host = hostMethods_.find(name); host != hostMethods_.end()) {
      // A copy held by this coroutine: a lambda coroutine reads its captures from the closure,
      // which must live until the co_await ends.
      const HostMethod fn = host->second;
      // The host's own methods take binary data as Base64 text, as the window's bridge sends it.
      json textParams = withBinaryAsBase64(params);
      result = co_await fn(textParams);
    } else if (sdk_.operations().find(name)) {
      const json callId = id;
      sdk::ProgressFn onProgress = [progress, callId](const json& p) {
        if (progress) progress(dump({{"event", "progress"}, {"payload", {{"id", callId}, {"progress", p}}}}));
      };
      // `params` refers to the value moved from here, so it must not be used after this call.
      result = co_await sdk_.call(name, std::move(message.params), std::move(onProgress));
    } else {
      throw DeviceError("Unknown method: " + name);
    }
    answer = {{"id", id}, {"ok", true}, {"result", std::move(result)}};
  } catch (const std::exception& e) {
    answer = errorReply(id, e);
  } catch (...) {
    answer = {{"id", id}, {"ok", false}, {"error", {{"message", "Unexpected failure"}}}};
  }
  if (reply) reply(dump(answer));
}

Awaitable<std::vector<hid::HidHandlePtr>> Bridge::choose(std::vector<hid::HidHandlePtr> candidates) {
  std::vector<hid::HidHandlePtr> chosen;
  if (candidates.empty() || listeners_.empty()) co_return chosen;
  const int requestId = nextChoice_++;
  auto choice = std::make_shared<PendingChoice>(sdk_.deviceBase().executor());
  choice->timer.expires_after(settings_.chooserTimeout);
  // Registered before the broadcast, so the request id can be found as soon as a reply arrives.
  // The local pointer keeps the timer alive after the map entry is erased.
  choices_[requestId] = choice;
  json devices = json::array();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const hid::HidDeviceInfo& info = candidates[i]->info();
    devices.push_back({{"index", i},
                       {"vendorId", info.vendorId},
                       {"productId", info.productId},
                       {"productName", info.productName},
                       {"usagePage", info.collections.empty() ? -1 : info.collections.front().usagePage}});
  }
  broadcast("chooseDevice", {{"requestId", requestId}, {"devices", devices}});
  boost::system::error_code ec;
  // Both expiry and cancel() end this wait. A cancelled wait reports an error, which goes to ec
  // instead of being thrown; the outcome is read from `chosen`, not from ec.
  co_await choice->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  choices_.erase(requestId);
  if (!choice->chosen) {
    logLine("device chooser: no answer from the page in time; nothing permitted");
    co_return chosen;
  }
  std::set<int> seen;
  for (int index : *choice->chosen) {
    // Drops repeats and indices out of range, and keeps the page's order: with three candidates, a
    // reply of [2, 2, 5, 0] gives candidates 2 and 0.
    if (index >= 0 && static_cast<std::size_t>(index) < candidates.size() && seen.insert(index).second)
      chosen.push_back(candidates[static_cast<std::size_t>(index)]);
  }
  co_return chosen;
}

// Fills the table that dispatch searches. The methods get their parameters after
// withBinaryAsBase64 and report failure by throwing, which dispatch turns into an error reply.
void Bridge::registerHostMethods() {
  hostMethods_["app.info"] = [this](const json&) -> Awaitable<json> {
    co_return json{{"name", kProductName},
                   {"version", kVersion},
                   {"identifier", kIdentifier},
                   {"mode", settings_.mode},
                   {"fileDialogs", static_cast<bool>(fileDialogs_)},
                   {"scriptedFileDialogs", scriptedFileDialogs_}};
  };
  hostMethods_["app.operations"] = [this](const json&) -> Awaitable<json> {
    json out = json::array();
    for (const auto& op : sdk_.operations().all()) out.push_back({{"name", op.name}, {"args", op.args}, {"result", op.result}});
    co_return out;
  };
  hostMethods_["storage.getItem"] = [this](const json& params) -> Awaitable<json> {
    const auto value = storage_.getItem(stringParam(params, 0, "the key"));
    // Null tells the page that the key is missing; an empty string is a stored value.
    co_return value ? json(*value) : json(nullptr);
  };
  hostMethods_["storage.setItem"] = [this](const json& params) -> Awaitable<json> {
    storage_.setItem(stringParam(params, 0, "the key"), stringParam(params, 1, "the value"));
    co_return nullptr;
  };
  hostMethods_["storage.removeItem"] = [this](const json& params) -> Awaitable<json> {
    storage_.removeItem(stringParam(params, 0, "the key"));
    co_return nullptr;
  };
  hostMethods_["storage.items"] = [this](const json&) -> Awaitable<json> { co_return storage_.items(); };
  // Opens a file chosen in the desktop's dialog: {name, size, bytes (Base64)}, or null when
  // cancelled. With {byReference: true} the host keeps the bytes and answers {name, size, file}:
  // the page reads them at kChosenFilePath + file over the window's scheme, and names them
  // {"$file": file} in a later call's parameters.
  hostMethods_["file.open"] = [this](const json& params) -> Awaitable<json> {
    if (!fileDialogs_) throw DeviceError(kNoFileDialogs);
    const bool byReference = !params.empty() && params[0].is_object() && params[0].value("byReference", false);
    // The copy belongs to this coroutine, so it lasts across the co_await even if the member is
    // replaced while the dialog is open.
    const FileDialogFn dialogs = fileDialogs_;
    const std::optional<std::string> path = co_await dialogs(dialogRequest(params, false));
    if (!path) co_return nullptr;
    std::string bytes = readChosenFile(*path);
    // Read before `bytes` is moved into chosenFiles_, after which its size is unspecified.
    const std::size_t size = bytes.size();
    if (byReference) co_return json{{"name", baseName(*path)}, {"size", size}, {"file", chosenFiles_.keep(std::move(bytes))}};
    const proto::ByteView view(reinterpret_cast<const std::uint8_t*>(bytes.data()), size);
    co_return json{{"name", baseName(*path)}, {"size", size}, {"bytes", base64Encode(view)}};
  };
  // Saves bytes (Base64, or the message's binary part) where the user chooses: {name, path}, or
  // null when cancelled.
  hostMethods_["file.save"] = [this](const json& params) -> Awaitable<json> {
    if (!fileDialogs_) throw DeviceError(kNoFileDialogs);
    // Checked, and decoded below, before the dialog opens, so the user is not asked for a place
    // when there is nothing usable to write.
    if (params.size() < 2 || !(params[1].is_string() || params[1].is_binary())) {
      throw DeviceError("Expected (options, bytes)");
    }
    const proto::Bytes bytes =
        params[1].is_binary() ? proto::Bytes(params[1].get_binary()) : base64Decode(params[1].get<std::string>());
    const FileDialogFn dialogs = fileDialogs_;
    const std::optional<std::string> path = co_await dialogs(dialogRequest(params, true));
    if (!path) co_return nullptr;
    writeFileReplacing(*path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    co_return json{{"name", baseName(*path)}, {"path", *path}};
  };
  // online.fakeService() reports; online.fakeService(true|false) switches.
  hostMethods_["online.fakeService"] = [this](const json& params) -> Awaitable<json> {
    if (!fakeService_) throw DeviceError("The fake online service is not available here");
    if (params.empty() || params[0].is_null()) co_return fakeService_->status();
    if (!params[0].is_boolean()) throw DeviceError("Expected true or false");
    co_return fakeService_->set(params[0].get<bool>());
  };
  // Configuration backups: the page hands over an exported text and gets back records; the
  // host names the files.
  hostMethods_["backups.save"] = [this](const json& params) -> Awaitable<json> {
    if (!backups_) throw DeviceError(kNoBackups);
    if (params.empty() || !params[0].is_object() || !params[0].contains("text") || !params[0]["text"].is_string())
      throw DeviceError("Expected ({model, serial, reason, fileName, text, plain})");
    const json& in = params[0];
    // Only `text` is required. Other fields that are missing or not strings become "", and
    // BackupStore::save then puts its fallback words for model, serial and reason into the file
    // name.
    auto text = [&](const char* name) { return in.contains(name) && in[name].is_string() ? in[name].get<std::string>() : ""; };
    // Filled by position, so the order must follow the members of BackupInput.
    BackupInput input{text("model"), text("serial"), text("reason"), text("fileName"), text("text"),
                      in.contains("plain") && in["plain"].is_boolean() && in["plain"].get<bool>()};
    co_return backupJson(backups_->save(input));
  };
  hostMethods_["backups.list"] = [this](const json&) -> Awaitable<json> {
    if (!backups_) throw DeviceError(kNoBackups);
    json out = json::array();
    for (const BackupRecord& r : backups_->list()) out.push_back(backupJson(r));
    co_return out;
  };
  hostMethods_["backups.read"] = [this](const json& params) -> Awaitable<json> {
    if (!backups_) throw DeviceError(kNoBackups);
    auto [record, text] = backups_->read(stringParam(params, 0, "the backup id"));
    co_return json{{"record", backupJson(record)}, {"text", std::move(text)}};
  };
  hostMethods_["backups.remove"] = [this](const json& params) -> Awaitable<json> {
    if (!backups_) throw DeviceError(kNoBackups);
    backups_->remove(stringParam(params, 0, "the backup id"));
    co_return nullptr;
  };
  // The page's answer to a "chooseDevice" event: the request id and the indices of the chosen devices.
  hostMethods_["chooser.reply"] = [this](const json& params) -> Awaitable<json> {
    if (params.size() < 2 || !params[0].is_number_integer() || !params[1].is_array())
      throw DeviceError("Expected (requestId: number, chosen: number[])");
    const auto it = choices_.find(params[0].get<int>());
    if (it == choices_.end()) throw DeviceError("No device choice is waiting with that id");
    // Only the type is checked here; choose checks the range, since it holds the candidates.
    std::vector<int> indices;
    for (const json& index : params[1]) {
      if (index.is_number_integer()) indices.push_back(index.get<int>());
    }
    // Stored before the wake-up, because choose treats an unset value as no answer. An empty list
    // is a valid reply and permits nothing.
    it->second->chosen = std::move(indices);
    it->second->timer.cancel();
    co_return true;
  };
}

}  // namespace quorvex::host
