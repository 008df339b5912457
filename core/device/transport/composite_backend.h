#pragma once
// Several backends seen as one (real keyboards and virtual ones side by side). Paths keep their
// backend's own form; each backend's paths are distinct ("/dev/hidraw3", "virtual:1/0").
#include <vector>

#include "device/transport/hid_backend.h"

namespace quorvex::hid {

class CompositeBackend : public HidBackend {
 public:
  // The backends must outlive this object.
  explicit CompositeBackend(std::vector<HidBackend*> backends) : backends_(std::move(backends)) {}

  std::vector<HidDeviceInfo> enumerate() override;
  std::unique_ptr<HidConnection> open(const HidDeviceInfo& info, InputHandler onInput, LostHandler onLost) override;
  void watchHotplug(HotplugHandler handler) override;
  void shutdown() override;

 private:
  std::vector<HidBackend*> backends_;
  std::vector<std::pair<std::string, HidBackend*>> owners_;  // path -> backend, from the last enumeration
};

}  // namespace quorvex::hid
