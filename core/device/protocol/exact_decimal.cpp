// Decimal arithmetic behind exactDecimal. A number is a sign, an integer coefficient and a power
// of ten; operands come from a double's shortest text, so a coefficient starts with at most 17
// digits and every intermediate value fits in an unsigned 128-bit integer (below 3.4e38).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "device/protocol/codecs.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

using Coefficient = unsigned __int128;

// Significant digits kept by every operation before the final rounding to decimal places.
constexpr int kPrecision = 20;
// Largest n for which 10^n fits in a Coefficient.
constexpr int kMaxPower = 38;

struct Decimal {
  bool negative = false;
  Coefficient coefficient = 0;  // value = (-1)^negative * coefficient * 10^exponent
  int exponent = 0;
};

Coefficient pow10(int n) {
  Coefficient p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

int digitCount(Coefficient c) {
  int n = 1;
  for (; c >= 10; c /= 10) ++n;
  return n;
}

// Position of the leading digit: 0 for units, -1 for tenths. Only for non-zero values.
int leadingPosition(const Decimal& d) { return d.exponent + digitCount(d.coefficient) - 1; }

// The value the shortest round-trip text of `v` spells, e.g. 0.1 is exactly one tenth.
// Scientific form keeps the coefficient within 17 digits: plain form would spell 1e20 with
// twenty zeros.
Decimal fromDouble(double v) {
  if (!std::isfinite(v)) throw DeviceError("Not a finite number");
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
  Decimal d;
  const char* p = text;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  bool fraction = false;
  for (; p != end && *p != 'e'; ++p) {
    if (*p == '.') {
      fraction = true;
      continue;
    }
    d.coefficient = d.coefficient * 10 + static_cast<unsigned>(*p - '0');
    if (fraction) --d.exponent;
  }
  if (p != end) {
    ++p;
    if (*p == '+') ++p;
    int power = 0;
    std::from_chars(p, end, power);
    d.exponent += power;
  }
  return d;
}

// Drops the `count` lowest digits, rounding half away from zero (the sign is kept apart, so
// rounding the magnitude half up does exactly that).
Decimal dropDigits(Decimal d, int count) {
  if (count <= 0) return d;
  d.exponent += count;
  if (count > kMaxPower) {
    // A coefficient is below 10^38, so below half of 10^count: it rounds to zero.
    d.coefficient = 0;
    return d;
  }
  const Coefficient unit = pow10(count);
  const Coefficient rest = d.coefficient % unit;
  d.coefficient /= unit;
  if (rest >= unit - rest) ++d.coefficient;
  return d;
}

Decimal roundSignificant(const Decimal& d) {
  return dropDigits(d, digitCount(d.coefficient) - kPrecision);
}

Decimal roundPlaces(const Decimal& d, int places) { return dropDigits(d, -places - d.exponent); }

Decimal add(Decimal a, Decimal b) {
  if (a.coefficient == 0 && b.coefficient == 0) return {a.negative && b.negative, 0, 0};
  if (b.coefficient == 0) return a;
  if (a.coefficient == 0) return b;
  if (leadingPosition(a) < leadingPosition(b)) std::swap(a, b);
  // With the leading digit of a at position p, |b| < 10^(p-21) is less than half a unit in the
  // 20th significant digit of a + b (that unit is at least 10^(p-20), even when subtracting b
  // lowers the leading digit to p-1). a itself has at most 17 digits, so it is the rounded sum.
  if (leadingPosition(b) <= leadingPosition(a) - kPrecision - 2) return a;
  // Otherwise both leading digits lie within 21 places and both coefficients have at most 17
  // digits, so aligning to the lower exponent needs at most 38 digits.
  const int exponent = std::min(a.exponent, b.exponent);
  const Coefficient x = a.coefficient * pow10(a.exponent - exponent);
  const Coefficient y = b.coefficient * pow10(b.exponent - exponent);
  if (a.negative == b.negative) return roundSignificant({a.negative, x + y, exponent});
  if (x == y) return {};
  return roundSignificant(x > y ? Decimal{a.negative, x - y, exponent}
                                : Decimal{b.negative, y - x, exponent});
}

Decimal multiply(const Decimal& a, const Decimal& b) {
  // Two coefficients of at most 17 digits multiply to at most 34.
  return roundSignificant(
      {a.negative != b.negative, a.coefficient * b.coefficient, a.exponent + b.exponent});
}

// Exactly 20 significant digits of the quotient, the last rounded by comparing the remainder with
// half the divisor.
Decimal divide(const Decimal& a, const Decimal& b) {
  if (b.coefficient == 0) throw DeviceError("Division by zero");
  const bool negative = a.negative != b.negative;
  if (a.coefficient == 0) return {negative, 0, 0};
  // An (n+k)-digit number divided by an m-digit one has n+k-m or n+k-m+1 digits: 19 or 20 here.
  int scale = kPrecision - 1 + digitCount(b.coefficient) - digitCount(a.coefficient);
  Coefficient quotient = a.coefficient * pow10(scale) / b.coefficient;
  if (quotient < pow10(kPrecision - 1)) {
    ++scale;
    quotient = a.coefficient * pow10(scale) / b.coefficient;
  }
  const Coefficient rest = a.coefficient * pow10(scale) % b.coefficient;
  if (rest >= b.coefficient - rest) ++quotient;
  return {negative, quotient, a.exponent - b.exponent - scale};
}

// The double nearest to the decimal value; values beyond the double range become 0 or infinity.
double toDouble(const Decimal& d) {
  std::string digits;
  for (Coefficient c = d.coefficient; digits.empty() || c != 0; c /= 10) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(c % 10)));
  }
  const std::string text =
      (d.negative ? "-" : "") + digits + "e" + std::to_string(d.exponent);
  return std::strtod(text.c_str(), nullptr);
}

Decimal apply(std::string_view operation, const Decimal& a, Decimal b) {
  if (operation == "add") return add(a, b);
  if (operation == "subtract") {
    b.negative = !b.negative;
    return add(a, b);
  }
  if (operation == "multiply") return multiply(a, b);
  if (operation == "divide") return divide(a, b);
  throw DeviceError("不支持的运算类型");
}

}  // namespace

double exactDecimal(std::string_view operation, double a, double b, int places) {
  if (operation != "add" && operation != "subtract" && operation != "multiply" && operation != "divide") {
    throw DeviceError("不支持的运算类型");
  }
  if (places < 0) throw DeviceError("Decimal places must not be negative");
  // No double has digits beyond the 343rd decimal place (20 significant digits below the
  // smallest subnormal), so more places change nothing; the cap keeps the exponent arithmetic
  // far from overflow.
  places = std::min(places, 400);
  return toDouble(roundPlaces(apply(operation, fromDouble(a), fromDouble(b)), places));
}

}  // namespace quorvex::proto
