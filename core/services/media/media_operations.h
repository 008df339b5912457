#pragma once
// The media services as operations by name, for the host's bridge and quorvexctl `call`:
// GIF files to frames and previews, frames ready for the screen transfer, and the key sound
// checks and conversion. They need no keyboard.
#include "device/sdk/operation_registry.h"

namespace quorvex::media {

// Adds parseGifFrames, cropGifFrames, prepareScreenFrames, validateAudioFile and
// convertToKeyboardWav to `registry`.
void registerMediaOperations(sdk::OperationRegistry& registry);

}  // namespace quorvex::media
