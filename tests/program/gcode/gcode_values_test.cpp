// Values on a line: numbers with spaces inside, expressions with their precedence, the functions in
// degrees, parameters, and the place of every value that cannot be read.

#include <korvath/program/gcode/gcode_values.h>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace korvath {
namespace {

struct ValueCase {
  const char* text;
  double expected;
};

class Values : public ::testing::Test {
 protected:
  Values() {
    parameters.Set({1, ""}, 2.5);
    parameters.Set({0, "depth"}, 4.0);
  }
  GcodeParameters parameters;
  GcodeValues values{parameters};
};

TEST_F(Values, ReadAsRs274NgcDefinesThem) {
  // Functions in degrees come out within rounding of the exact value (a few ulps of 1).
  constexpr double kRounding = 1e-12;
  const ValueCase cases[] = {
      {"16.339", 16.339},
      {"1 6 . 3 39", 16.339},  // spaces anywhere inside a number
      {"10.", 10.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"+3", 3.0},
      {"[1 + 2 * 3]", 7.0},
      {"[[1 + 2] * 3]", 9.0},
      {"[10 - 4 - 3]", 3.0},    // left to right
      {"[2 ** 3 ** 2]", 64.0},  // left to right, as RS274/NGC evaluates equal precedence
      {"[2 * 3 ** 2]", 18.0},   // ** binds tighter
      {"[-2 ** 2]", 4.0},       // the sign belongs to the number
      {"[12 / 4 / 3]", 1.0},
      {"[7 MOD 3]", 1.0},
      {"[-7 mod 3]", 2.0},  // never negative for a positive divisor
      {"[7.5 M O D 2]", 1.5},
      {"SIN[30]", 0.5},
      {"cos[60]", 0.5},
      {"TAN[45]", 1.0},
      {"ASIN[1]", 90.0},
      {"ACOS[0]", 90.0},
      {"ATAN[1]/[1]", 45.0},
      {"ATAN[1]/[-1]", 135.0},
      {"SQRT[16]", 4.0},
      {"ABS[-3]", 3.0},
      {"EXP[0]", 1.0},
      {"LN[1]", 0.0},
      {"ROUND[2.5]", 3.0},
      {"ROUND[-2.5]", -3.0},
      {"FIX[-2.5]", -3.0},
      {"FUP[2.1]", 3.0},
      {"#1", 2.5},
      {"-#1", -2.5},
      {"#2", 0.0},  // numbered parameters start at 0
      {"#<depth>", 4.0},
      {"#< D e P t h >", 4.0},  // names ignore case and spaces
      {"[#1 * 2 + #<depth>]", 9.0},
      {"#[0 + 1]", 2.5},
      {"-SIN[-30]", 0.5},
  };
  for (const ValueCase& c : cases) {
    LineCursor cursor{c.text};
    double value = 0.0;
    GcodeError error;
    ASSERT_TRUE(values.ReadReal(cursor, value, error)) << c.text << ": " << error.message;
    EXPECT_NEAR(value, c.expected, kRounding) << c.text;
    cursor.SkipBlanks();
    EXPECT_TRUE(cursor.AtEnd()) << c.text << " read up to column " << cursor.Column();
  }
}

TEST_F(Values, AValueEndsWhereTheNextWordBegins) {
  LineCursor cursor{"12.5Y3"};
  double value = 0.0;
  GcodeError error;
  ASSERT_TRUE(values.ReadReal(cursor, value, error));
  EXPECT_EQ(value, 12.5);
  EXPECT_EQ(cursor.Peek(), 'Y');
}

// The double that from_chars gives for the digits and point of `text`, its blanks left out and
// negated for a leading '-': how every number was read before plain ones took a shorter way.
double FromChars(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '-') digits += c;
  double value = 0.0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return text[0] == '-' ? -value : value;
}

