/*
 * Copies the device identification records field by field into JSON objects keyed by the C++
 * member names. The functions share no state. Nested groups become nested objects, and the two
 * device flags of DeviceInfo come from method calls rather than stored fields.
 */
#include "device/sdk/operations/device_json.h"

namespace quorvex::proto {

nlohmann::json toJson(const ProtocolVersion& v) {
  return {{"mainVersion", v.mainVersion},
          {"subVersion", v.subVersion},
          {"hardwareVersion", v.hardwareVersion},
          {"softwareVersion", v.softwareVersion}};
}

nlohmann::json toJson(const DeviceInfo& i) {
  return {{"type", i.type},
          {"subType", i.subType},
          {"boardId", i.boardId},
          {"appVersion", i.appVersion},
          {"pcbVersion", i.pcbVersion},
          {"runModeVersion", i.runModeVersion},
          {"sn", i.sn},
          {"timestamp", i.timestamp},
          {"isthreeDevice", i.isthreeDevice()},
          {"isTouchDevice", i.isTouchDevice()}};
}

nlohmann::json toJson(const DeviceFeature& f) {
  const auto& a = f.axisType;
  const auto& c = f.connectionMode;
  const auto& b = f.basicFunctions;
  const auto& e = f.extendedFunctions;
  // The JSON library turns a brace list into an object only if each item is a pair starting with a
  // string; one item of another form would make the whole list an array.
  return {{"axisType",
           {{"mechanical", a.mechanical}, {"magnetic", a.magnetic}, {"optical", a.optical},
            {"inductive", a.inductive}, {"magnetic3D", a.magnetic3D}}},
          {"connectionMode", {{"usb", c.usb}, {"mode2_4G", c.mode2_4G}, {"ble", c.ble}}},
          {"basicFunctions", {{"rgbLighting", b.rgbLighting}, {"knob", b.knob}}},
          {"extendedFunctions",
           {{"smallScreen", e.smallScreen}, {"fullScreen", e.fullScreen}, {"hapticFeedback", e.hapticFeedback},
            {"voicePlayback", e.voicePlayback}, {"voiceRecognition", e.voiceRecognition}, {"gamepad", e.gamepad},
            {"dotMatrix", e.dotMatrix}}}};
}

nlohmann::json toJson(const Capabilities& c) {
  // Starts as an object so that a record without gates gives {} rather than null.
  nlohmann::json gates = nlohmann::json::object();
  for (const auto& [key, open] : c.gates) gates[key] = open;
  return {{"bootLoader", c.bootLoader},
          {"isthreeDevice", c.isthreeDevice},
          {"isTouchDevice", c.isTouchDevice},
          {"customCommandNotice", c.customCommandNotice},
          {"gates", gates}};
}

}  // namespace quorvex::proto
