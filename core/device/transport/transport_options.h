#pragma once
// Timing and retry policy of the transport, in one place.
namespace quorvex::hid {

inline constexpr int MAX_RETRIES = 3;

struct TransportOptions {
  int replyTimeoutMs = 1000;  // wait for a reply, per attempt
  int maxRetries = MAX_RETRIES;  // attempts in all
  int reconnectDelayMs = 100;    // pause between closing and reopening on reconnection
  int gamepadSwitchWaitMs = 3000;  // after switching the gamepad mode, for the re-enumeration
};

}  // namespace quorvex::hid
