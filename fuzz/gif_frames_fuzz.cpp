// The GIF reader: any bytes as a GIF file, for every screen model, and the frames it yields turned
// into screen frames.
#include <cstddef>
#include <cstdint>

#include "services/media/gif_frames.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"
#include "util/errors.h"
#include "util/log.h"

using namespace quorvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setLogSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const proto::ByteView file(data, size);
  for (const int model : {0, 1, 2}) {
    const media::ScreenSize screen = *media::screenSize(model);
    try {
      const media::GifAnimation animation = media::decodeGif(file, screen, {}, 4);
      for (const media::RgbaImage& frame : animation.frames) {
        static_cast<void>(media::toRgb565Frame(media::cropCentre(frame, screen), screen));
      }
    } catch (const DeviceError&) {
    }
  }
  return 0;
}
