/*
 * Passes calls on to several backends in the order they were given and gathers their devices into
 * one list. Enumeration also rebuilds the table of which backend reported which path, and opening
 * looks up its backend there, so a device must appear in the latest enumeration before it can be
 * opened.
 */
#include "device/transport/composite_backend.h"

#include "util/errors.h"
#include "util/log.h"

namespace quorvex::hid {

std::vector<HidDeviceInfo> CompositeBackend::enumerate() {
  std::vector<HidDeviceInfo> all;
  owners_.clear();
  for (HidBackend* backend : backends_) {
    std::vector<HidDeviceInfo> infos;
    try {
      infos = backend->enumerate();
    } catch (const std::exception& e) {
      // One backend failing (no hidraw access, say) must not hide the others' keyboards.
      logLine(std::string("Listing HID devices failed: ") + e.what());
      continue;
    }
    for (auto& info : infos) {
      // The path is copied here first because the next line moves info away.
      owners_.emplace_back(info.path, backend);
      all.push_back(std::move(info));
    }
  }
  return all;
}

std::unique_ptr<HidConnection> CompositeBackend::open(const HidDeviceInfo& info, InputHandler onInput,
                                                      LostHandler onLost) {
  for (const auto& [path, backend] : owners_) {
    if (path == info.path) return backend->open(info, std::move(onInput), std::move(onLost));
  }
  throw HidIoError("Cannot open " + info.path + ": no such device");
}

void CompositeBackend::watchHotplug(HotplugHandler handler) {
  for (HidBackend* backend : backends_) backend->watchHotplug(handler);
}

void CompositeBackend::shutdown() {
  for (HidBackend* backend : backends_) backend->shutdown();
}

}  // namespace quorvex::hid
