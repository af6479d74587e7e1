// The one check every move request goes through: each rule's typed reason, the value and axis it
// names, the order in which the rules are tried, and the reason as a person reads it.

#include <korvath/motion/message_number.h>
#include <korvath/motion/move_request.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace korvath {
namespace {

// A NaN is unequal even to itself, so verdict values that may hold one are compared through
// SameValue and not with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One request, the position it starts from, and the whole verdict expected. Where a rule concerns
// no single axis, `axis` is 0; an accepted move has value 0.0 and an empty message.
struct MoveCase {
  std::string name;
  MoveRequest request;
  AxisPosition from;
  MoveCheck check;
  std::size_t axis;
  double value;
  std::string message;
};

// A request that passes every rule from the origin: 10 along X with finite limits above 0. A case
// then spoils one field, so the verdict can come from that field only.
MoveRequest Good(const AxisPosition& target = {{10, 0, 0, 0, 0, 0, 0, 0, 0}}) {
  return {target, 200.0, 400.0, 1000.0, CornerMode::Blend, 0};
}

// The value a verdict names: the same double, a NaN for a NaN, and the sign of a zero kept.
bool SameValue(double a, double b) {
  // One NaN against a number is a mismatch; two NaNs match whatever their bits.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // == takes 0.0 and -0.0 as equal, so the sign bit is compared too. Without it a verdict that
  // lost the minus of a -0.0 limit would pass.
  return a == b && std::signbit(a) == std::signbit(b);
}

std::vector<MoveCase> Cases() {
  std::vector<MoveCase> cases;
  const AxisPosition origin;
  cases.push_back({"a move", Good(), origin, MoveCheck::Queued, 0, 0.0, ""});
  // The target equals the start on all nine axes. None of the values is 0, so the length must come
  // from the difference and not from the target.
  AxisPosition corner{{5, -3, 2, 90, 1, 2, 3, 4, 5}};
  cases.push_back({"no length on any axis", Good(corner), corner, MoveCheck::ZeroLength, 0, 0.0, ""});
  AxisPosition furtherAxisOnly = corner;
  // The length counts the ninth axis as well, and there is no tolerance: a step of 1e-9 is still a
  // move to queue, not one of zero length.
  furtherAxisOnly[8] += 1e-9;
  cases.push_back({"the last axis alone moves", Good(furtherAxisOnly), corner, MoveCheck::Queued, 0, 0.0, ""});

  // Every axis of the target, named by its letter or its number.
  const char* names[kAxisCount] = {"X", "Y", "Z", "A", "axis 5", "axis 6", "axis 7", "axis 8", "axis 9"};
  const double nonFinite[] = {kNaN, kInf, -kInf};
  const char* texts[] = {"nan", "inf", "-inf"};
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    for (std::size_t v = 0; v < 3; ++v) {
      MoveRequest request = Good();
      // The other eight axes stay finite, so the verdict has to name this axis and keep the sign
      // of an infinity.
      request.target[axis] = nonFinite[v];
      cases.push_back({std::string(names[axis]) + " " + texts[v], request, origin, MoveCheck::NonFiniteTarget, axis,
                       nonFinite[v], std::string(names[axis]) + " must be a finite number (it is " + texts[v] + ")"});
    }
  }

  // Finite ends whose distance is not: a square overflows, and so does a difference.
  const char* overflows = "the distance from the position before it overflows";
  // 1e200 squared would be 1e400, beyond the largest double of about 1.8e308. In the next case the
  // subtraction alone gives 3e308. Both refusals carry infinity as their value and name no axis in
  // the text.
  cases.push_back({"a square overflows", Good({{1e200}}), origin, MoveCheck::DistanceOverflows, 0, kInf, overflows});
  cases.push_back({"a difference overflows", Good({{0, 1.5e308}}), AxisPosition{{0, -1.5e308}},
                   MoveCheck::DistanceOverflows, 0, kInf, overflows});

