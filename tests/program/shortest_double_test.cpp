// WriteShortest writes the very characters std::to_chars writes for its shortest form, which CSV
// files promise: the same bytes as before, and every number reads back as the same double.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <korvath/program/number_text.h>

namespace korvath {
namespace {

std::string Reference(double value) {
  char text[64];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string Written(double value) {
  char text[kShortestRoom];
  return {text, WriteShortest(text, value)};
}

// Compares without a flood: the first few differences, then how many there were.
class SameAsToChars {
 public:
  void Check(double value) {
    if (Written(value) == Reference(value)) return;
    if (++differences_ <= 5)
      ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << ": " << Written(value) << " against "
                    << Reference(value);
  }
  ~SameAsToChars() { EXPECT_EQ(differences_, 0); }

 private:
  int differences_ = 0;
};

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

TEST(WriteShortest, CornerCasesAsToCharsWritesThem) {
  using Limits = std::numeric_limits<double>;
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.1 + 0.2, 1.0 / 3.0, -2.0 / 3.0, 0.001, 0.0001, 1e-5, 1.07, -1.07, 303.0,
      // Where the fixed and the scientific form are the same length, and either side of it.
      0.00123, 0.000123, 0.0012345678901234567, 1e15, 1e16, 100000.0, 123456.0, 1200000.0, 1.5e-4,
      // Whole numbers up to and past 2^53, where the fast way hands over.
      9007199254740991.0, 9007199254740992.0, 9007199254740994.0, 4503599627370497.0, 4503599627370495.5,
      1e22, 1e23, 123456789012345680000.0,
      // Powers of two, subnormals, the ends of the range, and what is not a number.
      0.5, 0.25, 0x1p-60, 0x1p-1022, 0x1p-1074, 0x1.fffffffffffffp-1023, Limits::min(), Limits::denorm_min(),
      Limits::max(), -Limits::max(), Limits::epsilon(), 1e-300, 1e300, -1e-300, 2.2250738585072014e-308,
      Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(),
      // Ties between two shortest candidates: the even one, as to_chars picks it.
      1316436775194682.25, 139612582797130.625, 5e-324,
  };
  SameAsToChars compare;
  for (double value : cases) compare.Check(value);
  // The forms themselves, so that a mistake shared with the reference would still show.
  EXPECT_EQ(Written(-0.0), "-0");
  EXPECT_EQ(Written(1e-5), "1e-05");
  EXPECT_EQ(Written(0.001), "0.001");
  EXPECT_EQ(Written(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(Written(100000.0), "1e+05");
  EXPECT_EQ(Written(-2.2250738585072014e-308), "-2.2250738585072014e-308");
}

// Each binary exponent sets the power of ten and the shift; its smallest, largest and some random
// significands, both signs, cover every entry of the table of powers.
TEST(WriteShortest, EveryBinaryExponent) {
  std::mt19937_64 random(20250101);
  SameAsToChars compare;
  for (std::uint64_t exponent = 0; exponent <= 2047; ++exponent) {
    const std::uint64_t significands[] = {0, 1, 2, (std::uint64_t{1} << 52) - 1, random(), random(), random()};
    for (std::uint64_t significand : significands) {
      const std::uint64_t bits = exponent << 52 | (significand & ((std::uint64_t{1} << 52) - 1));
      compare.Check(FromBits(bits));
      compare.Check(FromBits(bits | std::uint64_t{1} << 63));
    }
  }
}

TEST(WriteShortest, RandomDoublesOfEveryKind) {
  std::mt19937_64 random(7);
  SameAsToChars compare;
  constexpr int kCount = 400000;
  for (int i = 0; i < kCount; ++i) compare.Check(FromBits(random()));
  // Values as samples hold them, with few digits, and their neighbours, which have many.
  for (int i = 0; i < kCount; ++i) {
    const double value = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<double>(random() % 20));
    for (double near : {value, -value, std::nextafter(value, 0.0), std::nextafter(value, 1e300)}) compare.Check(near);
  }
  // Whole numbers of every size.
  for (int i = 0; i < kCount; ++i) compare.Check(static_cast<double>(random() >> (random() % 64)));
}

// The room is all it writes to: kShortestRoom bytes on the heap, where the sanitizer sees an overrun.
TEST(WriteShortest, StaysWithinItsRoom) {
  const double longest[] = {-2.2250738585072014e-308, -1.2345678901234567e-100, -0.00012345678901234567,
                            -123456789012345.67, -9007199254740991.0, -5e-324};
  for (double value : longest) {
    const auto room = std::make_unique<char[]>(kShortestRoom);
    char* end = WriteShortest(room.get(), value);
    EXPECT_LE(end - room.get(), static_cast<std::ptrdiff_t>(kMaxShortestChars));
    EXPECT_EQ(std::string(room.get(), end), Reference(value));
  }
}

TEST(WriteShortestSeparated, EachValueThenTheSeparator) {
  const std::vector<double> values = {0.0, -1.5, 1e-7, 21.40448282700797, -0.0};
  std::vector<char> room(values.size() * (kMaxShortestChars + 1) + kShortestRoom);
  char* end = WriteShortestSeparated(room.data(), values, ';');
  EXPECT_EQ(std::string(room.data(), end), "0;-1.5;1e-07;21.40448282700797;-0;");
  EXPECT_EQ(WriteShortestSeparated(room.data(), {}, ';'), room.data());
}

TEST(FormatShortest, ReadsBackAsTheSameDouble) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 10000; ++i) {
    const double value = FromBits(random());
    if (std::isnan(value)) continue;
    const ParsedNumber parsed = ParseNumber(FormatShortest(value));
    ASSERT_TRUE(parsed.ok()) << FormatShortest(value);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parsed.value), std::bit_cast<std::uint64_t>(value)) << FormatShortest(value);
  }
}

}  // namespace
}  // namespace korvath
