// The limit-keeping planner's stages on their own: the caps of a piece against the moves' limits,
// the look-ahead over hand-built sections, and the places of moves when sections are cut or
// merged.

#include <korvath/smooth/internal/intake.h>
#include <korvath/smooth/internal/limits/limits.h>
#include <korvath/smooth/internal/path/path.h>
#include <korvath/smooth/internal/queue.h>
#include <korvath/smooth/internal/schedule/look_ahead.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace korvath::smooth {
namespace {

// Caps are worked out with a few roundings: a limit holds to this share of itself.
constexpr double kRounding = 1e-12;

MoveRequest Request(const AxisPosition& target, double feed, double accel, double jerk) {
  MoveRequest r;
  r.target = target;
  r.feedrate = feed;
  r.accel = accel;
  r.jerk = jerk;
  return r;
}

AxisPosition At(double x, double y, double a = 0.0, double b = 0.0) {
  AxisPosition p;
  p[0] = x;
  p[1] = y;
  p[3] = a;
  p[4] = b;
  return p;
}

struct CornerCase {
  const char* name;
  double degrees;         // the heading change at the corner
  double tolerance;
  double feed, accel, jerk;
  double furtherIn, furtherOut;  // of axis A per unit of X, Y travel, before and after the corner
};

// A pair's cap and the limits it leaves for speed changes keep every limit where they add up
// most: at the cap, in the middle of the pair, with the largest speed change it allows.
TEST(TurnLimits, KeepEveryLimitAtTheCap) {
  const CornerCase cases[] = {
      {"shallow", 5, 0.01, 200, 400, 1000, 0, 0},
      {"right angle", 90, 0.01, 200, 400, 1000, 0, 0},
      {"sharp", 150, 0.01, 200, 400, 1000, 0, 0},
      {"wide tolerance", 45, 2.0, 500, 3000, 50000, 0, 0},
      {"slow feed binds", 90, 0.5, 5, 4000, 1e6, 0, 0},
      {"acceleration binds", 90, 0.5, 500, 100, 1e7, 0, 0},
      {"jerk binds", 90, 0.5, 500, 1e5, 100, 0, 0},
      {"further axes turn", 60, 0.05, 300, 2000, 20000, 0.5, -1.0},
      {"further axes alone change", 0, 0.05, 300, 2000, 20000, 0.2, 2.0},
  };
  for (const CornerCase& c : cases) {
    const double turn = c.degrees * kPi / 180.0;
    const AxisPosition corner = At(10, 0, 10 * c.furtherIn);
    const AxisPosition end = At(10 + 10 * std::cos(turn), 10 * std::sin(turn), 10 * c.furtherIn + 10 * c.furtherOut);
    const MoveRequest first = Request(corner, c.feed, c.accel, c.jerk);
    const MoveRequest second = Request(end, c.feed, c.accel, c.jerk);
    const Section in = LineSection(AxisPosition{}, first, MeasureLine(AxisPosition{}, corner));
    const Section out = LineSection(corner, second, MeasureLine(corner, end));
    TurnCut cut;
    ASSERT_TRUE(PlanTurn(in, out, second, c.tolerance, cut)) << c.name;
    const Section& pair = cut.after[0];
    const TurnPiece& piece = pair.pieces.front().corner;
    const double v = pair.cap, at = pair.accel, st = pair.jerk;
    const double kappa = piece.unit.PeakCurvature(piece.length), rate = piece.unit.CurvatureRate(piece.length);
    const FurtherAxesBounds further = BoundsOfFurtherAxes(piece.unit, piece.rateIn, piece.rateOut);
    const double r1 = further.rate, r2 = further.bend / piece.length, r3 = further.third / (piece.length * piece.length);
    EXPECT_LE(v, c.feed) << c.name;
    EXPECT_LE(std::hypot(at, v * v * kappa), c.accel * (1 + kRounding)) << c.name;
    EXPECT_LE(st + v * v * v * std::sqrt(rate * rate + kappa * kappa * kappa * kappa) + 3 * kappa * v * at,
              c.jerk * (1 + kRounding))
        << c.name;
    // The further axes: |ȧ| ≤ R1·v, |ä| ≤ R2·v² + R1·a_t, |a⃛| ≤ R3·v³ + 3·R2·v·a_t + R1·s'''.
    EXPECT_LE(r1 * v, c.feed * (1 + kRounding)) << c.name;
    EXPECT_LE(r2 * v * v + r1 * at, c.accel * (1 + kRounding)) << c.name;
    EXPECT_LE(r3 * v * v * v + 3 * r2 * v * at + r1 * st, c.jerk * (1 + kRounding)) << c.name;
    // The pair stays within the tolerance of the corner point and takes no more than half a line.
    EXPECT_LE(piece.unit.apexG * piece.length, c.tolerance) << c.name;
    EXPECT_LE(cut.reach, 0.5 * 10 * (1 + kRounding)) << c.name;
    EXPECT_EQ(pair.startCap, std::min(in.cap, pair.cap)) << c.name;
  }
}

// A curve's sections at their cap, over bounds of |P''| and |P'''| across decades, with and without
// trading the cap for faster speed changes: |a|² = a_t² + (κv²)² ≤ A², |s'''| + v³·|P'''| + 3κv·a_t
// ≤ J.
TEST(CurveLimits, KeepEveryLimitAtTheCap) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> decade(-3.0, 3.0);
  for (int k = 0; k < 500; ++k) {
    const double curvature = std::pow(10.0, decade(random)), third = std::pow(10.0, decade(random));
    const MoveLimits moves{std::pow(10.0, 1 + decade(random) / 3), std::pow(10.0, 3 + decade(random) / 3),
                           std::pow(10.0, 4 + decade(random) / 2)};
    const double run = k % 2 == 0 ? 0.0 : std::pow(10.0, decade(random));
    const Limits l = CurveLimits(curvature, third, moves, run);
    const std::string name = "case " + std::to_string(k);
    ASSERT_GT(l.cap, 0.0) << name;
    EXPECT_LE(l.cap, moves.feedrate) << name;
    // Some of both is always left for speed changes.
    ASSERT_GT(l.accel, 0.0) << name;
    ASSERT_GT(l.jerk, 0.0) << name;
    EXPECT_LE(std::hypot(l.accel, l.cap * l.cap * curvature), moves.accel * (1 + kRounding)) << name;
    EXPECT_LE(l.jerk + l.cap * l.cap * l.cap * third + 3 * curvature * l.cap * l.accel, moves.jerk * (1 + kRounding))
        << name;
  }
}