  // Each limit: 0, below 0, not a number, infinite, and a negative zero.
  struct Limit {
    const char* name;
    double MoveRequest::*field;
    MoveCheck check;
    const char* noun;
  };
  const Limit limits[] = {{"feedrate", &MoveRequest::feedrate, MoveCheck::BadFeedrate, "the feedrate"},
                          {"accel", &MoveRequest::accel, MoveCheck::BadAccel, "the acceleration"},
                          {"jerk", &MoveRequest::jerk, MoveCheck::BadJerk, "the jerk"}};
  const double bad[] = {0.0, -1.0, kNaN, kInf, -0.0};
  const char* badTexts[] = {"0", "-1", "nan", "inf", "-0"};
  for (const Limit& limit : limits) {
    for (std::size_t v = 0; v < 5; ++v) {
      MoveRequest request = Good();
      // `.` binds tighter than `.*`, so this reads `limit.field` first and then writes that member
      // of the request.
      request.*limit.field = bad[v];
      cases.push_back({std::string(limit.name) + " " + badTexts[v], request, origin, limit.check, 0, bad[v],
                       std::string(limit.noun) + " must be a finite number greater than 0 (it is " + badTexts[v] + ")"});
    }
  }
  return cases;
}

TEST(CheckMove, EachRuleHasItsTypedReason) {
  for (const MoveCase& c : Cases()) {
    const MoveVerdict verdict = CheckMove(c.request, c.from);
    EXPECT_EQ(verdict.check, c.check) << c.name;
    // Axis and value are checked for accepted moves too: they must be 0 and a positive zero, not
    // leftovers of the check.
    EXPECT_EQ(verdict.axis, c.axis) << c.name;
    EXPECT_TRUE(SameValue(verdict.value, c.value)) << c.name << ": " << verdict.value;
    EXPECT_EQ(verdict.accepted(), c.check == MoveCheck::Queued || c.check == MoveCheck::ZeroLength) << c.name;
    EXPECT_EQ(DescribeVerdict(verdict), c.message) << c.name;
  }
}

// A request that breaks several rules is refused for the first: the target, its distance, the
// feedrate, the acceleration, the jerk; a move of no length is refused for bad limits too.
TEST(CheckMove, TheFirstRuleBrokenIsNamed) {
  struct OrderCase {
    const char* name;
    MoveRequest request;
    MoveCheck check;
  };
  // Breaks all five rules at once: a NaN in X, a Y whose square overflows, and three bad limits.
  // Each request below copies the one before and mends just the rule named there, so the next rule
  // in the order must be the one to refuse it.
  const MoveRequest all = {{{kNaN, 1e200}}, 0.0, -1.0, kInf, CornerMode::Blend, 0};
  MoveRequest noTarget = all;
  // X is finite again, but Y keeps its 1e200, so the distance still overflows.
  noTarget.target = {{0, 1e200}};
  MoveRequest noDistance = noTarget;
  noDistance.target = {{1}};
  MoveRequest noFeedrate = noDistance;
  noFeedrate.feedrate = 1.0;
  MoveRequest noAccel = noFeedrate;
  noAccel.accel = 1.0;
  // The target is the start itself, which would be accepted as ZeroLength if the limits were not
  // tried first.
  MoveRequest zeroLength = Good(AxisPosition{});
  zeroLength.jerk = 0.0;
  const OrderCase cases[] = {
      {"target first", all, MoveCheck::NonFiniteTarget},
      {"then the distance", noTarget, MoveCheck::DistanceOverflows},
      {"then the feedrate", noDistance, MoveCheck::BadFeedrate},
      {"then the acceleration", noFeedrate, MoveCheck::BadAccel},
      {"then the jerk", noAccel, MoveCheck::BadJerk},
      {"no length, bad jerk", zeroLength, MoveCheck::BadJerk},
  };
  for (const OrderCase& c : cases) EXPECT_EQ(CheckMove(c.request, AxisPosition{}).check, c.check) << c.name;
}