// Every spelling reads to the very bits from_chars gives, on both sides of where the short way
// hands over to it: 2^53, 19 digits, 22 decimals, blanks inside, a sign on 0.
TEST_F(Values, NumbersReadToTheBitsFromCharsGives) {
  std::vector<std::string> spellings = {"4.",
                                        "4",
                                        ".5",
                                        "0",
                                        "0.",
                                        "-0",
                                        "-0.",
                                        ".0",
                                        "00012.3400",
                                        "39.9026",
                                        "2.7903",
                                        "-1.0049",
                                        "0.1",
                                        "0.3",
                                        "179.99999999999997",
                                        "9007199254740992",
                                        "9007199254740993",
                                        "9007199254740995",  // 2^53, above it
                                        "900719925474099.3",
                                        "0.9007199254740993",
                                        "123456789012345678",
                                        "1234567890123456789",
                                        "12345678901234567890",
                                        "99999999999999999999.5",
                                        "0.0000000000000000000001",  // 22 decimals
                                        "0.00000000000000000000001",
                                        "0.0000000000000000000000000000123",
                                        "1.7976931348623157",
                                        "2.2250738585072014",
                                        "1 2.5",
                                        "12 .5",
                                        "1 2 . 3 4",
                                        "0.30000000000000004",
                                        "1.00000000000000011102230246251565404236316680908203125"};
  // Numbers as programs write them and far beyond: up to 24 digits, the point anywhere.
  std::mt19937_64 random(13);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const std::size_t digits = 1 + random() % 24;
    const std::size_t point = random() % (digits + 2);
    for (std::size_t d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (point == digits) text += '.';
    spellings.push_back(text);
  }
  for (const std::string& text : spellings) {
    LineCursor cursor{text};
    double value = 0.0;
    GcodeError error;
    ASSERT_TRUE(values.ReadReal(cursor, value, error)) << text << ": " << error.message;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(FromChars(text))) << text;
    EXPECT_TRUE(cursor.AtEnd()) << text << " read up to column " << cursor.Column();
  }
}

// Blanks end a number unless a digit or a point follows them: the cursor stays on the first blank.
TEST_F(Values, ANumberEndsAtTheBlanksBeforeTheNextWord) {
  const ValueCase cases[] = {{"12.5 Y3", 12.5}, {"12.5\tY3", 12.5}, {"7 (feed)", 7.0}, {"12.  ;", 12.0}};
  for (const ValueCase& c : cases) {
    LineCursor cursor{c.text};
    double value = 0.0;
    GcodeError error;
    ASSERT_TRUE(values.ReadReal(cursor, value, error)) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
    EXPECT_EQ(cursor.at, std::string_view(c.text).find_first_of(" \t")) << c.text;
  }
}

struct ErrorCase {
  const char* text;
  std::size_t column;
  const char* message;
};

TEST_F(Values, RefusalsNameTheColumn) {
  const ErrorCase cases[] = {
      {"[1 / 0]", 4, "division by zero"},
      {"[1 MOD 0]", 4, "MOD by zero"},
      {"[1 + 2", 1, "the bracket opened here is not closed"},
      {"[1 2 + 3 x]", 10, "an operator or ']' is expected here"},
      {"SQRT[-4]", 1, "SQRT of -4: its argument must be 0 or more"},
      {"LN[0]", 1, "LN of 0: its argument must be greater than 0"},
      {"ACOS[2]", 1, "ACOS of 2: its argument must be from -1 to 1"},
      {"ATAN[1]", 8, "ATAN is written ATAN[y]/[x]: '/' is missing here"},
      {"[[-8] ** 0.5]", 7, "-8 ** 0.5 has no real value"},
      {"1.2.3", 4, "a number has a second decimal point here"},
      {"1 . 2 .3", 7, "a number has a second decimal point here"},
      {"12345678901234567890123456789012345678901234567890123456789012345", 1, "the number is too long"},
      {".", 1, "'.' alone is not a number"},
      {"", 1, "a value is missing at the end of the line"},
      {"Y2", 1, "a value is expected here, not 'Y'"},
      {"#<width>", 1, "parameter #<width> is read before it is set"},
      {"#6000", 1, "parameter #6000 does not exist: numbered parameters run from 1 to 5399"},
      {"#1.5", 1, "parameter #1.5 does not exist: numbered parameters run from 1 to 5399"},
      {"#<depth", 1, "the parameter name has no closing '>'"},
      {"[10 ** 400]", 5, "the expression's value is too large"},
  };
  for (const ErrorCase& c : cases) {
    LineCursor cursor{c.text};
    double value = 0.0;
    GcodeError error;
    EXPECT_FALSE(values.ReadReal(cursor, value, error)) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

TEST_F(Values, DeepNestingIsRefusedNotOverflowed) {
  const std::string deep = std::string(100000, '[') + "1" + std::string(100000, ']');
  const std::string signs = std::string(100000, '-') + "1";
  for (const std::string& text : {deep, signs}) {
    LineCursor cursor{text};
    double value = 0.0;
    GcodeError error;
    EXPECT_FALSE(values.ReadReal(cursor, value, error));
    EXPECT_NE(error.message.find("nest too deep"), std::string::npos) << error.message;
  }
}

}  // namespace
}  // namespace korvath
