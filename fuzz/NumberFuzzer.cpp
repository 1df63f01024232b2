// Number text to Int32, as the geometry files are read: CDbl then
// DoubleToInt32. The input is also taken as the bits of a double, so that
// NaNs, infinities and values CDbl never gives reach DoubleToInt32 too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/Check.h"
#include "platform/Strings.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Truncation toward zero, then saturation at the Int32 range, NaN to 0.
int32_t ReferenceInt32(double value) {
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  if (truncated < static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (truncated > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(static_cast<int64_t>(truncated));
}

// Whether the whole text is one plain decimal number (optional sign, digits
// with an optional point, optional exponent with digits): the syntax on
// which CDbl and strtod must agree.
bool IsPlainDecimal(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponentDigits = 0;
    while (at < text.size() && IsDigit(text[at])) ++at, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return at == text.size();
}

void CheckConversion(double value) {
  const int32_t converted = platform::DoubleToInt32(value);
  FUZZ_CHECK(converted == ReferenceInt32(value));
}

bool SameDouble(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FUZZ_CHECK(platform::DoubleToInt32(std::numeric_limits<double>::quiet_NaN()) == 0);
  FUZZ_CHECK(platform::DoubleToInt32(-std::numeric_limits<double>::quiet_NaN()) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const double number = platform::CDbl(text);
  FUZZ_CHECK(!std::isnan(number));
  CheckConversion(number);
  // What follows the number plays no part.
  FUZZ_CHECK(SameDouble(platform::CDbl(text + "x"), number));
  if (IsPlainDecimal(text)) {
    FUZZ_CHECK(SameDouble(number, std::strtod(text.c_str(), nullptr)));
  }

  if (size >= sizeof(double)) {
    double bits;
    std::memcpy(&bits, data, sizeof bits);
    CheckConversion(bits);
  }
  return 0;
}
