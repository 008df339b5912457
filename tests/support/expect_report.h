#pragma once
// A request compared with the report it should be, both dumped on a mismatch.
#include <gtest/gtest.h>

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

}  // namespace quorvex::testing
