#include <korvath/program/number_text.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

// The shortest digits of a double by Schubfach (R. Giulietti, "The Schubfach way to render doubles",
// 2020): scaled by a 126-bit power of ten, the value and both ends of its rounding interval are one
// 64×128-bit product each, and the shortest decimal in the interval (the nearest to the value
// among several, the even one on a tie) follows from comparing them. The text is laid out as
// std::to_chars lays out its shortest form, so the two give the same characters.
//
// Sample values take this way: normal doubles below 2^53 that are not powers of two. Everything
// else (subnormals, powers of two with their lopsided interval, large values whose fixed form pads
// with zeros, infinities and NaN) goes to std::to_chars.

namespace korvath {
namespace {

__extension__ using Uint128 = unsigned __int128;

constexpr int kSignificandBits = 52;  // stored; a normal double has one more, hidden
constexpr int kExponentBias = 1075;   // v = c·2^q with q = stored exponent − 1075 and c the full significand
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kSignificandBits;
constexpr int kMaxTenPower = 325;  // v ≥ 2^-1022 needs 10^k down to 10^-324 and one more for the interval

// 10^K as g·2^-(125 − e2), where g is its top 126 bits plus one and e2 = floor(K·log2 10); g is
// kept as g1·2^63 + g0, the split the product below works on.
struct TenPower {
  std::uint64_t g1 = 0;
  std::uint64_t g0 = 0;
  int e2 = 0;
};

// The powers of five, exact in 32-bit limbs, give each entry's top bits; built by the compiler.
constexpr std::array<TenPower, kMaxTenPower + 1> MakeTenPowers() {
  constexpr int kLimbs = 24;  // 5^325 has 755 bits
  std::array<std::uint32_t, kLimbs> five{};
  five[0] = 1;
  std::array<TenPower, kMaxTenPower + 1> powers{};
  for (int k = 0; k <= kMaxTenPower; ++k) {
    if (k > 0) {
      std::uint64_t carry = 0;
      for (std::uint32_t& limb : five) {
        const std::uint64_t product = std::uint64_t{limb} * 5 + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
      }
    }
    int highest = kLimbs - 1;
    while (five[static_cast<std::size_t>(highest)] == 0) --highest;
    const int bits = highest * 32 + std::bit_width(five[static_cast<std::size_t>(highest)]);
    const auto limb = [&five](int index) { return index < kLimbs ? Uint128{five[static_cast<std::size_t>(index)]} : 0; };
    // The top 126 bits: 5^k shifted left when it is shorter, its bits from `cut` on when longer. The
    // four limbs above the cut's limb, shifted left, lose only bits above 5^k's highest.
    Uint128 top = limb(3) << 96 | limb(2) << 64 | limb(1) << 32 | limb(0);
    const int cut = bits - 126;
    if (cut < 0) {
      top <<= -cut;
    } else {
      const int first = cut / 32;
      const int offset = cut % 32;
      const Uint128 above = limb(first + 4) << 96 | limb(first + 3) << 64 | limb(first + 2) << 32 | limb(first + 1);
      top = above << (32 - offset) | limb(first) >> offset;
    }
    const Uint128 g = top + 1;
    powers[static_cast<std::size_t>(k)] = {static_cast<std::uint64_t>(g >> 63),
                                           static_cast<std::uint64_t>(g) & ~(std::uint64_t{1} << 63), bits + k - 1};
  }
  return powers;
}

constexpr std::array<TenPower, kMaxTenPower + 1> kTenPowers = MakeTenPowers();

// floor(q·log10 2) for q ≤ 0, as −K with 10^(K−1) < 2^−q ≤ 10^K.
constexpr int FloorLog10Pow2(int q) { return (q * 78913) >> 18; }

constexpr bool FloorLog10Pow2HoldsOverTheRange() {
  for (int q = 0; q >= -1074; --q) {
    const int k = -FloorLog10Pow2(q);
    if (k < 0 || k > kMaxTenPower) return false;
    if (-q > kTenPowers[static_cast<std::size_t>(k)].e2) return false;
    if (k > 0 && -q <= kTenPowers[static_cast<std::size_t>(k - 1)].e2) return false;
  }
  return true;
}
static_assert(FloorLog10Pow2HoldsOverTheRange());

// cp·g / 2^127 rounded to odd: its floor, the lowest bit set when a fraction was cut off. The parts
// of the product below 2^-63 are left out: the paper shows that they hold no more than the +1 of g
// does, so leaving them out gives the rounding of cp·10^K·2^-(125−e2)·2^-2 exactly.
[[gnu::always_inline]] inline std::uint64_t ScaledToOdd(const TenPower& g, std::uint64_t cp) {
  const auto x1 = static_cast<std::uint64_t>((Uint128{g.g0} * cp) >> 64);
  const Uint128 y = Uint128{g.g1} * cp;
  const std::uint64_t z = (static_cast<std::uint64_t>(y) >> 1) + x1;
  const std::uint64_t floor = static_cast<std::uint64_t>(y >> 64) + (z >> 63);
  return floor | static_cast<std::uint64_t>((z << 1) != 0);  // z's low 63 bits
}

struct Decimal {
  std::uint64_t digits = 0;  // below 10^17
  int exponent = 0;
};

// v = c·2^q with kHiddenBit < c < 2·kHiddenBit and −1074 ≤ q ≤ 0.
[[gnu::always_inline]] inline Decimal ShortestDecimal(std::uint64_t c, int q) {
  const int k = FloorLog10Pow2(q);
  const TenPower& g = kTenPowers[static_cast<std::size_t>(-k)];
  const int h = q + g.e2 + 2;
  // The interval's ends are half an ulp away; those of an odd significand round away from it.
  const std::uint64_t out = c & 1;
  const std::uint64_t cb = c << 2;
  const std::uint64_t vb = ScaledToOdd(g, cb << h);
  const std::uint64_t vbl = ScaledToOdd(g, (cb - 2) << h);
  const std::uint64_t vbr = ScaledToOdd(g, (cb + 2) << h);

  // v·10^-k lies in [2^52, 10·2^53) and its interval is one to ten units wide: at most one
  // multiple of ten lies in it, and when one does it is the shortest.
  const std::uint64_t s = vb >> 2;
  const std::uint64_t sTens = s / 10 * 10;
  const std::uint64_t tTens = sTens + 10;
  const bool sTensIn = vbl + out <= sTens << 2;
  const bool tTensIn = (tTens << 2) + out <= vbr;
  if (sTensIn != tTensIn) return {sTensIn ? sTens : tTens, k};

  const std::uint64_t t = s + 1;
  const bool sIn = vbl + out <= s << 2;
  const bool tIn = (t << 2) + out <= vbr;
  if (sIn != tIn) return {sIn ? s : t, k};
  // Both read back as v: the nearer, the even one when v lies halfway.
  const std::uint64_t twiceMiddle = (s + t) << 1;
  const bool sNearer = vb < twiceMiddle || (vb == twiceMiddle && (s & 1) == 0);
  return {sNearer ? s : t, k};
}

// Eight decimal digits of `value` < 10^8, one a byte (0 to 9, not yet characters), the first in
// the byte that goes first in memory: the lanes of one 64-bit word are divided together, by 10^4,
// then 100, then 10, each division a multiplication by a reciprocal that is exact in its range.
// A lane's quotient q and remainder n − q·d reach their places as one sum: n in the remainder's
// lane plus q·(1 − d·2^lane) on a little-endian word, n plus q·(2^lane − d) on a big-endian one.
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint32_t value) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  const std::uint64_t high = value / 10000;
  const std::uint64_t fours = kLittle ? (std::uint64_t{value} << 32) + high * (1 - (std::uint64_t{10000} << 32))
                                      : value + high * ((std::uint64_t{1} << 32) - 10000);
  // Two 32-bit lanes below 10^4; n·10486 >> 20 is n / 100 for n < 10^4.
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t twos = kLittle ? (fours << 16) + hundreds * (1 - (std::uint64_t{100} << 16))
                                     : fours + hundreds * ((std::uint64_t{1} << 16) - 100);
  // Four 16-bit lanes below 100; n·103 >> 10 is n / 10 for n < 100.
  const std::uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000F;
  return kLittle ? (twos << 8) + tens * (1 - (std::uint64_t{10} << 8)) : twos + tens * ((std::uint64_t{1} << 8) - 10);
}

