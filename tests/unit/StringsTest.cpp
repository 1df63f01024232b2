/*
 * Table-driven checks of the string helpers: each test runs a list of inputs and expected outputs
 * through one function, and the failure message names the input that went wrong. Parsing feeds
 * conversion, since two DoubleToInt32 cases take their input straight from CDbl, so the two must
 * agree at the int32 edges. Bounds failures must come as OutOfBoundsException, with a message
 * naming both the bad index and the upper bound. The character-counting helpers are checked on
 * texts whose byte count differs from their character count, so byte-based results would fail.
 */
#include "platform/Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace {

using namespace platform;
using namespace std::string_view_literals;

// kMin and kMax are the values DoubleToInt32 must saturate to; kInf is what CDbl must give for
// text beyond a double's range.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// CDbl skips leading whitespace, takes an optional sign, digits with an optional point and an
// optional exponent, and stops at the first character that does not fit; with no digits at all the
// result is 0. For example "1,5" gives 1 because the comma ends the number, and "0x10" gives 0
// because reading stops at the x after the digit 0.
TEST(StringsTest, CDblTakesTheLeadingDecimalNumber) {
  struct Case {
    std::string_view text;
    double expected;
  };
  const Case cases[] = {
      {"22", 22},
      {" 22\n", 22},
      {"\n22", 22},
      {"\t\r\n -3.5", -3.5},
      {"+7", 7},
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"12abc", 12},
      {"1,5", 1},
      {"1 2", 1},
      {"1e9", 1e9},
      {"1E3", 1000},
      {"2.5e-1", 0.25},
      {"-2147483649", -2147483649.0},
      {".5", 0.5},
      {"5.", 5},
      {"5.e1", 50},
      {".", 0},
      {"-", 0},
      {"-.e3", 0},
      {"e3", 0},
      // An exponent without digits is not part of the number.
      {"1e", 1},
      {"1e+", 1},
      {"3ex", 3},
      // Not decimal numbers.
      {"nan", 0},
      {"inf", 0},
      {"-infinity", 0},
      {"0x10", 0},
      // Beyond a double's range.
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e99999999999999999999", kInf},
      {"1e-400", 0},
      {"0.0001e310", 1e306},
      {"0.00000000000000000000000000000000000000000000001e-300", 0},
      {"0e999999", 0},
  };
  // EXPECT_EQ compares doubles exactly, so each case needs CDbl to give the nearest double, e.g.
  // "2.5e-1" must come out as exactly 0.25.
  for (const Case& c : cases) EXPECT_EQ(CDbl(c.text), c.expected) << "CDbl(\"" << c.text << "\")";
}

// Views here are not null-terminated and the characters after them are more digits, so any read
// past the end would change the result.
TEST(StringsTest, CDblReadsNothingPastTheView) {
  const char text[] = "12345e3";
  EXPECT_EQ(CDbl(std::string_view(text, 2)), 12);
  // The first six characters are "12345e", an exponent letter with no digits, so only 12345 is
  // taken.
  EXPECT_EQ(CDbl(std::string_view(text, 6)), 12345);
  EXPECT_EQ(CDbl("1.5e3"sv.substr(0, 4)), 1.5);
  // An empty view cut from a non-empty literal must still give 0.
  EXPECT_EQ(CDbl("-"sv.substr(0, 0)), 0);
}

