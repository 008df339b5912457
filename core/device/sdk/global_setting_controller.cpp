/*
 * Reads and changes the keyboard's global settings. A method builds a request with
 * globalSettingProtocol, sends it through DeviceBase and returns what the matching decoder makes
 * of the reply. Setters take typed values and, where the protocol works with names, convert them
 * with enumName first. No setting is stored here, so a result reflects the reply to that call and
 * not a remembered value.
 */
#include "device/sdk/global_setting_controller.h"

#include <utility>

namespace quorvex::sdk {

namespace gp = proto::globalSettingProtocol;

// The scope travels as its name, which the builder turns into the request. The result is decoded
// from the reply, not copied from the argument.
Awaitable<proto::EnumValue> GlobalSettingController::GFSRestore(proto::RestoreScope scope) {
  hid::OutReport request = gp::GFSRestore(proto::enumName(scope));
  co_return co_await base_.sendProtocol(std::move(request), gp::GFSRestoreResult);
}
// Works like GFSRestore but with the save builder and its own decoder; the two scope types are
// separate and cannot be swapped by mistake.
Awaitable<proto::EnumValue> GlobalSettingController::GFSParamSave(proto::SaveScope scope) {
  hid::OutReport request = gp::GFSParamSave(proto::enumName(scope));
  co_return co_await base_.sendProtocol(std::move(request), gp::GFSParamSaveResult);
}

// Lists use a builder and decoder of their own, apart from those for the single current value.
Awaitable<proto::NameList> GlobalSettingController::getSystemTypeList() {
  co_return co_await base_.sendProtocol(gp::GFSSystemSettingList("ReadList"), gp::GFSSystemSettingResultList);
}
Awaitable<proto::EnumValue> GlobalSettingController::getSystemType() {
  co_return co_await base_.sendProtocol(gp::GFSSystemSetting("Read"), gp::GFSSystemSettingResult);
}
// Shares its builder and decoder with getSystemType; the word "Write" and the added name make it a
// change. The caller gets the value decoded from the reply, which can be compared with the one
// asked for.
Awaitable<proto::EnumValue> GlobalSettingController::setSystemType(proto::OsMode os) {
  hid::OutReport request = gp::GFSSystemSetting("Write", proto::enumName(os));
  co_return co_await base_.sendProtocol(std::move(request), gp::GFSSystemSettingResult);
}

Awaitable<proto::NameList> GlobalSettingController::getRateOfReturnList() {
  co_return co_await base_.sendProtocol(gp::GFSRateOfReturnList(), gp::GFSRateOfReturnListResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::getRateOfReturn() {
  co_return co_await base_.sendProtocol(gp::GFSRateOfReturn("Read"), gp::GFSRateOfReturnResult);
}
// Follows the same read and write pattern as setSystemType, so a change to GFSRateOfReturnResult
// affects both reading and setting the rate.
Awaitable<proto::EnumValue> GlobalSettingController::setRateOfReturn(proto::ReportRate rate) {
  hid::OutReport request = gp::GFSRateOfReturn("Write", proto::enumName(rate));
  co_return co_await base_.sendProtocol(std::move(request), gp::GFSRateOfReturnResult);
}

Awaitable<proto::NameList> GlobalSettingController::getConfigList() {
  co_return co_await base_.sendProtocol(gp::GFSConfigSwitchList("ReadList"), gp::GFSConfigSwitchListResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::getConfig() {
  co_return co_await base_.sendProtocol(gp::GFSConfigSwitch("Read"), gp::GFSConfigSwitchResult);
}
// Uses the same decoder as getConfig, so reading and switching profiles give results of the same
// form.
Awaitable<proto::EnumValue> GlobalSettingController::setConfig(proto::ConfigSlot slot) {
  hid::OutReport request = gp::GFSConfigSwitch("Write", proto::enumName(slot));
  co_return co_await base_.sendProtocol(std::move(request), gp::GFSConfigSwitchResult);
}
// The index goes to the builder unchecked by this method.
Awaitable<std::string> GlobalSettingController::getConfigName(int index) {
  co_return co_await base_.sendProtocol(gp::GFSConfigNameGet(index), gp::GFSConfigNameGetResult);
}
// `name` is taken by value, so the text lives in the coroutine for as long as the exchange needs
// it.
Awaitable<proto::Bytes> GlobalSettingController::setConfigName(int index, std::string name) {
  co_return co_await base_.sendProtocol(gp::GFSConfigNameSet(index, name), gp::GFSConfigNameSetResult);
}

// Start and end are the same request with "Open" or "Close". Nothing here remembers that a
// calibration is running, so the caller has to pair the two calls.
Awaitable<proto::EnumValue> GlobalSettingController::calibrationStart() {
  co_return co_await base_.sendProtocol(gp::GFSCalibration("Open"), gp::GFSCalibrationResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::calibrationEnd() {
  co_return co_await base_.sendProtocol(gp::GFSCalibration("Close"), gp::GFSCalibrationResult);
}

Awaitable<proto::AxisList> GlobalSettingController::getAxisList() {
  co_return co_await base_.sendProtocol(gp::GFSAxisLibQuery("All"), gp::GFSAxisLibQueryAllResult);
}
// Sends the same "All" query as getAxisList and differs only in the decoder, which takes the
// current switch from the reply. A caller that needs both values pays for two exchanges.
Awaitable<int> GlobalSettingController::getCurrentAxis() {
  co_return co_await base_.sendProtocol(gp::GFSAxisLibQuery("All"), gp::GFSAxisLibQueryCurrentResult);
}
// The reply to setting or reading the default switch is returned as bytes, so interpreting it is
// left to the caller.
Awaitable<proto::Bytes> GlobalSettingController::setDefaultAxis(int id) {
  co_return co_await base_.sendProtocol(gp::GFSDefaultAxisSet(id), proto::toBytes);
}
Awaitable<proto::Bytes> GlobalSettingController::getDefaultAxis() {
  co_return co_await base_.sendProtocol(gp::GFSDefaultAxisGet(), proto::toBytes);
}

Awaitable<proto::MacroSpaceInfo> GlobalSettingController::getMacroSpaceInfo() {
  co_return co_await base_.sendProtocol(gp::GFSMacroSpaceInfoGet(), gp::GFSMacroSpaceInfoGetResult);
}
// Returned as a double, unlike the whole numbers of the lighting queries below.
Awaitable<double> GlobalSettingController::getRtPrecision() {
  co_return co_await base_.sendProtocol(gp::GFSRtPrecisionGet(), gp::GFSRtPrecisionGetResult);
}
Awaitable<proto::LightingAreas> GlobalSettingController::getLightingArea() {
  co_return co_await base_.sendProtocol(gp::GFSLightingAreaQuery(), gp::GFSLightingAreaQueryResult);
}
Awaitable<int> GlobalSettingController::getDoubleLighting() {
  co_return co_await base_.sendProtocol(gp::GFSDoubleLightingQuery(), gp::GFSDoubleLightingResult);
}
Awaitable<int> GlobalSettingController::getSpecialLighting() {
  co_return co_await base_.sendProtocol(gp::GFSSpecialLightingQuery(), gp::GFSSpecialLightingResult);
}
Awaitable<int> GlobalSettingController::getLightingSleepTime() {
  co_return co_await base_.sendProtocol(gp::GFSLightingSleepTimeGet(), gp::GFSLightingSleepTimeResult);
}
// Decodes with the same function as the getter, so the minutes returned come from the reply and
// not from the argument.
Awaitable<int> GlobalSettingController::setLightingSleepTime(int minutes) {
  co_return co_await base_.sendProtocol(gp::GFSLightingSleepTimeSet(minutes), gp::GFSLightingSleepTimeResult);
}

Awaitable<proto::ShellColor> GlobalSettingController::getDeviceShellColor() {
  co_return co_await base_.sendProtocol(gp::getDeviceShellColor("Read"), gp::getDeviceShellColorData);
}
// Unlike the settings above, reading and writing the colour have separate builders and separate
// decoders, so a change to the reply layout may have to be made in both.
Awaitable<proto::ShellColor> GlobalSettingController::setDeviceShellColor(proto::ShellColor colour) {
  co_return co_await base_.sendProtocol(gp::setDeviceShellColor("Write", colour), gp::setDeviceShellColorData);
}

Awaitable<bool> GlobalSettingController::getShakeOptimizationSwitch() {
  co_return co_await base_.sendProtocol(gp::shakeOptimizationGet(), gp::shakeOptimizationResult);
}
// The bool returned is the state decoded from the reply, not a sign of success; switching off can
// therefore rightly give false.
Awaitable<bool> GlobalSettingController::setShakeOptimizationSwitch(bool on) {
  co_return co_await base_.sendProtocol(gp::shakeOptimizationSet(on), gp::shakeOptimizationResult);
}

}  // namespace quorvex::sdk
