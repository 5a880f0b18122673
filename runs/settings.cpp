/*
 * Holds one table with a row for each setting of a run, and the functions that search it, check a
 * number against a row and turn compound values into text and back. A row carries its names, its
 * limits and small functions that set, clear or record the value in a RunSpec. applySetting()
 * checks a number fully before it touches the run, while settingIsOn() and runEndsOn() work from
 * what a row's `inputs` records. The table is constant and its order matters: lookups return the
 * first match, and the recorded inputs follow it.
 */
#include "runs/settings.h"

#include "runs/batchreport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using Inputs = std::vector<Field>;
using Count = std::optional<std::int64_t>;
using Real = std::optional<long double>;

constexpr long double Infinity = std::numeric_limits<long double>::infinity();
// The largest whole numbers the command line takes; x87's 64-bit
// significand holds them exactly.
constexpr long double MaxSteps = 18446744073709551615.0L;
// The seeds row casts its value to std::uint32_t, whose largest value this is, so a seed that has
// passed the range check loses nothing in the cast.
constexpr long double MaxSeed = 4294967295.0L;

// The `noneMeans` of the rows where "none" simply switches the setting off. The quotes are part of
// the text, since it is pasted into messages as it stands.
constexpr const char* None = "\"none\"";

// The rows, in the order of a run's inputs. Each names what it sets; the
// inputs of a setting that is off are null, so that the runs that leave a
// setting added later off keep their keys.
constexpr RunSetting Settings[] = {
    {.key = "lawns",
     .type = "a lawn picture's file name (in quotes), or a list of them",
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"lawn", r.lawn}); }},
    {.key = "strategy",
     .option = "--strategy",
     .valueName = "LIST",
     .usage = "how the mower drives, comma-separated, each over the same seeds and placement in the order given: @STRATEGIES@",
     .type = "a strategy (\"random\", \"lanes\")",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The strategy is recorded for every run, the default one included, so this field is
             // never null. The name is copied into a string of the field's own.
             f.push_back({"strategy", std::string(strategyName(r.mower.strategy))});
         }},
    {.key = "cut_width",
     .option = "--cut-width",
     .valueName = "M",
     .usage = "a round cutter M metres across, in place of the classic two stamps; no wider "
              "than the lawn (--width) nor the body (--body)",
     .label = "Cut width (m)",
     .kept = "cutWidth",
     .unit = "m",
     .field = ESetupError::Field::CutWidth,
     .kind = SettingKind::Real,
     .type = "a width above 0 metres",
     .requirement = "a width above 0 metres",
     .min = 0,
     .minIncluded = false,
     .set = [](RunSpec& r, long double x) { r.mower.cutWidth = x; },
     .noneMeans = "\"none\" for the two stamps",
     .clear = [](RunSpec& r) { r.mower.cutWidth.reset(); },
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"cut_width", r.mower.cutWidth}); }},
    {.key = "body",
     .option = "--body",
     .valueName = "D",
     .usage = "the mower's body, a disc D metres across: its centre goes only where the whole "
              "disc lies on lawn and on the picture; the runs add what it can reach and its "
              "shares are of the reachable lawn",
     .label = "Body width (m)",
     .kept = "bodyWidth",
     .unit = "m",
     .field = ESetupError::Field::BodyWidth,
     .kind = SettingKind::Real,
     .type = "a width above 0 metres",
     .requirement = "a width above 0 metres",
     .min = 0,
     .minIncluded = false,
     .set = [](RunSpec& r, long double x) { r.mower.bodyWidth = x; },
     .noneMeans = "\"none\" for a mower that is a point",
     .clear = [](RunSpec& r) { r.mower.bodyWidth.reset(); },
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"body", r.mower.bodyWidth}); }},
    {.key = "lane_angle",
     .option = "--lane-angle",
     .valueName = "DEG[,DEG...]",
     .usage = "the lanes' direction in degrees from the picture's x axis, anticlockwise as seen on screen: 0 along the rows, 90 up and down the columns (default 0); several: taken in turn, one a session of mowing",
     .label = "Lane angle (\u00b0)",
     .kept = "laneAngle",
     .unit = "\u00b0",
     .field = ESetupError::Field::LaneAngle,
     .kind = SettingKind::Real,
     .type = "an angle in degrees",
     .set = [](RunSpec& r, long double x) { r.mower.laneAngleDegrees = x; },
     .inputs =
         [](const RunSpec& r, Inputs& f) { f.push_back({"lane_angle", r.mower.laneAngleDegrees}); }},
    {.key = "lane_angles",
     .type = "angles in degrees, one a session: [A, B, ...]",
     .arrayValued = true,
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // Several angles become one text field, in the order they are taken: 0 and then 90
             // give the two numbers with a comma between them. The order is part of the setting,
             // so 90 and then 0 is recorded as something else. The separator is left out only
             // while the text is still empty, that is, before the first angle.
             std::string text;
             for (const long double a : r.mower.laneAnglesDegrees)
                 text += (text.empty() ? "" : ",") + formatFloat(a);
             // Without a list the field is still pushed, as a null. An empty value has no text to
             // show its type, so FieldType::Text is named here; the other text settings below do
             // the same.
             f.push_back(r.mower.laneAnglesDegrees.empty()
                             ? Field("lane_angles", FieldValue(), FieldType::Text)
                             : Field("lane_angles", text));
         }},
    {.key = "lane_overlap",
     .option = "--lane-overlap",
     .valueName = "P",
     .usage = "with --cut-width, neighbouring lanes overlap by P % of the cut width (default 10): lanes lie the cut width less P % apart, a real number of pixels; the classic stamps keep theirs 3 pixels apart",
     .label = "Lane overlap (%)",
     .kept = "laneOverlap",
     .unit = "%",
     .field = ESetupError::Field::LaneOverlap,
     .kind = SettingKind::Real,
     .type = "an overlap in percent",
     .requirement = "an overlap from 0 up to less than 100 % of the cut width",
     .min = 0,
     .max = 100,
     .maxIncluded = false,
     .set = [](RunSpec& r, long double x) { r.mower.laneOverlap = x; },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // An overlap of 10, the default, is recorded as null, whether it was typed or left
             // out, so both ways of asking for the same run record the same inputs. An overlap of
             // 0 differs from the default and is recorded as 0. If the default in RunSpec changes,
             // this number has to change with it.
             f.push_back({"lane_overlap", r.mower.laneOverlap != 10 ? Real(r.mower.laneOverlap) : Real()});
         }},
    {.key = "battery",
     .option = "--battery",
     .valueName = "RUN,CHARGE",
     .usage = "a battery that mows RUN minutes and then charges CHARGE minutes, each up to a year (525600): each run line gets its charges and calendar time (accounting only without --station; the mower moves the same)",
     .label = "Battery run (min)",
     .kept = "batteryRun",
     .unit = "min",
     .field = ESetupError::Field::BatteryRun,
     .type = "a battery: \"RUN,CHARGE\" or {run = RUN, charge = CHARGE} in minutes, or \"none\"",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // One setting gives two fields, and they are null or filled together, because both
             // times live in the one optional battery. The row after this one has no key and no
             // `inputs`: it exists only for the charge time's label and field, and adds nothing to
             // what is recorded.
             f.push_back({"battery_run", r.mower.battery ? Real(r.mower.battery->run) : Real()});
             f.push_back(
                 {"battery_charge", r.mower.battery ? Real(r.mower.battery->charge) : Real()});
         }},
    // The battery's second time: a field of the dialog of its own.
    {.label = "Charge (min)",
     .kept = "batteryCharge",
     .unit = "min",
     .field = ESetupError::Field::BatteryCharge},
    {.key = "turn_time",
     .option = "--turn-time",
     .valueName = "S",
     .usage = "a half-turn in place takes S seconds, smaller turns pro rata (default 0: turns "
              "take no time); random turns at edges and the lanes mower's turns alike",
     .label = "Turn time (s)",
     .kept = "turnTime",
     .unit = "s",
     .field = ESetupError::Field::TurnTime,
     .kind = SettingKind::Real,
     .type = "a time in seconds",
     .requirement = "a turn time of 0 seconds or more",
     .min = 0,
     .set = [](RunSpec& r, long double x) { r.mower.turnTime = x; },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // Not "turn_time": that is the figure of the time a run spent turning.
             f.push_back(
                 {"half_turn_time", r.mower.turnTime != 0 ? Real(r.mower.turnTime) : Real()});
         }},
    {.key = "edge_pass",
     .option = "--edge-pass",
     .usage = "before its strategy the mower drives once round the outline of its part of the lawn and round every obstacle in it, the cutter's edge along the boundary",
     .kept = "edgePass",
     .type = "true or false",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // Off is null here and not 0. settingIsOn() takes any field that is not null for a
             // setting that is on, so a recorded 0 would make a run without the edge pass look
             // like one with it.
             f.push_back({"edge_pass", r.mower.edgePass ? Count(1) : Count()});
         }},
    {.key = "slope_drift",
     .option = "--slope-drift",
     .valueName = "DEG_PER_M",
     .usage = "with the slope on, drift towards the bottom of the picture by DEG degrees a "
              "metre driven, whatever the picture's resolution (default: the classic 0.005 rad "
              "a step, a pixel)",
     .label = "Slope drift (\u00b0/m)",
     .kept = "slopeDrift",
     .unit = "\u00b0/m",
     .field = ESetupError::Field::SlopeDrift,
     .kind = SettingKind::Real,
     .type = "a drift of 0 degrees a metre or more",
     .requirement = "a drift of 0 degrees a metre or more",
     .min = 0,
     .set = [](RunSpec& r, long double x) { r.mower.slopeDrift = x; },
     .noneMeans = None,
     .clear = [](RunSpec& r) { r.mower.slopeDrift.reset(); },
     .inputs =
         [](const RunSpec& r, Inputs& f) { f.push_back({"slope_drift", r.mower.slopeDrift}); }},
    {.key = "width",
     .option = "--width",
     .valueName = "M",
     .usage = "lawn width in metres (default 20)",
     .unit = "m",
     .kind = SettingKind::Real,
     .type = "a lawn width above 0 metres",
     .requirement = "a lawn width above 0 metres",
     .min = 0,
     .minIncluded = false,
     .set = [](RunSpec& r, long double x) { r.width = x; },
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"width", r.width}); }},
    {.key = "resolution",
     .option = "--resolution",
     .valueName = "M",
     .usage = "with a plan as LAWN, metres a pixel it is drawn at (default 0.05); a plan gives "
              "the lawn's width itself (no --width)",
     .unit = "m",
     .kind = SettingKind::Real,
     .type = "above 0 and at most 100 metres a pixel",
     .requirement = "above 0 and at most 100 metres a pixel",
     .min = 0,
     .minIncluded = false,
     .max = 100,
     .set = [](RunSpec& r, long double x) { r.resolution = x; },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The suffix L matters: 0.05 has no exact binary form, and where long double is wider
             // than double, the double 0.05 differs from the long double one. Compared with the
             // plain literal, a default resolution would then count as changed and be recorded
             // instead of left null.
             f.push_back({"resolution", r.resolution != 0.05L ? Real(r.resolution) : Real()});
         }},
    {.key = "speed",
     .option = "--speed",
     .valueName = "V",
     .usage = "speed in metres per second (default 0.5)",
     .unit = "m/s",
     .kind = SettingKind::Real,
     .type = "a speed above 0 metres per second",
     .requirement = "a speed above 0 metres per second",
     .min = 0,
     .minIncluded = false,
     .set = [](RunSpec& r, long double x) { r.speed = x; },
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"speed", r.speed}); }},
    {.key = "slope",
     .option = "--no-slope",
     .usage = "slope off (it is on by default, as in the window)",
     .type = "true or false",
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"slope", std::int64_t{r.slope}}); }},
    {.key = "at",
     .option = "--at",
     .valueName = "X,Y",
     .usage = "the placement click, whole picture pixels (default 0,0)",
     .unit = "px",
     .type = "a placement [X, Y] in whole pixels",
     .arrayValued = true,
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // With a station and no placement the run starts at the station.
             const bool placed = r.atGiven || !r.mower.station;
             // Both coordinates follow the same test, so a placement is never half recorded.
             // Without a station the click is recorded even when it was not given, as 0,0 by
             // default; with a station it is recorded only when it was given.
             f.push_back({"at_x", placed ? Count(r.atX) : Count()});
             f.push_back({"at_y", placed ? Count(r.atY) : Count()});
         }},
    {.key = "steps",
     .option = "--steps",
     .valueName = "N",
     .usage = "run steps per run (default 1000000; with --until-days no limit)",
     .kind = SettingKind::Whole,
     .type = "a whole number of steps",
     .requirement = "a number of steps of 0 or more",
     .min = 0,
     .max = MaxSteps,
     .set = [](RunSpec& r, long double x) { r.steps = static_cast<std::uint64_t>(x); },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // Beyond 2^63 steps a run never ends in practice; it is kept as a float.
             if (r.steps <= std::numeric_limits<std::int64_t>::max())
                 f.push_back({"max_steps", static_cast<std::int64_t>(r.steps)});
             else
                 f.push_back({"max_steps", static_cast<long double>(r.steps)});
         }},
    {.key = "until_coverage",
     .option = "--until-coverage",
     .valueName = "P",
     .usage = "end a run at the step that mows P % of the lawn (0 < P <= 100)",
     .unit = "%",
     .kind = SettingKind::Real,
     .type = "a percentage above 0 and at most 100",
     .requirement = "a percentage above 0 and at most 100",
     .min = 0,
     .minIncluded = false,
     .max = 100,
     .set = [](RunSpec& r, long double x) { r.untilCoverage = x; },
     .noneMeans = None,
     .clear = [](RunSpec& r) { r.untilCoverage.reset(); },
     .endsRun = true,
     .inputs =
         [](const RunSpec& r, Inputs& f) { f.push_back({"until_coverage", r.untilCoverage}); }},
    {.key = "until_time",
     .option = "--until-time",
     .valueName = "H",
     .usage = "end a run at the step that reaches H hours of simulated time (with --station, of "
              "mowing)",
     .unit = "h",
     .kind = SettingKind::Real,
     .type = "a time above 0 hours",
     .requirement = "a time above 0 hours",
     .min = 0,
     .minIncluded = false,
     .set = [](RunSpec& r, long double x) { r.untilTime = x; },
     .noneMeans = None,
     .clear = [](RunSpec& r) { r.untilTime.reset(); },
     .endsRun = true,
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"until_time", r.untilTime}); }},
    {.key = "until_mowed",
     .option = "--until-mowed",
     .valueName = "M2",
     .usage = "end a run at the step that has mowed M2 square metres of lawn (at the lawn's "
              "scale, --width)",
     .unit = "m2",
     .kind = SettingKind::Real,
     .type = "an area above 0 m2",
     .requirement = "an area above 0 m2",
     .min = 0,
     .minIncluded = false,
     .set = [](RunSpec& r, long double x) { r.untilMowed = x; },
     .noneMeans = None,
     .clear = [](RunSpec& r) { r.untilMowed.reset(); },
     .endsRun = true,
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"until_mowed", r.untilMowed}); }},
    {.key = "every",
     .option = "--every",
     .valueName = "N",
     .usage = "sampling interval in steps for --csv, --plot and --db (default 10000)",
     .unit = "steps",
     .kind = SettingKind::Whole,
     .type = "a whole number of steps",
     .requirement = "a sampling interval of 1 step or more",
     .min = 1,
     .max = MaxSteps,
     .set = [](RunSpec& r, long double x) { r.every = static_cast<std::uint64_t>(x); },
     .noneMeans = None,
     .clear = [](RunSpec& r) { r.every.reset(); },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // No interval is null, which is different from an interval of the default length: the
             // latter is recorded as its number.
             f.push_back({"every", r.every ? Count(static_cast<std::int64_t>(*r.every)) : Count()});
         }},
    {.key = "station",
     .option = "--station",
     .keyAlias = "dock",
     .optionAlias = "--dock",
     .valueName = "X,Y",
     .usage = "(or --dock) a charging station at picture pixel X,Y, on lawn: a run starts there (at --at when given) with a full battery; the mower drives home the shortest way when its charge runs low or its hours end, charges for CHARGE times the share used, and goes out again",
     .label = "Charging station (x, y)",
     .kept = "station",
     .unit = "px",
     .field = ESetupError::Field::Station,
     .type = "a charging station [X, Y] in whole pixels, or \"none\"",
     .arrayValued = true,
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The station's pixel is split into two whole-number fields, both null without a
             // station. A station at 0,0 is recorded as two zeros, so it stays distinct from
             // having none.
             f.push_back({"station_x", r.mower.station ? Count(r.mower.station->x) : Count()});
             f.push_back({"station_y", r.mower.station ? Count(r.mower.station->y) : Count()});
         }},
    {.key = "hours",
     .option = "--hours",
     .valueName = "LIST",
     .usage = "with --station, the daily working hours, e.g. 09:00-17:00 or 09:00-12:00,14:00-18:00 (default: always); a run starts at the first of them on day 1",
     .label = "Working hours",
     .kept = "hours",
     .field = ESetupError::Field::Hours,
     .type = "working hours \"HH:MM-HH:MM,...\", or \"always\"",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // Hours that cover all the time count as the setting being off, so a run told
             // "always" records the same null as one that was told nothing. Other hours are
             // recorded in the text form that WorkingHours gives, not as the user typed them.
             f.push_back(r.mower.hours.always() ? Field("hours", FieldValue(), FieldType::Text)
                                                : Field("hours", r.mower.hours.text()));
         }},
    {.key = "start_day",
     .option = "--start-day",
     .valueName = "DAY",
     .usage = "the weekday of day 1 of the calendar, Mon (the default) to Sun, for working hours with days of the week (\"Mon-Fri 09:00-17:00,Sat 10:00-12:00\")",
     .label = "Start day",
     .kept = "startDay",
     .field = ESetupError::Field::StartDay,
     .type = "a day of the week, Mon to Sun",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // Day 0 is Monday, the default, and is recorded as null, so naming Monday outright
             // changes nothing. Another day is recorded by its name and not its number, which
             // keeps the record readable without knowing where the count begins.
             f.push_back(r.mower.startDay == 0
                             ? Field("start_day", FieldValue(), FieldType::Text)
                             : Field("start_day", std::string(WorkingHours::weekdayName(r.mower.startDay))));
         }},
    {.key = "way_home",
     .option = "--way-home",
     .valueName = "WAY",
     .usage = "with --station, how the mower finds the station: shortest (the default), boundary (on in its heading to the lawn's outer edge, then along it) or guide (on to the guide wire, then along it); the battery keeps back the longest such way",
     .label = "Way home",
     .kept = "wayHome",
     .field = ESetupError::Field::WayHome,
     .type = "a way home: shortest, boundary or guide",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The shortest way is the default and is recorded as null; the other ways are
             // recorded by name. The test is on the value alone, whether or not the run has a
             // station.
             f.push_back(r.mower.wayHome == WayHome::Shortest
                             ? Field("way_home", FieldValue(), FieldType::Text)
                             : Field("way_home", std::string(wayHomeName(r.mower.wayHome))));
         }},
    {.key = "boundary_direction",
     .option = "--boundary-direction",
     .valueName = "left|right",
     .usage = "along the boundary with the lawn on the mower's right (left, the default) or on its left (right)",
     .label = "Boundary direction",
     .kept = "boundaryDirection",
     .field = ESetupError::Field::WayHome,
     .type = "a direction: left or right",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The direction names the way taken, while the flag tells the side the lawn is on:
             // with the lawn on the mower's left the direction is "right". The default, "left", is
             // recorded as null, so "right" is the only text this field can hold.
             f.push_back(!r.mower.boundaryLawnOnTheLeft
                             ? Field("boundary_direction", FieldValue(), FieldType::Text)
                             : Field("boundary_direction", std::string("right")));
         }},
    {.key = "guide",
     .option = "--guide",
     .valueName = "X1,Y1;X2,Y2;...",
     .usage = "a guide wire: a polyline of picture pixels that starts at the station",
     .label = "Guide wire (px)",
     .kept = "guide",
     .field = ESetupError::Field::Guide,
     .type = "a guide wire \"X1,Y1;X2,Y2;...\" in picture pixels from the station",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The wire is recorded through guideText(), in the form that readGuide() takes. The
             // text is rebuilt from the numbers, so two spellings of the same points, such as 07,5
             // and 7,5, record the same input.
             f.push_back(r.mower.guide.empty() ? Field("guide", FieldValue(), FieldType::Text)
                                               : Field("guide", guideText(r.mower.guide)));
         }},
    {.key = "guide_corridor",
     .option = "--guide-corridor",
     .valueName = "M",
     .usage = "each trip along a wire keeps its own distance from it, drawn at random across M metres (default 0: on the wire; along the boundary the corridor lies inside)",
     .label = "Wire corridor (m)",
     .kept = "guideCorridor",
     .unit = "m",
     .field = ESetupError::Field::WayHome,
     .kind = SettingKind::Real,
     .type = "a corridor in metres",
     .requirement = "a corridor from 0 up to 100 metres wide",
     .min = 0,
     .max = 100,
     .set = [](RunSpec& r, long double x) { r.mower.guideCorridor = x; },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // A corridor of 0 is the default and means driving on the wire itself, so it is
             // recorded as null. This is the same rule as for the turn time, where 0 also stands
             // for off.
             f.push_back({"guide_corridor", r.mower.guideCorridor != 0 ? Real(r.mower.guideCorridor) : Real()});
         }},
    {.key = "start_points",
     .option = "--start-points",
     .valueName = "D1:P1,D2:P2",
     .usage = "P % of the sessions start D metres along the guide wire; the mower follows the wire out to them, the rest start at the station",
     .label = "Start points (m:%)",
     .kept = "startPoints",
     .field = ESetupError::Field::StartPoints,
     .type = "start points \"D1:P1,D2:P2\" (metres along the guide wire, percent of the sessions)",
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // An empty list means that all sessions start at the station, and is recorded as
             // null. Otherwise the points are written in the order given, so the same points in
             // another order make another text.
             f.push_back(r.mower.startPoints.empty()
                             ? Field("start_points", FieldValue(), FieldType::Text)
                             : Field("start_points", startPointsText(r.mower.startPoints)));
         }},
    {.key = "until_days",
     .option = "--until-days",
     .valueName = "N",
     .usage = "with --station, end a run at the end of day N of the calendar",
     .unit = "days",
     .kind = SettingKind::Whole,
     .type = "a number of days 1..365000",
     .requirement = "a number of days 1..365000",
     .min = 1,
     .max = static_cast<long double>(MaxRunDays),
     .set = [](RunSpec& r, long double x) { r.untilDays = static_cast<std::uint64_t>(x); },
     .noneMeans = None,
     .clear = [](RunSpec& r) { r.untilDays.reset(); },
     .endsRun = true,
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The cast to a signed number loses nothing for a value that came through
             // applySetting(), since this row's largest value is MaxRunDays.
             f.push_back({"until_days",
                          r.untilDays ? Count(static_cast<std::int64_t>(*r.untilDays)) : Count()});
         }},
    {.key = "growth",
     .option = "--growth",
     .valueName = "MM_PER_DAY",
     .usage = "a lawn that grows: its grass grows MM mm a day above the cutting height, 0.001..10000, and every cut sets it back; a run starts with all of it at the tolerance, lasts --days calendar days and reports each day's end: kept share, mean and 99th percentile height, hours mowed; the lanes mower starts its route over at its end",
     .label = "Growth (mm/day)",
     .kept = "growth",
     .unit = "mm/day",
     .field = ESetupError::Field::Growth,
     .kind = SettingKind::Real,
     .type = "a growth in mm a day",
     .set = [](RunSpec& r, long double x) { r.mower.growth = x; },
     .noneMeans = None,
     .clear = [](RunSpec& r) { r.mower.growth = 0; },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The growth is a plain number and not an optional, so 0 plays the part of "none":
             // `clear` stores 0 and this test turns it into null. The three growth settings below
             // use the same test to decide whether they count at all.
             f.push_back({"growth", r.mower.growth > 0 ? Real(r.mower.growth) : Real()});
         }},
    {.key = "tolerance",
     .option = "--tolerance",
     .valueName = "MM",
     .usage = "with --growth, grass up to MM mm above the cut counts as kept (default 10)",
     .label = "Tolerance (mm)",
     .kept = "tolerance",
     .unit = "mm",
     .field = ESetupError::Field::Tolerance,
     .kind = SettingKind::Real,
     .type = "a tolerance in mm",
     .set = [](RunSpec& r, long double x) { r.mower.tolerance = x; },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // The tolerance matters only while the grass grows, so it is recorded by whether
             // growth is on and not by its own value. With growth on, even the default of 10 is
             // recorded; with growth off, a tolerance of 25 leaves no trace in the inputs.
             f.push_back({"tolerance", r.mower.growth > 0 ? Real(r.mower.tolerance) : Real()});
         }},
    {.key = "keep",
     .option = "--keep",
     .valueName = "P",
     .usage = "with --growth, a run keeps the lawn when at least P % of it is kept at the end "
              "of each of its last 7 days (default 95)",
     .label = "Keep (%)",
     .kept = "keep",
     .unit = "%",
     .field = ESetupError::Field::Keep,
     .kind = SettingKind::Real,
     .type = "a share in %",
     .set = [](RunSpec& r, long double x) { r.mower.keepPercent = x; },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // As with the tolerance, the share is recorded for growing lawns only, and then even
             // when it is the default.
             f.push_back({"keep", r.mower.growth > 0 ? Real(r.mower.keepPercent) : Real()});
         }},
    {.key = "days",
     .option = "--days",
     .valueName = "N",
     .usage = "with --growth, a run lasts N calendar days (default 7)",
     .unit = "days",
     .kind = SettingKind::Whole,
     .type = "a number of days 1..365000",
     .requirement = "a number of days 1..365000",
     .min = 1,
     .max = static_cast<long double>(MaxRunDays),
     .set = [](RunSpec& r, long double x) { r.days = static_cast<std::uint64_t>(x); },
     .inputs =
         [](const RunSpec& r, Inputs& f) {
             // Not "days": that is the figure of the days a run reported.
             f.push_back({"growth_days",
                          r.mower.growth > 0 ? Count(static_cast<std::int64_t>(r.days)) : Count()});
         }},
    {.key = "seeds",
     .option = "--seed",
     .valueName = "N",
     .usage = "seed of the first run, 0..4294967295 (default 5489, the window's start-up seed)",
     .kind = SettingKind::Whole,
     .type = "a seed 0..4294967295",
     .requirement = "a seed 0..4294967295",
     .min = 0,
     .max = MaxSeed,
     .set = [](RunSpec& r, long double x) { r.seed = static_cast<std::uint32_t>(x); },
     .inputs = [](const RunSpec& r, Inputs& f) { f.push_back({"seed", std::int64_t{r.seed}}); }},
};

