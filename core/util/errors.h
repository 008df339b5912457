#pragma once
#include <stdexcept>
#include <string>

namespace quorvex {

// The one failure type of device operations. Its text is what the user is shown.
// `plain()` marks failures that the command queue rejects as a bare text value rather than an
// error object: only the reply time-out ("timeout"). Callers that forward failures (the bridge)
// keep that distinction.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(const std::string& message, bool plain = false)
      : std::runtime_error(message), plain_(plain) {}
  bool plain() const noexcept { return plain_; }

 private:
  bool plain_;
};

inline constexpr const char* kTimeoutText = "timeout";
inline DeviceError timeoutError() { return DeviceError(kTimeoutText, true); }

// Failure of a backend operation (enumerate, open, write). Its message becomes the cause in the
// transport's retry failure text.
class HidIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvex
