#include "platform/Strings.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Exceptions.h"

namespace platform {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first case-insensitive occurrence of find at or after from.
std::size_t FindNoCase(std::string_view text, std::string_view find, std::size_t from) {
  if (find.size() > text.size()) return std::string_view::npos;
  for (std::size_t at = from; at + find.size() <= text.size(); ++at)
    if (Equals(text.substr(at, find.size()), find)) return at;
  return std::string_view::npos;
}

}  // namespace

const String& StringArray::At(int32_t index) const {
  if (index < 0 || index > UBound())
    throw OutOfBoundsException("index " + Str(index) + " is outside 0.." + Str(UBound()));
  return items_[static_cast<std::size_t>(index)];
}

bool Equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

String Replace(std::string_view source, std::string_view find, std::string_view replacement) {
  std::size_t at = find.empty() ? std::string_view::npos : FindNoCase(source, find, 0);
  if (at == std::string_view::npos) return String(source);
  String result;
  result.reserve(source.size() - find.size() + replacement.size());
  result.append(source.substr(0, at));
  result.append(replacement);
  result.append(source.substr(at + find.size()));
  return result;
}

StringArray Split(std::string_view text, std::string_view separator) {
  std::vector<String> pieces;
  // An empty separator separates nothing; searching for it would never advance.
  if (separator.empty()) return StringArray({String(text)});
  std::size_t start = 0;
  for (;;) {
    std::size_t at = FindNoCase(text, separator, start);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return StringArray(std::move(pieces));
}

int32_t Len(std::string_view text) {
  int32_t count = 0;
  // Continuation bytes (10xxxxxx) belong to the character before them.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

String Left(std::string_view text, int32_t count) {
  std::size_t end = 0;
  for (int32_t taken = 0; taken < count && end < text.size(); ++taken) {
    ++end;
    // Continuation bytes (10xxxxxx) belong to the character just started.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return String(text.substr(0, end));
}

double CDbl(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  // The number's extent is found here so that from_chars sees exactly the
  // decimal syntax (it would also take "nan", "inf" and hexadecimal forms).
  const std::size_t numberStart = at;
  std::size_t intDigits = 0, fracDigits = 0;
  while (at < text.size() && IsDigit(text[at])) ++at, ++intDigits;
  if (at < text.size() && text[at] == '.') {
    std::size_t afterPoint = at + 1;
    while (afterPoint < text.size() && IsDigit(text[afterPoint])) ++afterPoint, ++fracDigits;
    if (intDigits + fracDigits > 0) at = afterPoint;
  }
  if (intDigits + fracDigits == 0) return 0.0;
  const std::size_t mantissaEnd = at;

  // An exponent counts only with at least one digit.
  int64_t exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t e = at + 1;
    bool negativeExponent = false;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) negativeExponent = text[e++] == '-';
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) {
        // Saturates; far beyond any double's range either way.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[e] - '0');
        ++e;
      }
      if (negativeExponent) exponent = -exponent;
      at = e;
    }
  }

  const char* first = text.data() + numberStart;
  const char* last = text.data() + at;
  double value = 0.0;
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small: the power of ten of the leading nonzero digit
    // tells which.
    int64_t leadingPower = static_cast<int64_t>(intDigits) - 1;
    for (const char* p = first; p < text.data() + mantissaEnd; ++p) {
      if (*p == '.') continue;
      if (*p != '0') break;
      --leadingPower;
    }
    value = leadingPower + exponent >= 0 ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

String Str(int32_t value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return String(buffer, result.ptr);
}

int32_t DoubleToInt32(double value) {
  if (std::isnan(value)) return 0;
  // Both bounds are exact doubles; everything strictly between them truncates
  // into the Int32 range.
  constexpr double kBelowMin = -2147483649.0;
  constexpr double kAboveMax = 2147483648.0;
  if (value <= kBelowMin) return std::numeric_limits<int32_t>::min();
  if (value >= kAboveMax) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace platform