// Joins what a setting accepts with its way of saying "none". The cut width's "a width above 0
// metres" becomes: a width above 0 metres, or "none" for the two stamps. With an empty `none` the
// text comes back unchanged, which is how both callers treat settings that cannot be switched off.
std::string withNone(std::string_view text, std::string_view none)
{
    std::string out(text);
    if (!none.empty())
        out += std::string(", or ") + std::string(none);
    return out;
}

} // namespace

// The wording for a value that was refused. A row without a `requirement` falls back on its
// `type`, as in applySetting(). "None" is offered only when the row has a `clear`, because without
// one there is no way to carry it out.
std::string RunSetting::studyRequirement() const
{
    return withNone(requirement.empty() ? type : requirement, clear ? noneMeans : "");
}

// The wording for a value of the wrong kind, so it starts from `type` even where the row has a
// `requirement`. The "none" part follows the same rule as in studyRequirement().
std::string RunSetting::studyType() const
{
    return withNone(type, clear ? noneMeans : "");
}

// The span points into the constant table in this file, so it and pointers to its rows stay valid
// for the whole run of the program. The rows come in the order in which a run's inputs are
// recorded.
std::span<const RunSetting> runSettings()
{
    return Settings;
}

// Finds a row by its key or its second name: "station" and "dock" both lead to the station's row.
// Rows without a key, such as the battery's charge time, are skipped. A name that no row bears
// gives null, so callers have to test the result.
const RunSetting* settingOfKey(std::string_view key)
{
    for (const RunSetting& s : Settings)
        if (!s.key.empty() && (s.key == key || s.keyAlias == key))
            return &s;
    return nullptr;
}