constexpr std::uint64_t kEightZeros = 0x3030303030303030;  // '0' in every byte

void Store8(char* p, std::uint64_t word) { std::memcpy(p, &word, 8); }

// Zero digits in front of, and after, the other digits of a word of EightDigits that is not 0.
int ZerosInFront(std::uint64_t digits) {
  return (std::endian::native == std::endian::little ? std::countr_zero(digits) : std::countl_zero(digits)) / 8;
}
int ZerosAfter(std::uint64_t digits) {
  return (std::endian::native == std::endian::little ? std::countl_zero(digits) : std::countr_zero(digits)) / 8;
}

constexpr std::array<char, 200> MakeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

// The decimal (digits not 0) in the shorter of printf's %f and %e forms, %f on a tie, at `out`,
// which has kShortestRoom bytes; returns the end.
[[gnu::always_inline]] inline char* WriteDecimal(char* out, const Decimal& d) {
  // The 17 digits, zeros in front: one, then two words of eight.
  const std::uint64_t high = d.digits / 100000000;
  const auto top = static_cast<std::uint32_t>(high / 100000000);
  const std::uint64_t middle = EightDigits(static_cast<std::uint32_t>(high - std::uint64_t{top} * 100000000));
  const std::uint64_t low = EightDigits(static_cast<std::uint32_t>(d.digits - high * 100000000));
  char padded[17 + 16];
  padded[0] = static_cast<char>('0' + top);
  Store8(padded + 1, middle | kEightZeros);
  Store8(padded + 9, low | kEightZeros);
  const int lead = top != 0 ? 0 : middle != 0 ? 1 + ZerosInFront(middle) : 9 + ZerosInFront(low);
  const int trail = low != 0 ? ZerosAfter(low) : middle != 0 ? 8 + ZerosAfter(middle) : 16;
  const char* digits = padded + lead;
  const int n = 17 - lead - trail;
  const int exponent = d.exponent + trail;  // of the last digit
  const int e10 = exponent + n - 1;         // of the first

  // Copies of a fixed 16 bytes run past the digits, into the room that `out` and `padded` have.
  if (exponent < 0 && e10 >= 0) {  // the point among the digits, at most 16 on each side
    std::memcpy(out, digits, 16);
    std::memcpy(out + e10 + 2, digits + e10 + 1, 16);
    out[e10 + 1] = '.';
    return out + n + 1;
  }
  const int scientificLength = n + (n > 1 ? 1 : 0) + (e10 <= -100 ? 5 : 4);
  if (exponent >= 0 && e10 + 1 <= scientificLength) {  // a whole number, below 2^53: at most 16 digits
    std::memcpy(out, digits, 16);
    std::memset(out + n, '0', 16);
    return out + e10 + 1;
  }
  if (e10 < 0 && n + 1 - e10 <= scientificLength) {  // 0.000ddd, at most three zeros after the point
    std::memcpy(out, "0.000", 5);
    std::memcpy(out + 1 - e10, digits, 16);
    out[1 - e10 + 16] = digits[16];
    return out + n + 1 - e10;
  }
  out[0] = digits[0];
  out[1] = '.';
  std::memcpy(out + 2, digits + 1, 16);
  char* p = out + (n > 1 ? n + 1 : 1);
  *p++ = 'e';
  *p++ = e10 < 0 ? '-' : '+';
  const int absE10 = e10 < 0 ? -e10 : e10;
  if (absE10 >= 100) *p++ = static_cast<char>('0' + absE10 / 100);
  std::memcpy(p, &kDigitPairs[2 * static_cast<std::size_t>(absE10 % 100)], 2);
  return p + 2;
}

