// Long transfers at a keyboard's latency: a 256 KiB firmware image, one screen frame of each
// screen model and a one-second key sound, each against a virtual keyboard answering after 2 ms.
// Prints, per transfer, the chunk exchanges per second achieved while writing and that rate as a
// share of the link-limited rate (a bare write/read loop on the same keyboard and latency).
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "device/protocol/device_protocol.h"
#include "device/sdk/device_sdk.h"
#include "media_fixtures.h"
#include "services/media/media_operations.h"
#include "sim/firmware_image.h"
#include "sim/virtual_backend.h"
#include "sim/virtual_keyboard_config.h"
#include "util/bytes_json.h"
#include "util/log.h"

namespace {

using namespace quorvex;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kLatencyMs = 2;

struct Link {
  explicit Link(const std::string& model) {
    setLogSink({});
    keyboard = &backend.plug(sim::parseVirtualKeyboard(model + ":restart=20,latency=" + std::to_string(kLatencyMs)));
    io.poll();
    io.restart();
  }
  asio::io_context io;
  sim::VirtualBackend backend{io.get_executor()};
  sim::VirtualKeyboard* keyboard = nullptr;
};

void runUntil(asio::io_context& io, const bool& done) {
  while (!done) io.run_one();
  io.restart();
}

// Exchanges per second of a bare write/read loop.
double linkRate(const std::string& model, int exchanges) {
  Link link(model);
  auto info = link.backend.enumerate().front();
  bool replied = false;
  auto connection = link.backend.open(info, [&](std::span<const std::uint8_t>) { replied = true; },
                                      [](const std::string&) {});
  const auto request = proto::deviceProtocol::getDeviceProtocol();
  const auto start = Clock::now();
  for (int i = 0; i < exchanges; ++i) {
    replied = false;
    connection->write(request.bytes);
    runUntil(link.io, replied);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  connection->close();
  return exchanges / seconds;
}

struct Measured {
  int exchanges = 0;  // chunk exchanges between the first and the last chunk record
  double seconds = 0;
};

// Permits and opens the link's keyboard.
void openFirst(Link& link, sdk::DeviceSdk& sdk) {
  sdk.deviceBase().hidService().setChooser(
      [](std::vector<hid::HidHandlePtr> c) -> Awaitable<std::vector<hid::HidHandlePtr>> { co_return c; });
  bool done = false;
  std::vector<hid::DeviceRecord> devices;
  asio::co_spawn(link.io, [&]() -> Awaitable<void> { devices = co_await sdk.getDevices(); },
                 [&](std::exception_ptr) { done = true; });
  runUntil(link.io, done);
  sdk.init(devices.front().id);
}

// Calls `op` with `args` through the facade and times the records whose step is `step`.
Measured transfer(const std::string& model, const std::string& op, const json& args, const std::string& stepField,
                  const std::string& step) {
  Link link(model);
  sdk::DeviceSdk sdk(link.io.get_executor(), link.backend);
  openFirst(link, sdk);
  bool done = false;

  Measured m;
  Clock::time_point first{}, last{};
  int records = 0;
  sdk::ProgressFn progress = [&](const json& p) {
    if (p.value(stepField, "") != step) return;
    const auto now = Clock::now();
    if (records++ == 0) first = now;
    last = now;
  };
  done = false;
  std::string failure;
  asio::co_spawn(link.io, sdk.call(op, args, progress), [&](std::exception_ptr e, json) {
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        failure = x.what();
      }
    }
    done = true;
  });
  runUntil(link.io, done);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s failed: %s\n", op.c_str(), failure.c_str());
    return m;
  }
  m.exchanges = records - 1;
  m.seconds = std::chrono::duration<double>(last - first).count();
  return m;
}

// A 75-frame 320 x 172 animation, each frame different.
std::vector<std::uint8_t> makeGif() {
  const int w = 320, h = 172;
  std::vector<testing::Rgb> palette;
  for (int i = 0; i < 256; ++i) palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
  std::vector<testing::GifFrameSpec> frames;
  for (int f = 0; f < 75; ++f) {
    auto frame = testing::solidFrame(w, h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) frame.indices[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((x + y + f) % 200);
    }
    frames.push_back(std::move(frame));
  }
  return testing::writeGif(w, h, palette, frames);
}