// The same search for the command line, where the text has to include the leading dashes: "--dock"
// finds the station's row and "dock" does not. Rows set only by key, such as "lawns" and
// "lane_angles", have no option and are skipped.
const RunSetting* settingOfOption(std::string_view option)
{
    for (const RunSetting& s : Settings)
        if (!s.option.empty() && (s.option == option || s.optionAlias == option))
            return &s;
    return nullptr;
}

// Finds the row to blame when the core refuses a mower setting. Several rows may share a field,
// and then the first in the table is returned: WayHome belongs to the way home, the boundary
// direction and the wire corridor, and leads to the way home. Moving those rows would change the
// answer. The two battery times have a field each, so each finds its own row.
const RunSetting* settingOfField(ESetupError::Field field)
{
    for (const RunSetting& s : Settings)
        if (s.field == field)
            return &s;
    return nullptr;
}

// A setting is on when at least one of the fields it records is not null, so this answer hangs on
// how each row's `inputs` treats its default. An overlap of 10 counts as off and one of 20 as on.
// Settings that are always recorded, such as the width or the speed, count as on in every run, and
// so does the slope, which is recorded as 0 when off.
bool settingIsOn(const RunSetting& setting, const RunSpec& run)
{
    std::vector<Field> inputs;
    // A row may have no `inputs`, as the battery's charge time has none. Its list then stays
    // empty, and the setting counts as off.
    if (setting.inputs)
        setting.inputs(run, inputs);
    return std::any_of(inputs.begin(), inputs.end(), [](const Field& f) { return !f.isNull(); });
}

