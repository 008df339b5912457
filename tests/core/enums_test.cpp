// Enumeration name tables generated from data/enums.json.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "device/protocol/enums.h"

namespace quorvex::proto {
namespace {

TEST(EnumTable, NamesAValueOrNothing) {
  EXPECT_EQ(enumName(ReportRateTable, 3), "R1KHz");
  EXPECT_EQ(enumName(ReportRateTable, 0), "R8KHz");
  EXPECT_EQ(enumName(ReportRateTable, 9), std::nullopt);
  EXPECT_EQ(enumName(ReportRateTable, -1), std::nullopt);
  EXPECT_EQ(enumName<ReportRate>(6), "R125Hz");
  EXPECT_EQ(enumName(ReportRate::R500Hz), "R500Hz");
}

TEST(EnumTable, GivesTheValueOfAKnownNameOnly) {
  EXPECT_EQ(enumValue(ReportRateTable, "R125Hz"), 6);
  EXPECT_EQ(enumValue(ReportRateTable, "Unknown"), std::nullopt);
  // Names match exactly; the firmware's names are not case-folded.
  EXPECT_EQ(enumValue(ReportRateTable, "r1khz"), std::nullopt);
}

TEST(EnumTable, UnknownNameGivesByteZeroForAReport) {
  EXPECT_EQ(enumByte<ReportRate>("R500Hz"), 4);
  EXPECT_EQ(enumByte<ReportRate>("Unknown"), 0);
  EXPECT_EQ(enumByte<ReportRate>(""), 0);
}

// The two switches use opposite numbers for the same words; swapping them would start
// calibration when the user asked to stop it.
TEST(EnumTable, CalibrationAndHandleSwitchesUseOppositeNumbers) {
  EXPECT_EQ(enumByte<CalibrationSwitch>("Open"), 0);
  EXPECT_EQ(enumByte<CalibrationSwitch>("Close"), 1);
  EXPECT_EQ(enumByte<HandleSwitch>("Open"), 1);
  EXPECT_EQ(enumByte<HandleSwitch>("Close"), 0);
  EXPECT_EQ(byteOf(CalibrationSwitch::Close), 1);
  EXPECT_EQ(byteOf(HandleSwitch::Close), 0);
}

TEST(EnumTable, FindsAnEnumerationByName) {
  const EnumTable* deviceType = findEnumTable("DeviceType");
  ASSERT_NE(deviceType, nullptr);
  EXPECT_EQ(deviceType->members.size(), 17u);
  EXPECT_EQ(enumName(*deviceType, 16), "MagneticAxisWiredGamepad");
  EXPECT_EQ(findEnumTable("ReportRate"), &ReportRateTable);
  EXPECT_EQ(findEnumTable("NoSuchEnumeration"), nullptr);
}

// Name lookups return the first match, so a repeated name or value would silently hide a member.
TEST(EnumTable, EveryTableHasUniqueNamesAndValuesAndIsFoundByItsName) {
  std::set<std::string_view> tableNames;
  for (const EnumTable* table : kAllEnumTables) {
    EXPECT_TRUE(tableNames.insert(table->name).second) << "table " << table->name << " repeated";
    EXPECT_EQ(findEnumTable(table->name), table) << table->name;
    EXPECT_FALSE(table->members.empty()) << table->name << " has no members";
    std::set<std::string_view> names;
    std::set<int> values;
    for (const EnumMember& m : table->members) {
      EXPECT_TRUE(names.insert(m.name).second) << table->name << "." << m.name << " repeated";
      EXPECT_TRUE(values.insert(m.value).second)
          << table->name << "." << m.name << " repeats value " << m.value;
    }
  }
}

}  // namespace
}  // namespace quorvex::proto
