#pragma once
// Writing a whole file so that a reader never sees half of it and a failed write leaves an older
// file untouched: the bytes go to a temporary file beside the target, which is then renamed over it.
#include <string>
#include <string_view>

namespace quorvex {

// Throws DeviceError "Cannot write PATH" (with the reason when the system gave one); the temporary
// file is removed again on failure.
//
// The temporary file gets a fresh random name and is created exclusively without following
// links, so a name planted beside the target (a symbolic link to another file) is never written
// through. A file that already exists at PATH keeps its permission bits (a private 0600 file
// stays private); a new file gets the usual 0666 less the process's umask.
void writeFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace quorvex
