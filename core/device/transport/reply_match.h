#pragma once
// Which input report a command accepts as its reply. The keyboard echoes the command group in
// byte 0 and, for most commands, the sub-command in byte 1; a report that does not fit (a
// notice the keyboard sent on its own) is not taken as the reply and only reaches the event
// table. Protocol modules declare the match of each command.
#include <cstdint>

#include "device/protocol/report.h"

namespace quorvex::hid {

struct ReplyMatch {
  int group = -1;    // required byte 0, or -1 for any
  int command = -1;  // required byte 1, or -1 for any

  bool accepts(proto::ByteView reply) const {
    if (group >= 0 && proto::at(reply, 0) != group) return false;
    if (command >= 0 && proto::at(reply, 1) != command) return false;
    return true;
  }
  static ReplyMatch any() { return {}; }
  static ReplyMatch echoOf(proto::ByteView report) { return {proto::at(report, 0), proto::at(report, 1)}; }
  static ReplyMatch groupOf(proto::ByteView report) { return {proto::at(report, 0), -1}; }
};

// One output report and the reply it accepts.
struct OutReport {
  proto::Report bytes{};
  ReplyMatch match;

  OutReport() = default;
  // The common case: the reply echoes group and sub-command.
  OutReport(const proto::Report& r) : bytes(r), match(ReplyMatch::echoOf(r)) {}  // NOLINT: implicit by design
  OutReport(const proto::Report& r, ReplyMatch m) : bytes(r), match(m) {}
};

}  // namespace quorvex::hid
