#pragma once
// One keyboard plugged and opened before each test, for tests that call operations by name and
// check what went on the wire.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/protocol/codecs.h"
#include "link_fixture.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::testing {

// One text field of every progress record, in order.
inline std::vector<std::string> steps(const std::vector<nlohmann::json>& progress, const char* field) {
  std::vector<std::string> out;
  for (const auto& p : progress) out.push_back(p.at(field).get<std::string>());
  return out;
}

class OpsFixture : public LinkFixture {
 protected:
  // `model` is a virtual keyboard description, as `plug` takes it.
  explicit OpsFixture(std::string model) : model_(std::move(model)) {}

  void SetUp() override {
    LinkFixture::SetUp();
    kb = &plug(model_);
    makeSdk();
    id = openFirst();
    kb->clearReceived();
  }

  nlohmann::json call(const std::string& op, nlohmann::json args = nlohmann::json::array()) {
    return run(sdk->call(op, args));
  }
  nlohmann::json callWithProgress(const std::string& op, nlohmann::json args, std::vector<nlohmann::json>& progress) {
    sdk::ProgressFn onProgress = [&progress](const nlohmann::json& p) { progress.push_back(p); };
    return run(sdk->call(op, args, onProgress));
  }
  // The failure text of an operation that must fail.
  std::string failure(const std::string& op, nlohmann::json args) { return failureOf(sdk->call(op, args)); }

  // The reports of one command group the keyboard received, in order.
  std::vector<proto::Report> sentOfGroup(int group) const {
    std::vector<proto::Report> out;
    for (const auto& r : kb->received()) {
      if (r[0] == group) out.push_back(r);
    }
    return out;
  }
  // The sub-commands of those reports.
  std::vector<int> sentCommandsOfGroup(int group) const {
    std::vector<int> out;
    for (const auto& r : sentOfGroup(group)) out.push_back(r[1]);
    return out;
  }

  sim::VirtualKeyboard* kb = nullptr;
  std::string id;  // the opened keyboard's

 private:
  std::string model_;
};

}  // namespace quorvex::testing