// Collects the conditions that can end this run early, walking the table backwards: days come
// first, then mowed area, time and coverage. A run limited by coverage and by days gives the days'
// row and then the coverage's. An empty result means that none of these conditions is set; the
// step limit is not among them.
std::vector<const RunSetting*> runEndsOn(const RunSpec& run)
{
    std::vector<const RunSetting*> on;
    for (auto s = std::rbegin(Settings); s != std::rend(Settings); ++s)
        if (s->endsRun && settingIsOn(*s, run))
            on.push_back(&*s);
    // The pointers lead into the constant table, so the caller may keep them and must not free
    // them.
    return on;
}

// Checks a number against its row and stores it, in this order: range, whole number, the core's
// own check, and only then the run. A refused value raises SettingError and leaves `run` as it
// was. It is only for rows that have a `set`; compound settings such as the battery, the station
// or the guide have none and cannot come through here.
void applySetting(const RunSetting& setting, RunSpec& run, long double value)
{
    // Each end of the range is open or closed by itself. The lane overlap runs from 0 up to but
    // not including 100, so 0 passes and 100 is refused; the cut width has an open lower end, so 0
    // is refused there.
    const bool aboveMin = setting.minIncluded ? value >= setting.min : value > setting.min;
    const bool belowMax = setting.maxIncluded ? value <= setting.max : value < setting.max;
    // Both comparisons are false for a NaN, so it is refused here too. Infinity needs the separate
    // test, as it could pass where a row sets no upper limit.
    if (!aboveMin || !belowMax || !std::isfinite(value))
        throw SettingError(std::string(setting.requirement.empty() ? setting.type
                                                                   : setting.requirement));
    // Comes after the range check, so -3 steps is answered with the requirement and 2.5 steps with
    // the type, "a whole number of steps". Both checks have to precede `set`, which casts to an
    // unsigned integer: a fraction would be cut off silently, and a number out of range has no
    // defined result.
    if (setting.kind == SettingKind::Whole && value != std::floor(value))
        throw SettingError(std::string(setting.type));
    // A mower setting is checked by the core, on its own: the settings it
    // goes with (a station for the hours) are checked once all are read.
    if (setting.field) {
        // The value is tried on a fresh RunSpec, where all else has its default, so what was read
        // before it cannot affect the verdict. Trying it on `run` itself could refuse a good value
        // merely because its partner has not been read yet, and would leave a bad one behind.
        RunSpec probe;
        setting.set(probe, value);
        try {
            checkMowerSetup(probe.mower);
        } catch (const ESetupError& e) {
            // Only the requirement is passed on, so the caller sees the same kind of error whether
            // the row or the core refused the value.
            throw SettingError(e.requirement);
        }
    }
    setting.set(run, value);
}

