/*
 * Converts a finished MotionReport into one JSON document. Small helpers turn places and peaks
 * into objects, the section functions build arrays and objects from them, and ReportJson joins the
 * sections under fixed keys. The field names are what readers of the file depend on, so renaming
 * one changes the format.
 */
#include "tools/korvath_tour/report_json.h"

#include <nlohmann/json.hpp>

namespace korvath {
namespace {

using nlohmann::json;

// Parentheses matter here: braces could wrap the values in a further array.
json PositionJson(const AxisPosition& p) { return json(p.value); }

// Moves are numbered from 1, as in the readable report; the records keep the serial from 0.
std::uint64_t MoveNumber(std::uint64_t serial) { return serial + 1; }

// nlohmann makes a braced list an object only if each element is a pair that starts with a string;
// otherwise it becomes an array. The sections below rely on both forms.
json PlaceJson(const SamplePlace& place) {
  return {{"time", place.time}, {"move", MoveNumber(place.move)}, {"line", place.sourceLine},
          {"position", PositionJson(place.position)}};
}

// The value is added beside the place's own keys, so a peak is one flat object with time, move,
// line, position and value.
json PeakJson(const Peak& peak) {
  json j = PlaceJson(peak.place);
  j["value"] = peak.value;
  return j;
}

const char* CauseName(ExcessCause cause) {
  return cause == ExcessCause::Synchronisation ? "synchronisation" : "exceeded";
}

// Without a default case, a compiler can warn when a new part is added to the enum but not here.
// Until it is named, such a part would come out as "line".
const char* PartName(MovePart part) {
  switch (part) {
    case MovePart::CornerBlend:
      return "corner blend";
    case MovePart::AuxOnly:
      return "further axes only";
    case MovePart::Line:
      break;
  }
  return "line";
}

json SettingsJson(const ReportSettings& s) {
  // A limit is a number when one value held for the whole run and a string when it is empty, so a
  // reader of the file must accept both types.
  const auto limit = [](const std::optional<double>& v) { return v ? json(*v) : json("each move's own"); };
  return {{"cycleTime", s.cycleTime},     {"rowsKept", s.rowsKept},     {"feedrate", limit(s.feedrate)},
          {"accel", limit(s.accel)},      {"jerk", limit(s.jerk)},      {"tolerance", kLimitTolerance},
          {"slowSpeedShare", kSlowSpeedShare}};
}

json AxesJson(const MotionReport& r) {
  // The names go with kAxisCount: fewer than nine axes would not compile, and more would leave
  // null names at the end, so both must change together.
  static constexpr const char* kNames[kAxisCount] = {"X", "Y", "Z", "A", "5", "6", "7", "8", "9"};
  json axes = json::array();
  for (std::size_t i = 0; i < kAxisCount; ++i)
    axes.push_back({{"axis", kNames[i]},
                    {"velocity", PeakJson(r.axes[i].velocity)},
                    {"accel", PeakJson(r.axes[i].accel)},
                    {"jerk", PeakJson(r.axes[i].jerk)}});
  return axes;
}

json LimitsJson(const MotionReport& r) {
  // Starting from json::array() makes an empty section "[]"; a default json value would be written
  // as null. The other row sections start the same way.
  json limits = json::array();
  // Two places are given for each limit, the peak and the worst, each with the limit that applied
  // there, because the limit need not be the same at both.
  for (const LimitPeak& p : r.limits)
    limits.push_back({{"quantity", QuantityName(p.quantity)},
                      {"unit", QuantityUnit(p.quantity)},
                      {"peak", PeakJson(p.peak)},
                      {"limitAtPeak", p.limitAtPeak},
                      {"worst", PeakJson(p.worst)},
                      {"limitAtWorst", p.limitAtWorst},
                      {"share", p.share()}});
  return limits;
}

json ViolationsJson(const MotionReport& r) {
  json rows = json::array();
  for (const Violation& v : r.violations)
    rows.push_back({{"quantity", QuantityName(v.quantity)},
                    {"unit", QuantityUnit(v.quantity)},
                    {"start", v.start},
                    {"end", v.end},
                    {"samples", v.samples},
                    {"worst", PeakJson(v.worst)},
                    {"limit", v.limit},
                    {"share", v.share()},
                    {"cause", CauseName(v.cause)},
                    {"part", PartName(v.part)}});
  return rows;
}

// The corner's move is numbered from 1 like all others in the file. Its point is a plain array of
// x, y and z, while a peak's position holds the value of every axis.
json CornersJson(const MotionReport& r) {
  json rows = json::array();
  for (const CornerRow& c : r.corners)
    rows.push_back({{"move", MoveNumber(c.move)},
                    {"line", c.sourceLine},
                    {"time", c.time},
                    {"point", {c.point.x, c.point.y, c.point.z}},
                    {"turn", c.turn},
                    {"speed", c.speed},
                    {"speedLimit", c.speedLimit},
                    {"blended", c.blended},
                    {"lowered", c.lowered},
                    {"exactStop", c.exactStop},
                    {"blendLength", c.blendLength},
                    {"deviation", c.deviation}});
  return rows;
}

json MovesJson(const MotionReport& r) {
  json rows = json::array();
  for (const MoveRow& m : r.moves)
    rows.push_back({{"move", MoveNumber(m.move)},
                    {"line", m.sourceLine},
                    {"start", m.start},
                    {"end", m.end},
                    {"duration", m.duration},
                    {"dwell", m.dwell},
                    {"length", m.length},
                    {"auxLength", m.auxLength},
                    {"feedrate", m.feedrate},
                    {"peakSpeed", m.peakSpeed},
                    {"synchronised", m.synchronised}});
  return rows;
}

json TotalsJson(const ReportTotals& t) {
  json violationsOf = json::object();
  // Walks the enum by number, so the quantities must run from 0 to kQuantityCount - 1 without
  // gaps, and their names must differ or one count would overwrite another.
  for (std::size_t q = 0; q < kQuantityCount; ++q) violationsOf[QuantityName(static_cast<Quantity>(q))] = t.violationsOf[q];
  return {{"totalTime", t.totalTime},
          {"steppedTime", t.steppedTime},
          {"dwellTime", t.dwellTime},
          {"slowTime", t.slowTime},
          {"samples", t.samples},
          {"moves", t.moves},
          {"movesWithoutSample", t.movesWithoutSample},
          {"corners", t.corners},
          {"blendedCorners", t.blendedCorners},
          {"loweredCorners", t.loweredCorners},
          {"exactStops", t.exactStops},
          {"violations", t.violations},
          {"violationsOf", violationsOf}};
}

}  // namespace

std::string ReportJson(const MotionReport& report, const std::optional<FitStats>& fitted) {
  json j = {{"limitsHeld", report.limitsHeld()},
                  {"settings", SettingsJson(report.settings)},
                  {"limits", LimitsJson(report)},
                  {"violations", ViolationsJson(report)},
                  {"axes", AxesJson(report)},
                  {"corners", CornersJson(report)},
                  {"moves", MovesJson(report)},
                  {"totals", TotalsJson(report.totals)}};
  // The "fit" key is missing, not null, when no fit statistics are passed, so a reader must test
  // for it.
  if (fitted) j["fit"] = {{"moves", fitted->moves}, {"fitted", fitted->fitted}, {"curves", fitted->curves}};
  // Indented by two spaces. nlohmann's default object sorts its keys, so the file lists them
  // alphabetically and not in the order written above; a number that is not finite is written as
  // null.
  return j.dump(2) + "\n";
}

}  // namespace korvath
