#pragma once
// The bridge between the page and the core: JSON messages {id, method, params} are answered with
// {id, ok: true, result} or {id, ok: false, error}; events go out as {event, payload}. Every device
// operation of the SDK is callable by its name; the host's own services have dotted names
// ("app.info", "storage.getItem", "chooser.reply", "file.open", "online.fakeService",
// "backups.list", ...). Progress of a long operation arrives as
// {event: "progress", payload: {id, progress}} for the call with that id.
//
// Everything here runs on the core's executor; the transports (WebSocket, web view) carry the text.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "device/sdk/device_sdk.h"
#include "sim/fake_service_switch.h"
#include "src/backup_store.h"
#include "src/chosen_files.h"
#include "src/bridge_message.h"
#include "src/file_dialogs.h"
#include "src/page_storage.h"
#include "util/asio.h"

namespace quorvex::host {

// Receives one outgoing message as JSON text, on the core's executor.
using SendFn = std::function<void(std::string text)>;

struct BridgeSettings {
  std::string mode;  // "native" or "browser", reported by app.info
  // How long the device chooser waits for the page's answer before permitting nothing.
  std::chrono::milliseconds chooserTimeout = std::chrono::minutes(2);
};

// The device events pushed to every page.
const std::vector<std::string>& bridgeEventNames();

class Bridge {
 public:
  Bridge(sdk::DeviceSdk& sdk, PageStorage& storage, BridgeSettings settings);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Answers one message. `attachment` holds the raw bytes of a binary message: each parameter that
  // is {"$bytes": true} receives them. The reply goes to `reply`, the call's progress to `progress`.
  void handle(std::string text, std::optional<std::string> attachment, SendFn reply, SendFn progress);

  // A page that receives events; the id removes it.
  int addListener(SendFn fn);
  void removeListener(int id);
  // Sends an event to every page.
  void broadcast(const std::string& event, const nlohmann::json& payload);

  // The desktop's file dialogs (native window); without them "file.open" and "file.save" answer
  // that the browser's own file handling is to be used.
  // `scripted`: the dialogs answer without asking anyone (the window check); app.info says so.
  void setFileDialogs(FileDialogFn dialogs, bool scripted = false) {
    fileDialogs_ = std::move(dialogs);
    scriptedFileDialogs_ = scripted && fileDialogs_;
  }
  // The files chosen in those dialogs and kept for the page (read by the window's scheme).
  const ChosenFiles& chosenFiles() const { return chosenFiles_; }
  // The fake online service switch ("online.fakeService"); without it the switch is unavailable.
  void setFakeServiceSwitch(sim::FakeServiceSwitch* fake) { fakeService_ = fake; }
  // The configuration backups ("backups.save", "backups.list", "backups.read", "backups.remove");
  // without a store they answer that backups are unavailable.
  void setBackupStore(BackupStore* store) { backups_ = store; }

 private:
  using HostMethod = std::function<Awaitable<nlohmann::json>(const nlohmann::json& params)>;
  struct PendingChoice;

  Awaitable<void> dispatch(std::string text, std::optional<std::string> attachment, SendFn reply, SendFn progress);
  Awaitable<std::vector<hid::HidHandlePtr>> choose(std::vector<hid::HidHandlePtr> candidates);
  void registerHostMethods();

  sdk::DeviceSdk& sdk_;
  PageStorage& storage_;
  BridgeSettings settings_;
  std::map<std::string, HostMethod, std::less<>> hostMethods_;
  FileDialogFn fileDialogs_;
  bool scriptedFileDialogs_ = false;
  ChosenFiles chosenFiles_;
  sim::FakeServiceSwitch* fakeService_ = nullptr;
  BackupStore* backups_ = nullptr;
  std::map<int, SendFn> listeners_;
  int nextListener_ = 1;
  std::map<int, std::shared_ptr<PendingChoice>> choices_;
  int nextChoice_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvex::host