TEST(CheckDwell, SecondsZeroOrMore) {
  struct DwellCase {
    const char* name;
    double seconds;
    MoveCheck check;
    const char* message;
  };
  // Unlike a feedrate, a dwell may be 0. A negative zero counts as 0, since -0.0 is not less than
  // 0.
  const DwellCase cases[] = {
      {"a quarter second", 0.25, MoveCheck::Queued, ""},
      {"none", 0.0, MoveCheck::Queued, ""},
      {"negative zero is none", -0.0, MoveCheck::Queued, ""},
      {"negative", -1.0, MoveCheck::BadDwell, "the dwell must be a finite number of seconds, 0 or more (it is -1)"},
      {"not a number", kNaN, MoveCheck::BadDwell, "the dwell must be a finite number of seconds, 0 or more (it is nan)"},
      {"infinite", kInf, MoveCheck::BadDwell, "the dwell must be a finite number of seconds, 0 or more (it is inf)"},
      {"negative infinite", -kInf, MoveCheck::BadDwell,
       "the dwell must be a finite number of seconds, 0 or more (it is -inf)"},
  };
  for (const DwellCase& c : cases) {
    const MoveVerdict verdict = CheckDwell(c.seconds);
    EXPECT_EQ(verdict.check, c.check) << c.name;
    EXPECT_EQ(verdict.accepted(), c.check == MoveCheck::Queued) << c.name;
    // The value is compared for refusals only; what an accepted dwell's verdict holds there is
    // left open.
    if (!verdict.accepted()) {
      EXPECT_TRUE(SameValue(verdict.value, c.seconds)) << c.name;
    }
    EXPECT_EQ(DescribeVerdict(verdict), c.message) << c.name;
  }
}

TEST(MoveCheck, OnlyQueuedAndZeroLengthAreAccepted) {
  const MoveCheck refusals[] = {MoveCheck::NonFiniteTarget, MoveCheck::DistanceOverflows, MoveCheck::BadFeedrate,
                                MoveCheck::BadAccel,        MoveCheck::BadJerk,           MoveCheck::BadDwell};
  EXPECT_TRUE(Accepted(MoveCheck::Queued));
  EXPECT_TRUE(Accepted(MoveCheck::ZeroLength));
  for (const MoveCheck check : refusals) {
    EXPECT_FALSE(Accepted(check)) << static_cast<int>(check);
    // The verdict is put together by hand, with a value of 1.0 that most of these rules would not
    // refuse. Each refusal must still have a text, so a new one needs its words in
    // DescribeVerdict.
    EXPECT_FALSE(DescribeVerdict({check, 0, 1.0}).empty()) << static_cast<int>(check);
  }
}

TEST(NumberText, ReadsBackAsTheSameDouble) {
  // The values include the smallest double above 0 (4.9e-324) and a third, which has no short
  // decimal form. Reading the text back must give the same double, not one close to it.
  for (const double value : {0.1, -1.0, 1e300, 4.9e-324, 123456.789, 1.0 / 3.0}) {
    const std::string text = ExactNumber(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // Exact does not mean long: 0.1 must not come out as 0.10000000000000001, nor 2 with a decimal
  // point.
  EXPECT_EQ(ExactNumber(0.1), "0.1");
  EXPECT_EQ(ExactNumber(-0.0), "-0");
  EXPECT_EQ(ExactNumber(2.0), "2");
}

TEST(AxisLetter, NamesTheFirstFourAxes) {
  EXPECT_STREQ(AxisLetter(0), "X");
  EXPECT_STREQ(AxisLetter(1), "Y");
  EXPECT_STREQ(AxisLetter(2), "Z");
  EXPECT_STREQ(AxisLetter(3), "A");
  // Further axes have no letter here and give a null pointer, which must not be printed as text.
  // The messages of CheckMove call them by number from 1, so index 4 is `axis 5`.
  for (std::size_t axis = 4; axis < kAxisCount; ++axis) EXPECT_EQ(AxisLetter(axis), nullptr) << axis;
}

}  // namespace
}  // namespace korvath