// With the further axes moving further than X, Y, Z, a line's limits shrink so that theirs hold.
TEST(LineLimits, HoldForTheAxisThatMovesFurthest) {
  const MoveLimits move{100, 1000, 10000};
  struct Case {
    double path, aux;
  };
  for (const Case c : {Case{10, 0}, Case{10, 5}, Case{10, 40}, Case{0, 3}}) {
    const Limits l = LineLimits(move, c.path, c.aux);
    const double further = c.path > 0 ? std::max(1.0, c.aux / c.path) : 1.0;  // units of the furthest per unit of s
    EXPECT_LE(l.cap * further, move.feedrate * (1 + kRounding)) << c.path << ", " << c.aux;
    EXPECT_LE(l.accel * further, move.accel * (1 + kRounding)) << c.path << ", " << c.aux;
    EXPECT_LE(l.jerk * further, move.jerk * (1 + kRounding)) << c.path << ", " << c.aux;
    EXPECT_GT(MergeLimit(l), 0.0);
  }
}

// Hand-built sections of given lengths and limits, joined at their lower caps.
Sections MakeSections(const std::vector<double>& lengths, std::mt19937& random, const std::vector<bool>& stops = {}) {
  std::uniform_real_distribution<double> share(0.3, 1.0);
  Sections sections;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    Section s;
    s.length = lengths[i];
    s.cap = 200 * share(random);
    s.accel = 1000 * share(random);
    s.jerk = 20000 * share(random);
    s.stopAfter = i < stops.size() && stops[i];
    if (i == 0 || sections.back().stopAfter)
      StartFromRest(s);
    else
      JoinAt(s, sections.back());
    sections.push_back(s);
  }
  return sections;
}

struct Speeds {
  double maxStart, v0, v1;
};

std::vector<Speeds> SpeedsOf(const Sections& sections) {
  std::vector<Speeds> speeds;
  for (const Section& s : sections) speeds.push_back({s.maxStart, s.v0, s.v1});
  return speeds;
}

void ExpectSameBits(const std::vector<Speeds>& a, const std::vector<Speeds>& b, const std::string& name) {
  ASSERT_EQ(a.size(), b.size()) << name;
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(Speeds)), 0) << name << ", section " << i;
}

// Every section starts within its junction's cap, reaches its end speed within its length, ends
// where the next one starts, and comes to rest where it must.
void ExpectPlanned(const Sections& sections, const std::string& name) {
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    const std::string at = name + ", section " + std::to_string(i);
    EXPECT_LE(s.v0, s.startCap) << at;
    EXPECT_LE(std::max(s.v0, s.v1), s.cap) << at;
    EXPECT_LE(ChangeDistance(s.v0, s.v1, s.accel, s.jerk), s.length) << at;
    if (s.stopAfter || i + 1 == sections.size())
      EXPECT_EQ(s.v1, 0.0) << at;
    else
      EXPECT_EQ(s.v1, sections[i + 1].v0) << at;
    // The profile runs the whole length in a finite time.
    const SectionProfile& profile = LookAhead::ProfileOf(s);
    EXPECT_TRUE(std::isfinite(profile.duration())) << at;
    EXPECT_NEAR(profile.PositionAt(profile.duration()), s.length, 1e-9 * s.length) << at;
  }
}

