#pragma once
// A request compared with the report it should be, both dumped on a mismatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "byte_dump.h"
#include "device/frame/reply_match.h"
#include "device/protocol/codecs.h"

namespace quorvex::testing {

inline void expectReport(const hid::OutReport& actual, const proto::Report& expected, const std::string& name) {
  EXPECT_EQ(actual.bytes, expected) << name << "\n  actual:   " << hexDump(actual.bytes)
                                    << "\n  expected: " << hexDump(expected);
}

// `prefix` is the report's leading bytes; the rest are zero.
inline void expectReport(const hid::OutReport& actual, std::initializer_list<int> prefix, const std::string& name) {
  expectReport(actual, proto::buildReport(prefix), name);
}

// A report of the leading bytes `head` with `tail` copied in from byte `at`.
inline proto::Report reportWithTail(std::initializer_list<int> head, std::size_t at, ByteView tail) {
  proto::Report r = proto::buildReport(head);
  std::copy(tail.begin(), tail.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
  return r;
}

}  // namespace quorvex::testing
