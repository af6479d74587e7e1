// korvath-tour's motion report: its JSON against a recomputation from the CSV of the same run,
// --check's exit status, --time-only against the stepped time, and the options' errors.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/run_tool.h"

namespace korvath {
namespace {

using nlohmann::json;
using testing::ReadWhole;
using testing::RunTool;
using testing::ScratchFolder;

constexpr double kCycle = 0.001;
constexpr std::size_t kAxes = 9;
constexpr std::size_t kVelocity = 1 + kAxes, kAccel = 1 + 2 * kAxes;  // first columns of v1 and a1

std::vector<std::vector<double>> ReadCsv(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(ReadWhole(path));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<double> row;
    const char* cursor = line.data();
    const char* end = cursor + line.size();
    while (cursor < end) {
      double value = 0.0;
      cursor = std::from_chars(cursor, end, value).ptr + 1;
      row.push_back(value);
    }
    rows.push_back(row);
  }
  return rows;
}

// The peaks the report must hold, computed here from the CSV alone: the largest magnitude and the
// time of the first row reaching it.
struct Recomputed {
  double value = 0.0;
  double time = 0.0;
  void Offer(double v, double t) {
    if (v > value) *this = {v, t};
  }
};

struct CsvPeaks {
  std::vector<Recomputed> velocity = std::vector<Recomputed>(kAxes);
  std::vector<Recomputed> accel = std::vector<Recomputed>(kAxes);
  std::vector<Recomputed> jerk = std::vector<Recomputed>(kAxes);
  Recomputed pathSpeed, pathAccel, pathJerk;
};

CsvPeaks PeaksOf(const std::vector<std::vector<double>>& rows) {
  CsvPeaks peaks;
  std::vector<double> previousAccel(kAxes, 0.0);
  for (const auto& row : rows) {
    const double t = row[0];
    double v2 = 0.0, a2 = 0.0, j2 = 0.0;
    for (std::size_t i = 0; i < kAxes; ++i) {
      const double v = row[kVelocity + i], a = row[kAccel + i];
      const double j = (a - previousAccel[i]) / kCycle;
      peaks.velocity[i].Offer(std::abs(v), t);
      peaks.accel[i].Offer(std::abs(a), t);
      peaks.jerk[i].Offer(std::abs(j), t);
      if (i < 3) {
        v2 += v * v;
        a2 += a * a;
        j2 += j * j;
      }
      previousAccel[i] = a;
    }
    peaks.pathSpeed.Offer(std::sqrt(v2), t);
    peaks.pathAccel.Offer(std::sqrt(a2), t);
    peaks.pathJerk.Offer(std::sqrt(j2), t);
  }
  return peaks;
}

void ExpectPeak(const json& peak, const Recomputed& expected, const std::string& what) {
  EXPECT_EQ(peak["value"].get<double>(), expected.value) << what;
  EXPECT_EQ(peak["time"].get<double>(), expected.time) << what;
}

struct ReportCase {
  const char* name;
  std::vector<std::string> args;
  bool exactStops;  // every corner a stop: the moves show in the CSV as runs between rests
};

TEST(TourReport, JsonMatchesARecomputationFromTheCsv) {
  ScratchFolder folder;
  folder.Write("zigzag.txt", "10,5,0\n20,0,0\n30,5,0,20\n40,0,0\n50,5,0\n");
  const ReportCase cases[] = {
      {"default square", {}, false},
      {"square without blending", {"--no-blend"}, true},
      {"moves file streamed two ahead", {"--moves", folder / "zigzag.txt", "--window", "2"}, false},
  };
  for (const ReportCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--csv", folder / "run.csv", "--report-json", folder / "run.json"});
    const auto run = RunTool(args, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    const auto rows = ReadCsv(folder / "run.csv");
    const json report = json::parse(ReadWhole(folder / "run.json"));
    ASSERT_FALSE(rows.empty()) << c.name;

    const CsvPeaks peaks = PeaksOf(rows);
    for (std::size_t i = 0; i < kAxes; ++i) {
      const json& axis = report["axes"][i];
      const std::string what = std::string(c.name) + ", axis " + std::to_string(i + 1);
      ExpectPeak(axis["velocity"], peaks.velocity[i], what + " velocity");
      ExpectPeak(axis["accel"], peaks.accel[i], what + " acceleration");
      ExpectPeak(axis["jerk"], peaks.jerk[i], what + " jerk");
    }
    ExpectPeak(report["limits"][0]["peak"], peaks.pathSpeed, std::string(c.name) + " path speed");
    ExpectPeak(report["limits"][1]["peak"], peaks.pathAccel, std::string(c.name) + " path acceleration");
    ExpectPeak(report["limits"][2]["peak"], peaks.pathJerk, std::string(c.name) + " path jerk");

    const json& totals = report["totals"];
    EXPECT_EQ(totals["samples"].get<std::size_t>(), rows.size()) << c.name;
    EXPECT_EQ(totals["steppedTime"].get<double>(), rows.back()[0]) << c.name;
    EXPECT_LE(rows.back()[0], totals["totalTime"].get<double>() + 1e-9) << c.name;
    EXPECT_GT(rows.back()[0] + kCycle, totals["totalTime"].get<double>()) << c.name;
    EXPECT_EQ(report["limitsHeld"].get<bool>(), totals["violations"].get<std::size_t>() == 0) << c.name;

    if (!c.exactStops) continue;
    // Between stops the path is at rest for a sample or more; each move is one run of motion, and
    // its report row starts and ends within a cycle of the run's first and last moving sample.
    std::vector<std::pair<double, double>> runs;
    bool moving = false;
    for (const auto& row : rows) {
      const bool now = std::hypot(row[kVelocity], row[kVelocity + 1], row[kVelocity + 2]) > 0.0;
      if (now && !moving) runs.push_back({row[0], row[0]});
      if (now) runs.back().second = row[0];
      moving = now;
    }
    const json& moves = report["moves"];
    ASSERT_EQ(moves.size(), runs.size()) << c.name;
    ASSERT_EQ(totals["exactStops"].get<std::size_t>(), runs.size() - 1) << c.name;
    for (const json& move : moves) {
      const auto& [first, last] = runs[move["move"].get<std::size_t>() - 1];
      const double start = move["start"].get<double>(), end = move["end"].get<double>();
      // The quintic dips below the start and is held there, so motion shows a little late.
      EXPECT_LE(start, first) << c.name;
      EXPECT_GE(end + kCycle, last) << c.name;  // the sample after the end still shows the settling
      EXPECT_LT(end - last, 2 * kCycle) << c.name;
      EXPECT_NEAR(move["duration"].get<double>(), end - start, 1e-12) << c.name;
    }
  }
}

// Exit 0 when every limit held; 3 when not, with the violations on standard error; a path that
// synchronisation raises above the feedrate says so.
TEST(TourReport, CheckSaysWhetherTheLimitsHeld) {
  ScratchFolder folder;
  folder.Write("plain.txt", "1000,0,0,0\n");
  folder.Write("sync.txt", "1000,0,0,900\n");  // A takes about 0.9 of the line's time

  const auto held = RunTool({"--moves", folder / "plain.txt", "--jerk", "5000", "--check"}, folder.path());
  EXPECT_EQ(held.exitStatus, 0) << held.err;
  EXPECT_EQ(held.err, "");

  const auto broken = RunTool({"--moves", folder / "sync.txt", "--jerk", "5000", "--check"}, folder.path());
  EXPECT_EQ(broken.exitStatus, 3);
  EXPECT_NE(broken.err.find("the motion went over its limits (1 violation)"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("path speed"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("synchronised move"), std::string::npos) << broken.err;
  EXPECT_NE(broken.out.find("moves queued:"), std::string::npos) << "the summary still prints";

  // Without --check the same run succeeds; bad input stays 2.
  EXPECT_EQ(RunTool({"--moves", folder / "sync.txt", "--jerk", "5000", "--report"}, folder.path()).exitStatus, 0);
  EXPECT_EQ(RunTool({"--check", "--jerk", "0"}, folder.path()).exitStatus, 2);
}

TEST(TourReport, ReportIsATableWithUnits) {
  ScratchFolder folder;
  const auto run = RunTool({"--report"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const char* part : {"Motion report", "path jerk", "units/s^3", "Violations:", "Peaks per axis", "Corners: 3 corners",
                           "Moves: 4 moves", "total time:", "exact stops:  0"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;

  // With the CSV on standard output, summary and report go to standard error.
  const auto piped = RunTool({"--report", "--csv", "-"}, folder.path());
  ASSERT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_EQ(piped.out.find("Motion report"), std::string::npos);
  EXPECT_NE(piped.err.find("Motion report"), std::string::npos);

  const auto jsonRun = RunTool({"--report-json", "-"}, folder.path());
  ASSERT_EQ(jsonRun.exitStatus, 0) << jsonRun.err;
  EXPECT_EQ(json::parse(jsonRun.out)["totals"]["moves"].get<int>(), 4);
}

// The time-only plan: every move's start and duration, adding up to a total that the stepped run
// reaches within one cycle, for a queued tour and for streamed windows.
TEST(TourReport, TimeOnlyAgreesWithTheSteppedTime) {
  ScratchFolder folder;
  std::string program;
  for (int k = 1; k <= 30; ++k) program += std::to_string(3 * k) + "," + std::to_string(k % 2 * 2) + ",0," + std::to_string(k % 7) + "\n";
  folder.Write("program.txt", program);
  const std::vector<std::vector<std::string>> tours = {
      {}, {"--no-blend"}, {"--moves", folder / "program.txt", "--window", "0"},
      {"--moves", folder / "program.txt", "--window", "1"}, {"--moves", folder / "program.txt", "--window", "4"}};
  for (const auto& tour : tours) {
    std::vector<std::string> timeArgs = tour;
    timeArgs.push_back("--time-only");
    const auto timed = RunTool(timeArgs, folder.path());
    ASSERT_EQ(timed.exitStatus, 0) << timed.err;
    std::istringstream lines(timed.out);
    std::string line;
    std::getline(lines, line);  // the header
    double sum = 0.0, total = -1.0, expectedStart = 0.0;
    std::size_t moves = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("planned time:", 0) == 0) total = std::stod(line.substr(13));
      if (line.find(':') != std::string::npos) continue;
      std::istringstream fields(line);
      std::size_t move = 0;
      std::string sourceLine;
      double start = 0.0, duration = 0.0;
      fields >> move >> sourceLine >> start >> duration;  // and the dwell, 0 here
      EXPECT_EQ(move, ++moves);
      EXPECT_NEAR(start, expectedStart, 2e-6);  // each printed to 1 µs
      expectedStart = start + duration;
      sum += duration;
    }
    ASSERT_GT(moves, 0u);
    EXPECT_NEAR(sum, total, static_cast<double>(moves) * 1e-6);

    std::vector<std::string> stepArgs = tour;
    stepArgs.insert(stepArgs.end(), {"--csv", folder / "run.csv"});
    ASSERT_EQ(RunTool(stepArgs, folder.path()).exitStatus, 0);
    const double lastSample = ReadCsv(folder / "run.csv").back()[0];
    EXPECT_LE(lastSample, total + 1e-6);
    EXPECT_GT(lastSample + kCycle, total - 1e-6);
  }
}

TEST(TourReport, OptionsThatCannotGoTogether) {
  ScratchFolder folder;
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--time-only", "--csv", "x.csv"}, "excludes"},
      {{"--time-only", "--check"}, "excludes"},
      {{"--report-json", ""}, "--report-json: the file name is empty"},
      {{"--csv", "-", "--report-json", "-"}, "cannot both write to standard output"},
      {{"--report-json", folder / "no-such-folder/report.json"}, "report.json"},
  };
  for (const auto& [args, message] : cases) {
    const auto run = RunTool(args, folder.path());
    EXPECT_EQ(run.exitStatus, 2) << message;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace korvath
