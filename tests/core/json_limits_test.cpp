// Outside JSON: the nesting depth is checked on the text before any value is built.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/online/online_client.h"
#include "services/settings.h"
#include "util/json_limits.h"

namespace quorvex {
namespace {

// Builds texts of a chosen bracket depth and passes them to the depth counter, the limited parser,
// the settings loader and the unwrapping of service answers. The last two show that the limit also
// holds at the outer entry points, where the refusal surfaces as that caller's own kind of error.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonLimits, DepthCountsArraysAndObjectsButNotBracketsInTexts) {
  const struct {
    std::string text;
    std::size_t depth;
  } cases[] = {
      {"42", 0},
      {"[]", 1},
      {R"({"a":[{"b":[1]}]})", 4},
      {R"(["[[[[", "\"[[[["])", 1},
      {R"({"a\\":"[[["})", 1},
      {nested(64), 64},
      {nested(65), 65},
  };
  // A limit of 1000 lies above the deepest case, so the true depth is returned and not a cut-off
  // count.
  for (const auto& c : cases) EXPECT_EQ(jsonNestingDepth(c.text, 1000), c.depth) << c.text.substr(0, 40);
  // Counting stops once past the limit, so a huge text costs no more than it must.
  EXPECT_EQ(jsonNestingDepth(nested(150000), 64), 65u);
}

TEST(JsonLimits, ParsingRefusesDeepTextsAndNonJsonWithASentence) {
  // 64 levels are still allowed; the size is 1 because the outermost array holds one inner array.
  EXPECT_EQ(parseJsonLimited(nested(64)).size(), 1u);
  try {
    parseJsonLimited(nested(150000));
    ADD_FAILURE() << "a text nested 150,000 deep was parsed";
  } catch (const JsonInputError& e) {
    EXPECT_STREQ(e.what(), "JSON nested more than 64 levels deep");
  }
  try {
    parseJsonLimited("{not json");
    ADD_FAILURE() << "not JSON was parsed";
  } catch (const JsonInputError& e) {
    // rfind from position 0 can only match at the start, so this checks the prefix and leaves the
    // parser's own wording open.
    EXPECT_EQ(std::string(e.what()).rfind("not valid JSON: ", 0), 0u) << e.what();
  }
}

TEST(JsonLimits, ASettingsFileNestedTooDeeplyIsRefused) {
  const auto path = std::filesystem::temp_directory_path() / ("qv_settings_deep_" + std::to_string(::getpid()) + ".json");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path) << "{\"serviceApiKey\":" << nested(150000) << "}";
  services::ServiceSettings settings;
  try {
    services::applySettingsFile(settings, path.string());
    ADD_FAILURE() << "the settings file was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nested more than 64 levels deep"), std::string::npos) << e.what();
  }
  std::filesystem::remove(path);
}

TEST(JsonLimits, AServiceAnswerNestedTooDeeplyIsNotJson) {
  try {
    services::unwrapEnvelope(200, "{\"code\":200,\"data\":" + nested(150000) + "}");
    ADD_FAILURE() << "the answer was taken";
  } catch (const services::OnlineError& e) {
    // what() carries a fixed sentence, while the depth detail is found in message().
    EXPECT_STREQ(e.what(), "The service's answer is not JSON");
    EXPECT_NE(e.message().find("nested more than 64 levels deep"), std::string::npos) << e.message();
  }
}

}  // namespace
}  // namespace quorvex