// Reads a number only when the whole text is one: "12.5" gives 12.5, while "12.5m", " 12" and
// "+12" give nothing. std::from_chars ignores the locale, so the decimal sign is a point
// everywhere. Ranges are left to the caller.
std::optional<long double> readRealText(std::string_view text)
{
    long double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Each test catches something else: a pointer short of the end means leftover characters, the
    // error code covers text that is no number or one too large to hold, and the last test drops
    // "inf" and "nan", which std::from_chars accepts.
    if (text.empty() || ptr != end || ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Splits the text at semicolons and each item at its first comma: "10,20;30,40" gives the points
// (10, 20) and (30, 40). One bad item discards the whole wire, so a caller never gets part of it.
// Only the form and the size of the numbers are checked here, not whether the wire starts at the
// station or lies on the picture.
std::optional<std::vector<PicturePixel>> readGuide(std::string_view text)
{
    std::vector<PicturePixel> guide;
    for (;;) {
        const std::size_t semicolon = text.find(';');
        // Without a further semicolon the position is npos, and substr() then takes all that is
        // left, so the last item needs no special case.
        const std::string_view item = text.substr(0, semicolon);
        const std::size_t comma = item.find(',');
        // Empty items end here, since they have no comma: an empty text, a doubled semicolon and a
        // semicolon at the end are all refused.
        if (comma == std::string_view::npos)
            return std::nullopt;
        long long x = 0, y = 0;
        const std::string_view xs = item.substr(0, comma), ys = item.substr(comma + 1);
        const auto rx = std::from_chars(xs.data(), xs.data() + xs.size(), x);
        const auto ry = std::from_chars(ys.data(), ys.data() + ys.size(), y);
        // Both numbers must use up their part entirely. In "1,2,3" the second part is "2,3", where
        // reading stops at the comma, so the item is refused. Negative numbers are read, and sizes
        // up to and including 2^31 are let through.
        if (xs.empty() || ys.empty() || rx.ptr != xs.data() + xs.size() || rx.ec != std::errc() ||
            ry.ptr != ys.data() + ys.size() || ry.ec != std::errc() || std::llabs(x) > (1LL << 31) ||
            std::llabs(y) > (1LL << 31))
            return std::nullopt;
        guide.push_back({x, y});
        if (semicolon == std::string_view::npos)
            return guide;
        text.remove_prefix(semicolon + 1);
    }
}

// The reverse of readGuide(): the points (10, 20) and (30, 40) become "10,20;30,40", which reads
// back as the same points. An empty wire gives an empty text, which readGuide() refuses, so
// callers have to treat having no wire separately, as the guide's row does.
std::string guideText(const std::vector<PicturePixel>& guide)
{
    std::string text;
    for (const PicturePixel& p : guide)
        text += (text.empty() ? "" : ";") + std::to_string(p.x) + "," + std::to_string(p.y);
    return text;
}

// Works like readGuide(), with commas between the items and a colon inside each: "0:50,12.5:25"
// gives half the sessions at 0 metres and a quarter at 12.5 metres. Only the form is checked:
// negative distances and percentages that add up to more than 100 are read as they stand.
std::optional<std::vector<StartPoint>> readStartPoints(std::string_view text)
{
    std::vector<StartPoint> points;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t colon = item.find(':');
        // An item without a colon is refused, which also covers an empty text and a comma at the
        // end. The comma always separates items, so a decimal comma cannot be used: "12,5:25"
        // splits into "12" and "5:25" and fails on the first.
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::optional<long double> distance = readRealText(item.substr(0, colon));
        const std::optional<long double> percent = readRealText(item.substr(colon + 1));
        if (!distance || !percent)
            return std::nullopt;
        points.push_back({*distance, *percent});
        if (comma == std::string_view::npos)
            return points;
        text.remove_prefix(comma + 1);
    }
}

// Writes the points in the form that readStartPoints() takes, with the separator before every item
// but the first. As with guideText(), an empty list gives an empty text, which does not read back.
std::string startPointsText(const std::vector<StartPoint>& points)
{
    std::string text;
    for (const StartPoint& p : points)
        text += (text.empty() ? "" : ",") + formatFloat(p.distance) + ":" + formatFloat(p.percent);
    return text;
}
