#pragma once
// Writing a whole file so that a reader never sees half of it and a failed write leaves an older
// file untouched: the bytes go to a temporary file beside the target, which is then renamed over it.
#include <string>
#include <string_view>

namespace quorvex {

// Throws DeviceError "Cannot write PATH" (with the reason when the system gave one); the temporary
// file is removed again on failure.
void writeFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace quorvex
