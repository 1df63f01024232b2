// The framework's string functions. Comparisons ignore ASCII case, as the
// framework's string equality does; positions and counts are in characters
// (UTF-8 code points).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using String = std::string;

// A string array with index 0 first; element access raises OutOfBoundsException
// outside 0..UBound().
class StringArray {
 public:
  explicit StringArray(std::vector<String> items) : items_(std::move(items)) {}
  int32_t UBound() const { return static_cast<int32_t>(items_.size()) - 1; }
  const String& At(int32_t index) const;
  const std::vector<String>& Items() const { return items_; }

 private:
  std::vector<String> items_;
};

// Framework equality of two strings: ASCII case-insensitive.
bool Equals(std::string_view a, std::string_view b);

// The source with the first occurrence of find (ASCII case-insensitive)
// replaced; an empty find changes nothing.
String Replace(std::string_view source, std::string_view find, std::string_view replacement);

// The pieces of text between separators; an empty text gives one empty piece.
StringArray Split(std::string_view text, std::string_view separator);

// The number of characters of text.
int32_t Len(std::string_view text);

// The first count characters (all of them when count is larger; none when it
// is zero or negative).
String Left(std::string_view text, int32_t count);

// The leading decimal number of text: blanks and line ends around it are
// ignored, anything that is no number gives 0 ("22" -> 22, "" -> 0, "1e3" ->
// 1000, "12abc" -> 12, "abc" -> 0).
double CDbl(std::string_view text);

// Decimal text of an Int32, with a minus sign when negative.
String Str(int32_t value);

// Double to Int32 the way the framework converts: truncation toward zero,
// saturating at the Int32 range, NaN gives 0.
int32_t DoubleToInt32(double value);

}  // namespace platform
