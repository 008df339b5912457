// exactDecimal: decimal arithmetic on the operands' shortest text, 20 significant digits, then
// `places` decimals with ties away from zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "device/protocol/codecs.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

struct DecimalCase {
  const char* behaviour;
  const char* operation;
  double a;
  double b;
  int places;
  double expected;
};

std::string exact(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// The failure text of the call, or "(no failure)".
std::string failureText(const char* operation, double a, double b, int places = 3) {
  try {
    const double result = exactDecimal(operation, a, b, places);
    return "(no failure; result " + exact(result) + ")";
  } catch (const DeviceError& e) {
    return e.what();
  }
}

// Results must be the identical double: a near match would let binary artefacts such as
// 0.30000000000000004 through, which is what the operation exists to prevent.
TEST(ExactDecimal, ComputesTheDecimalResultRoundedToPlaces) {
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const DecimalCase cases[] = {
      {"0.1 x 3 has no binary artefact", "multiply", 0.1, 3, 3, 0.3},
      {"0.1 + 0.2 has no binary artefact", "add", 0.1, 0.2, 3, 0.3},
      {"0.3 - 0.1 has no binary artefact", "subtract", 0.3, 0.1, 3, 0.2},
      {"millimetres to thousandths: 1.005 x 1000", "multiply", 1.005, 1000, 3, 1005},
      {"thousandths to millimetres: 123 / 1000", "divide", 123, 1000, 3, 0.123},
      {"2 / 3 rounds its last place up", "divide", 2, 3, 3, 0.667},
      {"negative dividend", "divide", -2, 3, 3, -0.667},
      {"negative divisor", "divide", 2, -3, 3, -0.667},
      {"two negatives give a positive product", "multiply", -1.5, -2, 3, 3},
      {"subtracting a larger number goes negative", "subtract", 0.1, 0.25, 3, -0.15},
      {"a tie at places rounds away from zero", "divide", 1, 8, 2, 0.13},
      {"a negative tie at places rounds away from zero", "divide", -1, 8, 2, -0.13},
      {"zero places rounds to an integer, ties away from zero", "divide", -5, 2, 0, -3},
      {"more places than the 20-digit quotient has change nothing", "divide", 1, 3, 25,
       0.33333333333333333333},
      // The exact quotient is 100000000001.000499999970...; its 20th digit rounds up on the
      // remainder to ...0005000, which then ties up at three places. Truncating the quotient,
      // or rounding the exact value directly, gives ...001.000.
      {"the quotient is rounded to 20 digits by its remainder first", "divide",
       17000100000170086.0, 170001, 3, 100000000001.001},
      // 14999999999999934 / 900121 = 16664426227.14049999944...: 20 digits give
      // 16664426227.140499999, which rounds down at three places; 19 digits would round up to
      // 16664426227.14050000 and then to .141.
      {"a quotient of a smaller leading digit still gets 20 digits", "divide",
       14999999999999934.0, 900121, 3, 16664426227.140},
      // 0.1235 - 5e-21 = 0.123499999999999999995: 21 digits, tying at the 20th.
      {"a tie at the 20th digit rounds away from zero", "add", 0.1235, -5e-21, 3, 0.124},
      {"below the tie the 20th digit stays", "add", 0.1235, -6e-21, 3, 0.123},
      {"the 20-digit rounding applies to subtraction too", "subtract", 0.1235, 5e-21, 3, 0.124},
      // An operand far below the 20th digit of the other cannot change the rounded sum.
      {"a far smaller operand is absorbed", "add", 0.1235, -1e-25, 3, 0.124},
      {"a far smaller first operand is absorbed", "add", -1e-25, 0.1235, 3, 0.124},
      {"a far smaller negative operand is absorbed into a negative", "subtract", -0.1235, -1e-25,
       3, -0.124},
      {"an operand 39 places below is absorbed without overflow", "add", 0.1235, -1e-40, 3, 0.124},
      {"the widest exponent gap leaves the larger operand", "add", big, tiny, 3, big},
      // 0.0005 - 9e-24 = 0.000499999999999999999991 rounds to 0.00049999999999999999999.
      {"an operand 20 places below still counts", "add", 0.0005, -9e-24, 3, 0},
      {"21-digit integers multiply without overflow", "multiply", 1.2345678901234568e20,
       1.2345678901234568e20, 3, 1.5241578753238838e40},
      {"products span the whole exponent range", "multiply", 1e300, 1e-300, 3, 1},
      {"a quotient below the last place is zero", "divide", tiny, big, 3, 0},
      {"equal operands subtract to zero", "subtract", 1.1, 1.1, 3, 0},
  };
  for (const auto& c : cases) {
    const double result = exactDecimal(c.operation, c.a, c.b, c.places);
    EXPECT_EQ(result, c.expected) << c.behaviour << ": " << c.operation << "(" << exact(c.a)
                                  << ", " << exact(c.b) << ", " << c.places << ") gave "
                                  << exact(result) << ", expected " << exact(c.expected);
  }
}

TEST(ExactDecimal, RoundsToThreePlacesByDefault) {
  EXPECT_EQ(exactDecimal("divide", 2, 3), 0.667);
  EXPECT_EQ(exactDecimal("multiply", 0.0005, 1), 0.001);
}

// Zeros keep the sign decimal arithmetic gives them: the sign of a product or quotient, of a
// value rounded away to nothing, and plus for an exact cancellation.
TEST(ExactDecimal, ZeroResultsCarryTheSignOfDecimalArithmetic) {
  struct SignCase {
    const char* behaviour;
    const char* operation;
    double a;
    double b;
    bool negative;
  };
  const SignCase cases[] = {
      {"negative zero times a positive", "multiply", -0.0, 5, true},
      {"negative zero divided by a positive", "divide", -0.0, 5, true},
      {"a small negative rounded away to nothing", "divide", -1, 3000, true},
      {"negative zero plus negative zero", "add", -0.0, -0.0, true},
      {"negative zero plus zero", "add", -0.0, 0.0, false},
      {"an exact cancellation", "subtract", -2.5, -2.5, false},
  };
  for (const auto& c : cases) {
    const double result = exactDecimal(c.operation, c.a, c.b);
    EXPECT_EQ(result, 0.0) << c.behaviour << " gave " << exact(result);
    EXPECT_EQ(std::signbit(result), c.negative) << c.behaviour << " gave " << exact(result);
  }
}

TEST(ExactDecimal, RejectsUnknownOperationsDivisionByZeroAndNonFiniteOperands) {
  struct FailureCase {
    const char* operation;
    double a;
    double b;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FailureCase cases[] = {
      {"modulo", 1, 2, "不支持的运算类型"},
      {"", 1, 2, "不支持的运算类型"},
      {"Add", 1, 2, "不支持的运算类型"},
      {"divide", 1, 0, "Division by zero"},
      {"divide", 0, -0.0, "Division by zero"},
      {"add", nan, 1, "Not a finite number"},
      {"multiply", 1, inf, "Not a finite number"},
      {"subtract", -inf, 1, "Not a finite number"},
      {"modulo", nan, 1, "不支持的运算类型"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText(c.operation, c.a, c.b), c.text)
        << "\"" << c.operation << "\"(" << exact(c.a) << ", " << exact(c.b) << ")";
  }
}

TEST(ExactDecimal, RejectsNegativePlaces) {
  EXPECT_THROW(exactDecimal("add", 1, 2, -1), DeviceError);
}

TEST(ExactDecimal, PlacesBeyondAnyDoublesDigitsChangeNothing) {
  EXPECT_EQ(exactDecimal("multiply", 1e300, 1, std::numeric_limits<int>::max()), 1e300);
  EXPECT_EQ(exactDecimal("divide", 1, 3, std::numeric_limits<int>::max()), exactDecimal("divide", 1, 3, 400));
  EXPECT_EQ(exactDecimal("multiply", 5e-324, 1, std::numeric_limits<int>::max()), 5e-324);
}

}  // namespace
}  // namespace quorvex::proto