TEST(LookAhead, SpeedsKeepTheCapsAndTheStops) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> length(0.01, 40.0);
  for (int k = 0; k < 50; ++k) {
    std::vector<double> lengths(3 + k % 20);
    for (double& l : lengths) l = length(random);
    std::vector<bool> stops(lengths.size());
    for (std::size_t i = 0; i < stops.size(); ++i) stops[i] = (random() % 7) == 0;
    Sections sections = MakeSections(lengths, random, stops);
    LookAhead lookAhead;
    lookAhead.Replan(sections);
    const std::string name = "program " + std::to_string(k);
    ExpectPlanned(sections, name);
    // Planned again, nothing changes.
    const std::vector<Speeds> once = SpeedsOf(sections);
    lookAhead.Replan(sections);
    ExpectSameBits(once, SpeedsOf(sections), name + " again");
  }
}

// The backward pass stops where a start comes out as it was: sections queued one at a time, each
// planned as it comes, end with the speeds of the same sections planned at once.
TEST(LookAhead, QueuedOneByOneAsPlannedAtOnce) {
  std::mt19937 random(8);
  std::uniform_real_distribution<double> length(0.05, 30.0);
  for (int k = 0; k < 30; ++k) {
    std::vector<double> lengths(40);
    for (double& l : lengths) l = length(random);
    const Sections all = MakeSections(lengths, random);
    Sections whole = all, grown;
    LookAhead lookAhead;
    lookAhead.Replan(whole);
    for (const Section& s : all) {
      grown.push_back(s);
      lookAhead.Replan(grown);
    }
    ExpectSameBits(SpeedsOf(whole), SpeedsOf(grown), "program " + std::to_string(k));
  }
}

// Asking writes nothing; committing what was asked gives the speeds a plan of the changed queue
// gives. Where the running section cannot end as slowly as the change needs, the answer is no.
TEST(LookAhead, AdmitsAsksWithoutWriting) {
  std::mt19937 random(13);
  Sections sections = MakeSections({50, 30, 20}, random);
  LookAhead lookAhead;
  lookAhead.Replan(sections);
  const std::vector<Speeds> before = SpeedsOf(sections);

  // The last section cut to a third, with a short one after it.
  std::vector<Section> after = {sections.back()};
  after[0].length = 5;
  JoinAt(after[0], sections.back());
  ASSERT_TRUE(lookAhead.Admits(sections, 10, after));
  ExpectSameBits(before, SpeedsOf(sections), "after asking");

  Sections changed = sections;
  changed.back().length = 10;
  changed.push_back(after[0]);
  Sections replanned = changed;
  for (Section& s : replanned) LookAhead::Reopen(s);
  lookAhead.Commit(changed, 2);
  LookAhead fresh;
  fresh.Replan(replanned);
  ExpectSameBits(SpeedsOf(replanned), SpeedsOf(changed), "committed");
  ExpectPlanned(changed, "committed");

  // The front runs into the next section at speed; a change that would have that section stop
  // within a hair of its start cannot be run, and nothing is written.
  Sections running = MakeSections({50, 40}, random);
  lookAhead.Replan(running);
  running.front().fixed = true;
  ASSERT_GT(running.front().v1, 0.0);
  const std::vector<Speeds> held = SpeedsOf(running);
  EXPECT_FALSE(lookAhead.Admits(running, 1e-6, {}));
  ExpectSameBits(held, SpeedsOf(running), "refused");
}

Move MoveOn(std::uint64_t startSection, double startS, std::uint64_t endSection, double endS) {
  Move m;
  m.startSection = startSection;
  m.startS = startS;
  m.endSection = endSection;
  m.endS = endS;
  m.lineSection = startSection;
  return m;
}

// Moves that end on the part of a line a corner took end on the pair's first half, in proportion,
// and the move after each starts where it ends; the corner point's own move ends at the middle.
TEST(Remap, MovesEndingOnACutEndOnThePieceThatReplacedIt) {
  SectionQueue queue;
  queue.base = 7;
  // Three collinear moves on section 7, 10 long; a corner takes its last 4 (half a pair: 2).
  queue.moves = {MoveOn(6, 0, 7, 4), MoveOn(7, 4, 7, 8), MoveOn(7, 8, 7, 10)};
  queue.Remap({.section = 7, .cutStart = 6, .cut = 4, .half = 2, .turn = true});
  const Move &a = queue.moves[0], &b = queue.moves[1], &c = queue.moves[2];
  EXPECT_EQ(a.endSection, 7u);
  EXPECT_EQ(a.endS, 4.0);
  EXPECT_FALSE(a.turnOut);
  EXPECT_EQ(b.endSection, 8u);
  EXPECT_DOUBLE_EQ(b.endS, 1.0);  // 2 of the 4 taken, on half a pair of 2
  EXPECT_TRUE(b.turnOut);
  EXPECT_EQ(c.startSection, 8u);
  EXPECT_EQ(c.startS, b.endS);
  EXPECT_EQ(c.endSection, 8u);
  EXPECT_EQ(c.endS, 2.0);
  EXPECT_TRUE(c.turnOut && !c.joinOut);
}

