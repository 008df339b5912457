#pragma once
// The media services as operations by name, for the host's bridge and quorvexctl `call`:
// GIF files to frames and previews, frames ready for the screen transfer, and the key sound
// checks and conversion. They need no keyboard.
#include "device/sdk/displayer_controller.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::media {

// Adds parseGifFrames, cropGifFrames, prepareScreenFrames, validateAudioFile,
// convertToKeyboardWav and the screen animation operations (screen_gif.h) to `registry`;
// `displayer` sends the animations (without it sendScreenGif fails).
void registerMediaOperations(sdk::OperationRegistry& registry, sdk::DisplayerController* displayer = nullptr);

}  // namespace quorvex::media
