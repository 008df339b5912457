// Every report decoder against arbitrary input reports. A keyboard (or anything that claims to
// be one) decides every byte of a reply; the decoders must turn any of them into a record or a
// clean failure, never read out of bounds or crash. Each input is tried both as it came (short
// reports included) and as the 64-byte frame the transport hands over.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "device/protocol/capabilities.h"
#include "device/protocol/codecs.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/displayer_protocol.h"
#include "device/protocol/global_setting_protocol.h"
#include "device/protocol/handle_protocol.h"
#include "device/protocol/higher_key_protocol.h"
#include "device/protocol/key_protocol.h"
#include "device/protocol/lighting_protocol.h"
#include "device/protocol/macro_protocol.h"
#include "device/protocol/performance_protocol.h"
#include "device/protocol/system_protocol.h"
#include "device/protocol/three_mode_protocol.h"
#include "device/protocol/touch_protocol.h"
#include "device/protocol/voice_protocol.h"
#include "device/sdk/event_table.h"
#include "device/sdk/operations/device_json.h"
#include "device/sdk/operations/displayer_json.h"
#include "device/sdk/operations/global_setting_json.h"
#include "device/sdk/operations/handle_json.h"
#include "device/sdk/operations/higher_key_json.h"
#include "device/sdk/operations/key_json.h"
#include "device/sdk/operations/lighting_json.h"
#include "device/sdk/operations/macro_json.h"
#include "device/sdk/operations/performance_json.h"
#include "device/sdk/operations/three_mode_json.h"
#include "device/sdk/operations/touch_json.h"
#include "device/sdk/operations/voice_json.h"

