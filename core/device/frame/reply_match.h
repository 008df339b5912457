#pragma once
// Which input report a command accepts as its reply. The keyboard echoes the command group in
// byte 0 and, for most commands, the sub-command in byte 1; many replies also repeat the
// request's addressing fields (row, column, layer, macro and page, area, offset...). A report
// that does not fit is not taken as the reply: a notice the keyboard sent on its own, or the late
// reply of an earlier request that ran out of attempts, which would otherwise pass for the answer
// to the next request of the same kind. Protocol modules declare the match of each command.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "device/frame/report.h"

namespace quorvex::hid {

struct ReplyMatch {
  // One byte the reply must carry: the reply's byte `at` equals `value`.
  struct Echo {
    std::uint8_t at = 0;
    std::uint8_t value = 0;
  };
  static constexpr std::size_t kMaxEchoes = 8;

  int group = -1;    // required byte 0, or -1 for any
  int command = -1;  // required byte 1, or -1 for any
  std::array<Echo, kMaxEchoes> echoes{};
  std::size_t echoCount = 0;

  bool accepts(proto::ByteView reply) const {
    if (group >= 0 && proto::at(reply, 0) != group) return false;
    if (command >= 0 && proto::at(reply, 1) != command) return false;
    for (std::size_t i = 0; i < echoCount; ++i) {
      if (proto::at(reply, echoes[i].at) != echoes[i].value) return false;
    }
    return true;
  }
  // Also requires the reply's byte `replyAt` to equal `value`; further fields past the limit are
  // a programming error caught by the protocol tables' tests, so they are ignored here.
  ReplyMatch& expect(std::size_t replyAt, std::uint8_t value) {
    if (echoCount < kMaxEchoes) echoes[echoCount++] = {static_cast<std::uint8_t>(replyAt), value};
    return *this;
  }
  // Requires the reply to repeat the request's bytes at the same positions.
  ReplyMatch& repeating(proto::ByteView request, std::initializer_list<std::size_t> bytes) {
    for (std::size_t i : bytes) expect(i, proto::at(request, i));
    return *this;
  }
  // Requires the reply to repeat `count` request bytes from `from`, placed from `to` on.
  ReplyMatch& moved(proto::ByteView request, std::size_t from, std::size_t to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) expect(to + i, proto::at(request, from + i));
    return *this;
  }
  static ReplyMatch any() { return {}; }
  static ReplyMatch echoOf(proto::ByteView report) {
    ReplyMatch m;
    m.group = proto::at(report, 0);
    m.command = proto::at(report, 1);
    return m;
  }
  static ReplyMatch groupOf(proto::ByteView report) {
    ReplyMatch m;
    m.group = proto::at(report, 0);
    return m;
  }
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

// A report whose reply echoes group and sub-command and repeats the request's `bytes` in place.
inline OutReport echoing(const proto::Report& r, std::initializer_list<std::size_t> bytes) {
  return {r, ReplyMatch::echoOf(r).repeating(r, bytes)};
}

}  // namespace quorvex::hid