// A GIF to the screen as the page does it: opened once (the file crosses the bridge), then sent
// by handle with crop boxes. Times the chunk records like transfer() and counts the bytes the two
// calls and their answers carry over the bridge.
// `thumbBytes`: the timeline's thumbnails, asked for after the open, counted apart.
// `windowBytes`: the same through the window's message handler, where the file the dialog chose
// stays with the host and is named by id (the page reads it once, raw, over the window's scheme).
Measured gifToScreen(int frames, std::size_t& bridgeBytes, std::size_t& gifBytes, std::size_t& thumbBytes,
                     std::size_t& windowBytes) {
  Link link("screen");
  sdk::DeviceSdk sdk(link.io.get_executor(), link.backend);
  sdk.addServiceOperations([&sdk](sdk::OperationRegistry& r) { media::registerMediaOperations(r, &sdk.displayerController); });
  openFirst(link, sdk);
  bool done = false;

  const auto gif = makeGif();
  gifBytes = gif.size();
  // One call run to its end; null when it failed.
  auto callNow = [&](const char* name, const json& args) {
    json result;
    done = false;
    asio::co_spawn(link.io, sdk.call(name, args), [&](std::exception_ptr e, json r) {
      if (!e) result = std::move(r);
      done = true;
    });
    runUntil(link.io, done);
    return result;
  };
  const json openArgs = json::array({{{"data", base64Encode(gif)}, {"displayerType", 1}, {"gifNum", 2}}});
  const json opened = callNow("openScreenGif", openArgs);
  if (!opened.contains("handle")) {
    std::fprintf(stderr, "openScreenGif failed\n");
    return {};
  }
  json boxes = json::array();
  for (int i = 0; i < frames; ++i) boxes.push_back({{"index", i}, {"left", 40}, {"top", 18}});
  const json sendArgs = json::array({{{"handle", opened["handle"]}, {"slot", 0}, {"count", frames}, {"crops", boxes}}});
  // The page hands the file over as a binary frame (browser mode): its bytes, plus the JSON of the
  // rest of the call.
  json openWithoutData = openArgs;
  openWithoutData[0]["data"] = {{"$bytes", true}};
  const json thumbsArgs = json::array({{{"handle", opened["handle"]}}});
  const json thumbs = callNow("getScreenGifThumbs", thumbsArgs);
  thumbBytes = thumbsArgs.dump().size() + thumbs.dump().size();
  bridgeBytes = gif.size() + openWithoutData.dump().size() + opened.dump().size() + sendArgs.dump().size();
  const std::string fileId = "0f8e5a52-4c7b-4d0e-9a61-2b3c4d5e6f70";  // the form of the host's ids
  const json chosen = {{"name", "animation.gif"}, {"size", gif.size()}, {"file", fileId}};
  json openWithFile = openArgs;
  openWithFile[0]["data"] = {{"$file", fileId}};
  windowBytes = chosen.dump().size() + openWithFile.dump().size() + opened.dump().size() + sendArgs.dump().size();

  Measured m;
  Clock::time_point first{}, last{};
  int records = 0;
  sdk::ProgressFn progress = [&](const json& p) {
    if (p.value("step", "") != "isWriting") return;
    const auto now = Clock::now();
    if (records++ == 0) first = now;
    last = now;
  };
  done = false;
  asio::co_spawn(link.io, sdk.call("sendScreenGif", sendArgs, progress), [&](std::exception_ptr e, json r) {
    if (e) std::fprintf(stderr, "sendScreenGif failed\n");
    bridgeBytes += r.dump().size();
    windowBytes += r.dump().size();
    done = true;
  });
  runUntil(link.io, done);
  m.exchanges = records - 1;
  m.seconds = std::chrono::duration<double>(last - first).count();
  return m;
}

void report(const char* name, const Measured& m, double link) {
  if (m.exchanges <= 0 || m.seconds <= 0) {
    std::printf("%-28s no figure\n", name);
    return;
  }
  const double rate = m.exchanges / m.seconds;
  std::printf("%-28s %5d chunks  %7.1f exchanges/s  %6.2f %% of the link rate\n", name, m.exchanges + 1, rate,
              100.0 * rate / link);
}

}  // namespace

int main() {
  const double link = linkRate("magnetic-wired", 1000);
  std::printf("link-limited rate at %d ms: %.1f exchanges/s\n", kLatencyMs, link);

  const proto::Bytes image = sim::makeFirmwareImage({1, 3, 0, 0}, 256 * 1024);
  const json upgradeArgs = json::array({base64Encode(image), {{"toBootDelay", 100}, {"toAppDelay", 100}}});
  report("firmware image 256 KiB", transfer("magnetic-wired", "upgrade", upgradeArgs, "updateStatus", "isWriting"),
         link);

  // One frame of each screen model, RGB 5-6-5: 320 x 172, 240 x 135 and 296 x 240 pixels.
  const std::pair<const char*, std::size_t> frames[] = {
      {"screen frame, model 0", 320 * 172 * 2}, {"screen frame, model 1", 240 * 135 * 2}, {"screen frame, model 2", 296 * 240 * 2}};
  for (const auto& [name, size] : frames) {
    const proto::Bytes frame(size, 0x5A);
    const json args = json::array({0, 1, size, json::array({base64Encode(frame)})});
    report(name, transfer("screen", "updateDisplayerGIF", args, "updateStatus", "isWriting"), link);
  }

  std::size_t bridgeBytes = 0, gifBytes = 0, thumbBytes = 0, windowBytes = 0;
  report("GIF, 3 cropped frames", gifToScreen(3, bridgeBytes, gifBytes, thumbBytes, windowBytes), link);
  std::printf("%-28s %zu bytes over the bridge for a %zu byte GIF (%.3f x); thumbnails %zu bytes more (%.2f x)\n",
              "GIF to screen, bridge", bridgeBytes, gifBytes, static_cast<double>(bridgeBytes) / static_cast<double>(gifBytes),
              thumbBytes, static_cast<double>(bridgeBytes + thumbBytes) / static_cast<double>(gifBytes));
  std::printf("%-28s %zu bytes through the message handler and the %zu byte file read raw once (%.3f x)\n",
              "GIF to screen, window", windowBytes, gifBytes,
              static_cast<double>(windowBytes + gifBytes) / static_cast<double>(gifBytes));

  // One second of 16-bit sound at 16,000 samples per second, as a WAV file.
  proto::Bytes wav(44 + 32000, 0);
  const char* header = "RIFF";
  std::copy(header, header + 4, wav.begin());
  const json sound = json::array({{{"number", 1}, {"fileName", "one-second.wav"}, {"data", base64Encode(wav)}}});
  report("key sound, one second", transfer("voice-haptic", "updateVoiceFile", sound, "updateStatus", "sending"), link);
  return 0;
}
