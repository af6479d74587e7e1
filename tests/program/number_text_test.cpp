// Strict number reading: the whole text must be one number.

#include <gtest/gtest.h>

#include <cmath>

#include <korvath/program/number_text.h>

namespace korvath {
namespace {

struct NumberCase {
  const char* text;
  double expected;
};

TEST(ParseNumber, ReadsWholeNumbers) {
  // Blanks around the number and a leading plus are accepted. Out-of-range text is no error here:
  // 1e999 becomes infinity with its sign kept, and 1e-999 becomes zero.
  const NumberCase cases[] = {
      {"400", 400.0},    {" 12.5\t", 12.5}, {"+3", 3.0},        {"-2e3", -2000.0},
      {".5", 0.5},       {"1E2", 100.0},    {"1e999", INFINITY}, {"-1e999", -INFINITY},
      {"1e-999", 0.0},   {"inf", INFINITY},
  };
  for (const NumberCase& c : cases) {
    const ParsedNumber parsed = ParseNumber(c.text);
    EXPECT_TRUE(parsed.ok()) << c.text << ": " << parsed.error;
    // Exact comparison works for the infinities, but it cannot tell -0 from 0 and never holds for
    // nan, so those two are checked apart below.
    EXPECT_EQ(parsed.value, c.expected) << c.text;
  }
  EXPECT_TRUE(std::signbit(ParseNumber("-0").value)) << "-0 keeps its sign for the limit check";
  EXPECT_TRUE(std::isnan(ParseNumber("nan").value)) << "nan is left for the tour's finite check";
}

TEST(ParseNumber, RejectsAnythingButOneNumber) {
  // Several of these start with a valid number, such as 1.5x and 5 5, so stopping at the first
  // unreadable character would wrongly accept them.
  for (const char* text : {"abc", "1.5x", "x1", "0x10", "1,5", "5 5", "--5", "+-5", "1e", "e5", "."}) {
    const ParsedNumber parsed = ParseNumber(text);
    EXPECT_FALSE(parsed.ok()) << text << " read as " << parsed.value;
    EXPECT_NE(parsed.error.find(std::string("\"") + text + "\""), std::string::npos) << parsed.error;
  }
  for (const char* text : {"", "   "}) EXPECT_EQ(ParseNumber(text).error, "the value is empty");
}

TEST(ParseCount, TakesOnlyWholeNumbersZeroOrMore) {
  EXPECT_EQ(ParseCount(" 2000000 ").value, 2'000'000u);
  EXPECT_EQ(ParseCount("0").value, 0u);
  // Stricter than ParseNumber, which takes a plus sign and an exponent. The row of nines exceeds
  // 64 bits and must fail rather than wrap.
  for (const char* text : {"-1", "1.5", "1e6", "+5", "ten", "", "99999999999999999999999"})
    EXPECT_FALSE(ParseCount(text).ok()) << text;
}

TEST(ParseNumberList, NamesTheFirstBadValueByItsPlace) {
  const ParsedNumberList good = ParseNumberList(" 1, -2 ,3e1");
  ASSERT_TRUE(good.ok()) << good.error;
  EXPECT_EQ(good.values, (std::vector<double>{1, -2, 30}));

  // Empty text counts as one empty value, not as an empty list. In the last case y is reported and
  // z is not.
  const std::pair<const char*, const char*> bad[] = {
      {"1,,3", "value 2 is empty"},
      {"1,2,", "value 3 is empty"},
      {"", "value 1 is empty"},
      {"1,2,y,z", "value 3: \"y\" is not a number"},
  };
  for (const auto& [text, error] : bad) EXPECT_EQ(ParseNumberList(text).error, error) << text;
}

}  // namespace
}  // namespace korvath
