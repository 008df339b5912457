#pragma once
// What the command line says when something fails. The core keeps its own failure texts (some are
// terse, some are in Chinese, some come straight from a parser); the command line speaks English,
// so each known text becomes a sentence here, with the original kept as detail.
#include <string>
#include <string_view>

#include "device/protocol/device_protocol.h"

namespace quorvex::cli {

// An English sentence for a failure text of the core; unknown English texts pass unchanged, and
// any other text is introduced by a general sentence. The original follows when it adds anything.
std::string describeFailure(std::string_view text);

// For an operation that got no answer: the feature it needs when the keyboard's feature flags say
// the keyboard lacks it ("This keyboard has no voice playback"), or nothing when the flags do not
// tell.
std::string missingFeature(std::string_view operation, const proto::DeviceFeature& features);

// True when `text` is the transport's "no reply" failure.
bool isTimeout(std::string_view text);

}  // namespace quorvex::cli
