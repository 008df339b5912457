#pragma once
// Global group (2) and group 10: each operation is one exchange through the device base's queue
// with a builder and decoder of globalSettingProtocol, and fails with "timeout" when the keyboard
// does not answer.
//
// getConfigName and setConfigName look synchronous in older facades, but both exchange with the
// keyboard, so here they are awaitable like every other operation.
#include <string>

#include "device/protocol/enums.h"
#include "device/protocol/global_setting_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

class GlobalSettingController {
 public:
  explicit GlobalSettingController(DeviceBase& base) : base_(base) {}

  // Factory reset and parameter save of one scope (or all).
  Awaitable<proto::EnumValue> GFSRestore(proto::RestoreScope scope);
  Awaitable<proto::EnumValue> GFSParamSave(proto::SaveScope scope);

  Awaitable<proto::NameList> getSystemTypeList();
  Awaitable<proto::EnumValue> getSystemType();
  Awaitable<proto::EnumValue> setSystemType(proto::OsMode os);

  Awaitable<proto::NameList> getRateOfReturnList();
  Awaitable<proto::EnumValue> getRateOfReturn();
  Awaitable<proto::EnumValue> setRateOfReturn(proto::ReportRate rate);

  // Profiles. The reply to getConfig starts 2 3 1, so it also raises "switchConfig".
  Awaitable<proto::NameList> getConfigList();
  Awaitable<proto::EnumValue> getConfig();
  Awaitable<proto::EnumValue> setConfig(proto::ConfigSlot slot);
  Awaitable<std::string> getConfigName(int index);
  // Sends the name cut to 32 UTF-8 bytes by whole characters; the reply as it came.
  Awaitable<proto::Bytes> setConfigName(int index, std::string name);

  Awaitable<proto::EnumValue> calibrationStart();
  Awaitable<proto::EnumValue> calibrationEnd();

  // Switch library: the keyboard's switch ids (empty for a keyboard whose library is online).
  Awaitable<proto::AxisList> getAxisList();
  Awaitable<int> getCurrentAxis();
  Awaitable<proto::Bytes> setDefaultAxis(int id);
  Awaitable<proto::Bytes> getDefaultAxis();

  Awaitable<proto::MacroSpaceInfo> getMacroSpaceInfo();
  Awaitable<double> getRtPrecision();
  Awaitable<proto::LightingAreas> getLightingArea();
  Awaitable<int> getDoubleLighting();
  Awaitable<int> getSpecialLighting();
  Awaitable<int> getLightingSleepTime();
  Awaitable<int> setLightingSleepTime(int minutes);

  // Group 10. The reply to a read starts 10 1 1, so it also raises "customCommand".
  Awaitable<proto::ShellColor> getDeviceShellColor();
  Awaitable<proto::ShellColor> setDeviceShellColor(proto::ShellColor colour);

  // The anti-self-display switch (Quorvex's sub-command 15, see globalSettingProtocol).
  Awaitable<bool> getShakeOptimizationSwitch();
  Awaitable<bool> setShakeOptimizationSwitch(bool on);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
