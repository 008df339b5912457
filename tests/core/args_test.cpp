// The one argument reader: what each read accepts, and the message of each refusal.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/protocol/enums.h"
#include "device/sdk/operations/args.h"
#include "util/errors.h"

namespace quorvex::sdk {
namespace {

using nlohmann::json;

// The second member is the shape text that a refusal quotes after "expected". The tail string in
// the refusal test spells it out again, so the two must change together.
const Operation kOp{"setThing", "({row, data: {kcs}})", "{}", {}};

// Only a DeviceError counts as a refusal; another exception type escapes and fails the test. The
// "(accepted)" text cannot begin with the expected prefix, so a read that wrongly succeeds shows
// up as a mismatch.
std::string refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const DeviceError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Args, ReadsFieldsListsAndNestedRecords) {
  // A braced list of pairs that start with a text becomes a JSON object, while {4, 5} becomes an
  // array. The call therefore holds a record at index 0 and the number 7 at index 1.
  const json call = json::array({{{"row", 3.9},
                                  {"flag", true},
                                  {"name", "x"},
                                  {"data", {{"kcs", {4, 5}}}},
                                  {"mode", "MAC"},
                                  {"raw", "AAEC"},
                                  {"none", nullptr}},
                                 7});
  const Args args(kOp, call);
  const Arg r = args.record();
  EXPECT_EQ(r.integer("row"), 3);  // a fraction is cut off, as a report byte would hold it
  EXPECT_DOUBLE_EQ(r.number("row"), 3.9);
  EXPECT_TRUE(r.boolean("flag"));
  EXPECT_EQ(r.integer("flag"), 1);
  EXPECT_EQ(r.text("name"), "x");
  EXPECT_EQ(r.field("data").integers("kcs"), (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(r.field("mode").member(proto::OsModeTable), 1);
  // A text is taken as Base64 here: the four characters of "AAEC" carry 24 bits, which are the
  // three bytes 0, 1 and 2.
  EXPECT_EQ(r.field("raw").bytes(), (proto::Bytes{0, 1, 2}));
  // A field that is present but null counts as absent, so integerOr falls back to its default
  // exactly as textOr does for a missing name.
  EXPECT_FALSE(r.opt("none").present());
  EXPECT_EQ(r.integerOr("none", 9), 9);
  EXPECT_EQ(r.textOr("missing", "d"), "d");
  EXPECT_EQ(args.at(1).integer(), 7);
  // Asking for an argument past the end gives an absent value, not an exception. The refusal comes
  // when that value is read, as the "missing argument" case below shows.
  EXPECT_FALSE(args.at(2).present());
  EXPECT_EQ(args.size(), 2u);
}

TEST(Args, RefusalsNameTheArgumentTheFieldAndTheShape) {
  const json call = json::array({{{"row", "two"},
                                  {"big", 1e300},
                                  {"frac", 1.5},
                                  {"data", {{"kcs", {4, "x"}}}},
                                  {"mode", "LINUX"},
                                  {"raw", {1, 300}}},
                                 "text"});
  const Args args(kOp, call);
  const Arg r = args.record();
  const std::string tail = "; expected ({row, data: {kcs}})";
  struct Case {
    const char* what;
    std::function<void()> read;
    std::string message;
  };
  // The lambdas hold args and r by reference and run later, inside refusal. Messages count
  // arguments from 1 although at() and record() count from 0, so record(1) complains about
  // argument 2.
  const Case cases[] = {
      {"missing field", [&] { r.integer("col"); }, "argument 1 has no field col"},
      {"text for number", [&] { r.integer("row"); }, "argument 1 field row is not a usable number"},
      {"beyond 64 bits", [&] { r.integer("big"); }, "argument 1 field big is not a usable number"},
      {"fraction where whole", [&] { r.field("frac").wholeIn(0, 9); }, "argument 1 field frac is not a whole number"},
      {"out of range", [&] { r.field("data").field("kcs").items()[0].wholeIn(0, 3); },
       "argument 1 field data.kcs[0] must be 0 to 3"},
      {"nested item", [&] { r.field("data").integers("kcs"); }, "argument 1 field data.kcs[1] is not a usable number"},
      {"list length", [&] { r.field("data").field("kcs").items(3); }, "argument 1 field data.kcs must list 3 values"},
      {"unknown member", [&] { r.field("mode").member(proto::OsModeTable); },
       "argument 1 field mode names no OsMode: \"LINUX\""},
      {"bad byte", [&] { r.field("raw").bytes(); }, "argument 1 field raw is not bytes"},
      {"not a record", [&] { args.record(1); }, "argument 2 is not a record"},
      {"missing argument", [&] { args.at(2).integer(); }, "argument 3 missing"},
      {"field of text", [&] { args.at(1).field("x"); }, "argument 2 is not a record"},
  };
  for (const Case& c : cases) {
    const std::string got = refusal(c.read);
    // rfind with start position 0 can match only at the front, so a result of 0 means "starts
    // with". The shape text is looked for separately because other words may stand between the
    // two.
    EXPECT_EQ(got.rfind("Invalid arguments for setThing: " + c.message, 0), 0u) << c.what << ": " << got;
    EXPECT_NE(got.find(tail), std::string::npos) << c.what << ": " << got;
  }
}

TEST(Args, AnArgumentThatIsNotAListReadsAsNoArguments) {
  const json call = {{"row", 1}};
  const Args args(kOp, call);
  EXPECT_EQ(args.size(), 0u);
  // record() without an index reads the first argument, so the empty list is reported as argument
  // 1 missing.
  EXPECT_EQ(refusal([&] { args.record(); }).rfind("Invalid arguments for setThing: argument 1 missing", 0), 0u);
}

}  // namespace
}  // namespace quorvex::sdk
