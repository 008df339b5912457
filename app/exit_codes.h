#pragma once
// Exit codes of quorvexctl and quorvex, and of each command the command line runs.

namespace quorvex::app {

inline constexpr int kExitOk = 0;      // success
inline constexpr int kExitFailed = 1;  // the operation failed, or the keyboard is missing
inline constexpr int kExitUsage = 2;   // bad usage: options, JSON, operation name

}  // namespace quorvex::app