// Fractions are dropped toward zero (-1.9 gives -1, -0.5 gives 0), values beyond the int32 range
// including the infinities clamp to kMin or kMax, and NaN gives 0.
TEST(StringsTest, DoubleToInt32TruncatesAndSaturates) {
  struct Case {
    double value;
    int32_t expected;
  };
  const Case cases[] = {
      {0.5, 0},
      {-0.5, 0},
      {-0.0, 0},
      {3.99, 3},
      {-1.9, -1},
      {2147483647.0, kMax},
      {2147483647.9, kMax},
      {2147483648.0, kMax},
      {-2147483648.0, kMin},
      {-2147483648.9, kMin},
      {-2147483649.0, kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {kInf, kMax},
      {-kInf, kMin},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {CDbl("-2147483649"), kMin},
      {CDbl("1e9"), 1000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(DoubleToInt32(c.value), c.expected) << "DoubleToInt32(" << c.value << ")";
}

// Both ends of the int32 range must print in full, including the minimum, whose magnitude has no
// positive int32.
TEST(StringsTest, StrGivesDecimalText) {
  EXPECT_EQ(Str(0), "0");
  EXPECT_EQ(Str(-1), "-1");
  EXPECT_EQ(Str(kMax), "2147483647");
  EXPECT_EQ(Str(kMin), "-2147483648");
}

TEST(StringsTest, EqualsIgnoresOnlyAsciiCase) {
  EXPECT_TRUE(Equals("", ""));
  EXPECT_TRUE(Equals("Tesmora", "tESMORA"));
  EXPECT_FALSE(Equals("abc", "abd"));
  // A prefix is not equal; both lengths must match.
  EXPECT_FALSE(Equals("ab", "abc"));
  EXPECT_FALSE(Equals("\xc3\xa9", "\xc3\x89")) << "é and É differ outside ASCII";
  EXPECT_FALSE(Equals("@", "`")) << "neighbours of the letters are not letters";
}

// Only the first match changes, the search ignores case, and an empty or absent find text leaves
// the source as it is; the replacement may be empty or longer than what it replaces.
TEST(StringsTest, ReplaceChangesTheFirstMatchIgnoringCase) {
  struct Case {
    std::string_view source, find, replacement, expected;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b-c"},
      {"Hello hello", "HELLO", "bye", "bye hello"},
      {"abc", "", "x", "abc"},
      {"abc", "d", "x", "abc"},
      {"", "a", "x", ""},
      {"abc", "abc", "", ""},
      {"abc", "c", "xyz", "abxyz"},
      {"ab", "abc", "x", "ab"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x9c\xac", "!", "\xe6\x97\xa5!"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Replace(c.source, c.find, c.replacement), c.expected)
        << "Replace(\"" << c.source << "\", \"" << c.find << "\", \"" << c.replacement << "\")";
}

// Every empty piece is kept, at either end and between adjacent separators, so n separators give
// n+1 pieces. Matching ignores case ("1x2X3"), an empty separator gives the whole text, and
// matches do not overlap: in "aaa" with "aa" the match at 0 leaves "a", giving {"", "a"}.
TEST(StringsTest, SplitGivesEveryPiece) {
  struct Case {
    std::string_view text, separator;
    std::vector<String> expected;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"abc", ",", {"abc"}},
      {"", ",", {""}},
      {"a,,b", ",", {"a", "", "b"}},
      {",a,", ",", {"", "a", ""}},
      {",", ",", {"", ""}},
      {"a<>b<>", "<>", {"a", "b", ""}},
      {"1x2X3", "x", {"1", "2", "3"}},
      {"a\xe2\x86\x92" "b", "\xe2\x86\x92", {"a", "b"}},
      {"abc", "", {"abc"}},
      {"aaa", "aa", {"", "a"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Split(c.text, c.separator).Items(), c.expected) << "Split(\"" << c.text << "\", \"" << c.separator << "\")";
}

TEST(StringsTest, StringArrayAtChecksTheBounds) {
  StringArray array = Split("a.b.c", ".");
  // UBound is the highest valid index, one less than the count, so three pieces give 2.
  ASSERT_EQ(array.UBound(), 2);
  EXPECT_EQ(array.At(0), "a");
  EXPECT_EQ(array.At(2), "c");
  for (int32_t index : {-1, 3, 7}) {
    try {
      array.At(index);
      ADD_FAILURE() << "At(" << index << ") did not raise";
    } catch (const OutOfBoundsException& e) {
      // The message must hold the bad index as Str writes it, and the upper bound 2.
      EXPECT_NE(std::string(e.what()).find(Str(index)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("2"), std::string::npos) << "names the upper bound: " << e.what();
      EXPECT_STREQ(e.ClassName(), "OutOfBoundsException");
    }
  }
  // The extreme indices must raise rather than wrap around or pass the check.
  EXPECT_THROW(array.At(kMin), OutOfBoundsException);
  EXPECT_THROW(array.At(kMax), OutOfBoundsException);
  // An empty array has no valid index, so even At(0) raises.
  EXPECT_THROW(StringArray({}).At(0), OutOfBoundsException);
}

// Each escaped text holds more bytes than its expected length, so a byte count fails these cases.
TEST(StringsTest, LenCountsCharactersNotBytes) {
  const std::pair<std::string_view, int32_t> cases[] = {
      {"", 0},
      {"hello", 5},
      {"h\xc3\xa9llo", 5},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 3},
      {"\xf0\x9f\x98\x80" "a", 2},
  };
  for (const auto& [text, length] : cases) EXPECT_EQ(Len(text), length) << "Len(\"" << text << "\")";
}

// A count of zero or less gives an empty result, a count at or past the length gives the whole
// text, and otherwise exactly that many leading characters come back without cutting into a
// multi-byte character.
TEST(StringsTest, LeftCountsCharactersNotBytes) {
  struct Case {
    std::string_view text;
    int32_t count;
    std::string_view expected;
  };
  const Case cases[] = {
      {"hello", 3, "hel"},
      {"hello", 0, ""},
      {"hello", -1, ""},
      {"hello", kMin, ""},
      {"hello", 99, "hello"},
      {"hello", kMax, "hello"},
      {"", 5, ""},
      {"h\xc3\xa9llo", 2, "h\xc3\xa9"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 1, "\xe6\x97\xa5"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 2, "\xe6\x97\xa5\xe6\x9c\xac"},
      {"\xf0\x9f\x98\x80" "a", 1, "\xf0\x9f\x98\x80"},
      {"\xf0\x9f\x98\x80" "a", 2, "\xf0\x9f\x98\x80" "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Left(c.text, c.count), c.expected) << "Left(\"" << c.text << "\", " << c.count << ")";
}

}  // namespace
