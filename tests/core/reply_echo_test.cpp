// Replies that repeat their request's addressing fields are taken only with those fields: a
// reply for another key, row, macro page, lighting page or file offset (a late reply of an
// earlier request, or a notice) is never the answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/protocol/key_protocol.h"
#include "device/protocol/lighting_protocol.h"
#include "device/protocol/macro_protocol.h"
#include "device/protocol/performance_protocol.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;

// A matcher that compared only group and sub-command would pass the first check and fail the
// second, because every report in a case shares those two bytes.
TEST(ReplyEcho, OnlyTheRequestsOwnFieldsAreItsReply) {
  const struct {
    const char* name;
    hid::OutReport request;
    // May carry data behind the echoed fields, such as the 9, 9 of getKeyLayout. These are not
    // among the request's arguments and must not hinder the match.
    Report own;
    // Each of these differs from the case's own reply in a single addressing byte, so a refusal
    // can be traced to that field. getDefaultKeyLayout packs its first two arguments into one
    // byte: 1 and 2 become 0x12, and 0x02 differs in the upper half alone.
    std::vector<Report> others;
  } cases[] = {
      {"getKeyCode", keyProtocol::getKeyCodePack(1, 2, 3), buildReport({3, 3, 1, 2, 3, 4, 0}),
       {buildReport({3, 3, 0, 2, 3, 4, 0}), buildReport({3, 3, 1, 4, 3, 4, 0}), buildReport({3, 3, 1, 2, 4, 4, 0})}},
      {"setKeyCode", keyProtocol::setKeyCodePack(1, 2, 3, 4), buildReport({3, 4, 1, 2, 3, 4, 0}),
       {buildReport({3, 4, 1, 2, 2, 4, 0})}},
      {"getKeyLayout", keyProtocol::getKeyLayoutPack(2, 5), buildReport({3, 1, 2, 5, 9, 9}),
       {buildReport({3, 1, 2, 4, 9, 9}), buildReport({3, 1, 1, 5, 9, 9})}},
      {"getDefaultKeyLayout", keyProtocol::getDefaultKeyLayoutPack(1, 2, 4), buildReport({3, 6, 0x12, 4}),
       {buildReport({3, 6, 0x02, 4}), buildReport({3, 6, 0x12, 3})}},
      {"getPerformance", performanceProtocol::getPerformance(3, 7), buildReport({4, 1, 3, 7, 1}),
       {buildReport({4, 1, 3, 8, 1}), buildReport({4, 1, 2, 7, 1})}},
      {"getADC", performanceProtocol::getADC(4), buildReport({4, 3, 0, 4}), {buildReport({4, 3, 0, 5})}},
      {"macroMode", macroProtocol::macroMode(1), buildReport({7, 1, 1, 1, 3}), {buildReport({7, 1, 0, 1, 3})}},
      {"macroData", macroProtocol::macroData(2, 1), buildReport({7, 3, 2, 1}),
       {buildReport({7, 3, 2, 0}), buildReport({7, 3, 1, 1})}},
      {"setMacroData", macroProtocol::setMacroData(2, 3, {}), buildReport({7, 4, 2, 3}), {buildReport({7, 4, 2, 2})}},
      {"getLightingCustom", lightingProtocol::getLightingCustom(LightingArea::Keyboard, 4), buildReport({5, 3, 0, 4, 1, 2, 3}),
       {buildReport({5, 3, 0, 3, 1, 2, 3}), buildReport({5, 3, 1, 4, 1, 2, 3})}},
      {"getLightingBase", lightingProtocol::getLightingBaseProtocol(LightingArea::Keyboard), buildReport({5, 1, 0, 0, 1, 2}),
       {buildReport({5, 1, 0, 1, 1, 2}), buildReport({5, 1, 1, 0, 1, 2})}},
  };
  for (const auto& c : cases) {
    // Must hold for the refusals below to mean anything, since a matcher that refused every report
    // would pass those.
    EXPECT_TRUE(c.request.match.accepts(c.own)) << c.name << " refused " << hexDump(c.own);
    for (const auto& other : c.others) {
      // When adding a request, give it one such report for every field it echoes; a field without
      // one goes unchecked.
      EXPECT_FALSE(c.request.match.accepts(other)) << c.name << " accepted " << hexDump(other);
    }
  }
}

}  // namespace
}  // namespace quorvex::proto