namespace {

using namespace quorvex::proto;
using nlohmann::json;

// A decoder's record as the operations hand it on; serialising checks every field is readable.
void use(const json& j) {
  // Catching here and not only in guarded() lets the rest of the same lambda run on after a record
  // that cannot be serialised. A toJson that throws is a different case: the argument is built
  // before this try is entered, so that exception ends the lambda.
  try {
    (void)j.dump();
  } catch (const json::exception&) {
    // Text fields that are not UTF-8 are refused by the serialiser, cleanly.
  }
}

// Isolates one lambda, so a decoder that throws does not keep the ones after it from seeing the
// same bytes. Exceptions not derived from std::exception pass through and end the run, as do
// memory errors and signals, which no catch can absorb.
template <class Decode>
void guarded(Decode decode) {
  try {
    decode();
  } catch (const std::exception&) {
    // A failure the decoder reports is an acceptable outcome for malformed bytes.
  }
}

// Feeds one report to each decoder below whatever its group and command bytes say, so decoders
// also meet replies meant for other commands. The guarded blocks do not depend on each other;
// order matters only inside a block.
void decodeAll(ByteView r) {
  namespace dev = deviceProtocol;
  // These share one block because capabilities() needs both records. Both are decoded before
  // anything is serialised, so if either decoder throws, the version is not serialised either.
  guarded([&] {
    const ProtocolVersion v = dev::getDeviceProtocolData(r);
    const DeviceInfo info = dev::getDeviceInfoData(r);
    use(toJson(v));
    use(toJson(info));
    use(toJson(capabilities(v, info)));
  });
  guarded([&] { use(toJson(dev::getDeviceFeatureData(r))); });

  namespace gs = globalSettingProtocol;
  guarded([&] { use(toJson(gs::GFSRestoreResult(r))); });
  guarded([&] { use(toJson(gs::GFSParamSaveResult(r))); });
  guarded([&] { use(toJson(gs::GFSSystemSettingResultList(r))); });
  guarded([&] { use(toJson(gs::GFSSystemSettingResult(r))); });
  guarded([&] { use(toJson(gs::GFSRateOfReturnListResult(r))); });
  guarded([&] { use(toJson(gs::GFSRateOfReturnResult(r))); });
  guarded([&] { use(toJson(gs::GFSConfigSwitchListResult(r))); });
  guarded([&] { use(toJson(gs::GFSConfigSwitchResult(r))); });
  // Here and wherever json(...) is used, the result converts straight to a JSON value and no
  // toJson is called.
  guarded([&] { use(json(gs::GFSConfigNameGetResult(r))); });
  guarded([&] { use(json(gs::GFSConfigNameSetResult(r))); });
  guarded([&] { use(toJson(gs::GFSCalibrationResult(r))); });
  guarded([&] { use(toJson(gs::GFSAxisLibQueryAllResult(r))); });
  guarded([&] { use(json(gs::GFSAxisLibQueryCurrentResult(r))); });
  guarded([&] { use(toJson(gs::GFSLightingAreaQueryResult(r))); });
  guarded([&] { use(json(gs::GFSDoubleLightingResult(r))); });
  guarded([&] { use(json(gs::GFSSpecialLightingResult(r))); });
  guarded([&] { use(json(gs::GFSRtPrecisionGetResult(r))); });
  guarded([&] { use(json(gs::GFSLightingSleepTimeResult(r))); });
  guarded([&] { use(toJson(gs::GFSMacroSpaceInfoGetResult(r))); });
  guarded([&] { use(json(gs::shakeOptimizationResult(r))); });
  guarded([&] { use(toJson(gs::getDeviceShellColorData(r))); });
  guarded([&] { use(toJson(gs::setDeviceShellColorData(r))); });
  guarded([&] { use(json(gs::customCommand(r))); });
  // Gets the whole report and not a slice of it, so the leading bytes are decoded as text too.
  guarded([&] { use(json(decodeUtf8(r))); });

  guarded([&] { use(toJson(threeModeProtocol::getBasicInfoData(r))); });
  guarded([&] { use(toJson(threeModeProtocol::getSetSleepTimeData(r))); });
  guarded([&] { use(toJson(threeModeProtocol::getSleepTimeData(r))); });
  guarded([&] { use(toJson(handleProtocol::getKeyboardTypeProtocolData(r))); });

  guarded([&] { use(toJson(keyProtocol::keyLayoutStyleResult(r))); });
  guarded([&] { use(toJson(keyProtocol::keyLayoutResult(r))); });
  guarded([&] { use(toJson(keyProtocol::keyCodeResult(r))); });
  guarded([&] { use(toJson(keyProtocol::getDefaultKeyLayoutResult(r))); });

  guarded([&] { use(toJson(performanceProtocol::getPerformanceData(r))); });
  // kind goes to toJson and not to the decoder, so the same bytes are decoded again for each of 0
  // to 3. One guard covers the loop: an exception at kind 1 leaves 2 and 3 untried.
  guarded([&] { for (int kind = 0; kind < 4; ++kind) use(toJson(performanceProtocol::axisRowData(r), kind)); });
  guarded([&] { use(toJson(higherKeyProtocol::higherKeyUnpackData(r))); });

  guarded([&] { use(toJson(decodeMacroWord(r))); });
  guarded([&] { use(toJson(macroProtocol::macroModeRecData(r))); });
  guarded([&] { use(toJson(macroProtocol::macroRecData(r))); });

  namespace lp = lightingProtocol;
  // The lamp is an argument of the decoder, so both values are tried on the same bytes. Each has
  // its own guard, and a failure with Single does not skip Double.
  guarded([&] { use(toJson(lp::lightingBaseData(r, LightingLamp::Single))); });
  guarded([&] { use(toJson(lp::lightingBaseData(r, LightingLamp::Double))); });
  guarded([&] { use(toJson(lp::lightingPaletteData(r))); });
  guarded([&] { use(toJson(lp::lightingCustomData(r))); });
  guarded([&] { use(toJson(lp::lightingColorCorrectionData(r))); });

  guarded([&] { use(toJson(displayerProtocol::infoData(r))); });
  guarded([&] { use(json(displayerProtocol::gifAccepted(r))); });
  guarded([&] { use(json(systemProtocol::valiDateOk(r))); });

  namespace vp = voiceProtocol;
  guarded([&] { use(toJson(vp::voiceParamsData(r))); });
  guarded([&] { use(toJson(vp::trumpetListData(r))); });
  guarded([&] { use(toJson(vp::statusData(r))); });
  guarded([&] { use(toJson(vp::fileData(r))); });
  guarded([&] { use(toJson(vp::chunkData(r))); });
  guarded([&] { use(toJson(vp::readFileData(r))); });
  guarded([&] { use(toJson(vp::streamData(r))); });
  guarded([&] { use(toJson(vp::keyVoiceData(r))); });
  guarded([&] { use(toJson(vp::keyVoiceByPositionData(r))); });
  guarded([&] { use(json(decodeVoiceFileName(r))); });

  namespace tp = touchProtocol;
  guarded([&] { use(toJson(tp::hapticParamsData(r))); });
  guarded([&] { use(toJson(tp::hapticPositionsData(r))); });
  // The string is passed to toJson, not to the decoder, so it has no influence on how the report's
  // bytes are decoded.
  guarded([&] { use(toJson(tp::sizeOrOffsetData(r), "offset")); });
  guarded([&] { use(toJson(tp::indexData(r), "index")); });
  guarded([&] { use(toJson(tp::statusData(r), "status")); });
  guarded([&] { use(toJson(tp::runtimeStatusData(r))); });
  guarded([&] { use(toJson(tp::switchData(r))); });

  // Reports the keyboard sends on its own become events by the same bytes.
  guarded([&] {
    namespace sdk = quorvex::sdk;
    // On the raw pass r may be empty, so the first byte must not be read with a bare index. A
    // group without events leaves the lambda before a key is built.
    if (!sdk::groupHasEvents(at(r, 0))) return;
    const std::string key = sdk::reportKey(r);
    // A key without a row is no failure; the report is just ignored.
    if (const sdk::EventRow* row = sdk::findEventRow(key)) {
      // The row's decoder also takes a lighting name, so both are tried. They share one guard: if
      // this call throws, the next one is skipped.
      use(row->decode(r, "SingleLighting"));
      use(row->decode(r, "DoubleLighting"));
    }
  });
}

}  // namespace

// The entry point libFuzzer calls for each input. Its result stays 0 because decoder failures are
// expected and do not make an input invalid.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view has the input's true length, so a read past the end of a 3-byte report can be noticed
  // here. In the padded frame below the same read would land on valid zero bytes.
  decodeAll(ByteView(data, size));
  Report frame{};
  // Both bounds are needed: a 3-byte input leaves the frame zero from index 3 on, and a 100-byte
  // input is cut at the frame's size, while the raw pass has already seen all 100 bytes.
  for (std::size_t i = 0; i < frame.size() && i < size; ++i) frame[i] = data[i];
  decodeAll(ByteView(frame));
  return 0;
}