// A quintic marks the moves it took as ending in a join, and the last of them ends at its middle;
// a move short of the cut stays where it was.
TEST(Remap, AQuinticMarksItsMovesAsJoined) {
  SectionQueue queue;
  queue.moves = {MoveOn(0, 0, 0, 5), MoveOn(0, 5, 0, 9)};
  queue.Remap({.section = 0, .cutStart = 8.5, .cut = 0.5, .half = 0.25, .turn = false});
  EXPECT_EQ(queue.moves[0].endSection, 0u);
  EXPECT_EQ(queue.moves[0].endS, 5.0);
  EXPECT_FALSE(queue.moves[0].joinOut);
  EXPECT_EQ(queue.moves[1].endSection, 1u);
  EXPECT_EQ(queue.moves[1].endS, 0.25);
  EXPECT_TRUE(queue.moves[1].joinOut && !queue.moves[1].turnOut);
}

// A line and a pair merged into the run of pairs before them: places on them move onto the run by
// their offsets, places on the section after the pair follow it down, and a line that the merge
// took whole is no move's own line any more.
TEST(Remap, MergedPairsCarryTheirPlaces) {
  SectionQueue queue;
  queue.base = 3;
  Move onRun = MoveOn(3, 1, 4, 0.01);
  Move over = MoveOn(4, 0.01, 5, 0.5);
  over.lineSection = 4;
  Move after = MoveOn(5, 0.5, 6, 7);
  after.lineSection = 6;
  queue.moves = {onRun, over, after};
  queue.Remap({.section = 3, .merge = true, .lineOffset = 2.0, .pairOffset = 2.02});
  const Move &a = queue.moves[0], &b = queue.moves[1], &c = queue.moves[2];
  EXPECT_EQ(a.startSection, 3u);
  EXPECT_EQ(a.startS, 1.0);
  EXPECT_EQ(a.endSection, 3u);
  EXPECT_DOUBLE_EQ(a.endS, 2.01);
  EXPECT_EQ(b.startSection, 3u);
  EXPECT_DOUBLE_EQ(b.endS, 2.52);
  EXPECT_EQ(b.lineSection, kNoSection);
  EXPECT_EQ(c.startSection, 3u);
  EXPECT_EQ(c.endSection, 4u);
  EXPECT_EQ(c.endS, 7.0);
  EXPECT_EQ(c.lineSection, 4u);
}

// Through intake, over chords of a circle and sharp corners: every move's places stay in order
// and on queued sections, each move starts where the one before it ends, and a move that ends in
// a corner ends on a pair.
TEST(Remap, IntakeKeepsEveryMoveOnItsSections) {
  SectionQueue queue;
  LookAhead lookAhead;
  Intake intake(0.01);
  intake.Reset(AxisPosition{});
  for (int k = 1; k <= 200; ++k) {
    const double angle = 0.02 * k;
    const AxisPosition target = k % 50 == 0 ? At(0, 0) : At(10 * std::sin(angle), 10 - 10 * std::cos(angle));
    ASSERT_TRUE(intake.Add(Request(target, 200, 2000, 50000), queue, lookAhead).accepted());
  }
  ASSERT_FALSE(queue.moves.empty());
  for (std::size_t i = 0; i < queue.moves.size(); ++i) {
    const Move& m = queue.moves[i];
    const std::string name = "move " + std::to_string(i);
    const Section* start = queue.Find(m.startSection);
    const Section* end = queue.Find(m.endSection);
    ASSERT_TRUE(start && end) << name;
    EXPECT_FALSE(Before(m.endSection, m.endS, m.startSection, m.startS)) << name;
    EXPECT_LE(m.endS, end->length * (1 + kRounding)) << name;
    if (m.turnOut) {
      EXPECT_TRUE(end->turn) << name;
    }
    if (i > 0) {
      const Move& p = queue.moves[i - 1];
      const bool same = p.endSection == m.startSection && std::abs(p.endS - m.startS) <= 1e-9;
      const bool next = m.startSection == p.endSection + 1 && m.startS == 0.0 &&
                        std::abs(p.endS - queue.Find(p.endSection)->length) <= 1e-9;
      EXPECT_TRUE(same || next) << name;
    }
  }
}

}  // namespace
}  // namespace korvath::smooth