[[gnu::always_inline]] inline char* WriteOne(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  char* const start = out;
  *out = '-';
  out += bits != magnitude ? 1 : 0;
  if (magnitude == 0) {
    *out = '0';
    return out + 1;
  }
  const int stored = static_cast<int>(magnitude >> kSignificandBits);
  const int q = stored - kExponentBias;
  const std::uint64_t fraction = magnitude & (kHiddenBit - 1);
  const std::uint64_t c = fraction | kHiddenBit;
  if (static_cast<unsigned>(-q) <= kSignificandBits) {
    // A whole number below 2^53 is its own shortest form.
    if ((c & ((std::uint64_t{1} << -q) - 1)) == 0) return WriteDecimal(out, {c >> -q, 0});
  } else if (q > 0 || stored == 0) {
    return std::to_chars(start, start + kMaxShortestChars, value).ptr;  // 2^53 and above, subnormals
  }
  if (fraction == 0) return std::to_chars(start, start + kMaxShortestChars, value).ptr;  // powers of two
  return WriteDecimal(out, ShortestDecimal(c, q));
}

}  // namespace

char* WriteShortest(char* out, double value) { return WriteOne(out, value); }

char* WriteShortestSeparated(char* out, std::span<const double> values, char separator) {
  for (double value : values) {
    out = WriteOne(out, value);
    *out++ = separator;
  }
  return out;
}

}  // namespace korvath
