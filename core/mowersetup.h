#pragma once

#include "core/battery.h"
#include "core/errors.h"
#include "core/picturepixel.h"
#include "core/workinghours.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ClearanceMap;
class Cutter;
class LawnPicture;
class Model;
class MovementRule;

// How the mower drives.
enum class Strategy {
    Random, // the classic random turns at edges and obstacles
    Lanes,  // planned parallel lanes, then what they left
};

// Every strategy, in the order lists and menus give them.
inline constexpr Strategy Strategies[] = {Strategy::Random, Strategy::Lanes};

// "random", "lanes": the name the command line, the reports and the
// dialog use.
const char* strategyName(Strategy strategy);
// The strategy of that name; none for any other text.
std::optional<Strategy> strategyNamed(std::string_view name);
// "random, lanes": the names, for messages and usage texts.
std::string strategyNames();
// What the strategy does, in a few words for usage texts.
const char* strategyDescription(Strategy strategy);
// Does a run of this strategy end by itself, when its plan is driven?
bool strategyEnds(Strategy strategy);

// How a mower with a charging station finds its way home.
enum class WayHome {
    Shortest, // the shortest way over the lawn, as a mower that knows where it is
    Boundary, // on in its heading to the lawn's outer edge, then along it
    Guide,    // on in its heading to the guide wire, then along it
};

// "shortest", "boundary", "guide".
const char* wayHomeName(WayHome way);
std::optional<WayHome> wayHomeNamed(std::string_view name);

// A remote start point: a share of the sessions starts this far along the
// guide wire from the station.
struct StartPoint {
    long double distance = 0; // metres along the wire
    long double percent = 0;  // of the sessions
    bool operator==(const StartPoint&) const = default;
};

// Everything that describes the mower beyond the lawn and the form's
// fields: how it drives, what it cuts with, its battery, its charging
// station and its working hours. The default is the classic mower. The window's Mower... dialog and the batch's options each
// hold one and fit it to their model with fitMowerSetup.
struct MowerSetup {
    Strategy strategy = Strategy::Random;
    std::optional<long double> cutWidth; // metres across a round cutter; none: the two stamps
    // Metres across the mower's body, a disc about its centre (the circle
    // it sweeps turning in place); none: the classic mower, a point.
    std::optional<long double> bodyWidth;
    long double laneAngleDegrees = 0;    // lanes' direction, degrees anticlockwise on screen
    std::optional<Battery> battery;      // none: no battery
    // Seconds a turn in place of half a turn takes, pro rata by the angle
    // turned: the random turns at edges, a lanes mower's turns between its
    // steps. 0: turns take no time.
    long double turnTime = 0;
    // Before its strategy the mower drives round the outline of its part of
    // the lawn and round every obstacle in it.
    bool edgePass = false;
    // With the slope on, the drift towards the bottom of the picture in
    // degrees a metre driven; none: the classic turn of TMower::SlopeTurn a
    // step, whatever a step's length.
    std::optional<long double> slopeDrift;
    // Degrees of the lanes' directions the lanes mower takes in turn, one a
    // session; empty: laneAngleDegrees for every session.
    std::vector<long double> laneAnglesDegrees;
    // % of the cut width that neighbouring lanes have in common, from 0 up
    // to less than 100; the classic stamps keep their lanes 3 px apart.
    long double laneOverlap = 10;

    // The lanes' directions of successive sessions, in degrees.
    std::vector<long double> sessionAngles() const
    {
        return laneAnglesDegrees.empty() ? std::vector<long double>{laneAngleDegrees} : laneAnglesDegrees;
    }
    // The charging station's picture pixel; none: no station, and the
    // battery is accounting only.
    std::optional<PicturePixel> station;
    WorkingHours hours; // when it may mow; always by default (needs a station otherwise)
    // How the mower goes home, and the wires it follows: the boundary in
    // the direction that keeps the lawn on the mower's right (false) or
    // left (true); the guide wire, a polyline of picture pixels from the
    // station.
    WayHome wayHome = WayHome::Shortest;
    bool boundaryLawnOnTheLeft = false;
    std::vector<PicturePixel> guide;
    // Metres across which each trip along a wire keeps its own distance
    // from it, drawn at random; 0: on the wire.
    long double guideCorridor = 0;
    // Sessions that start along the guide wire instead of at the station.
    std::vector<StartPoint> startPoints;
    // Are trips home and out by wires (any setting above not the default)?
    bool followsWires() const { return wayHome != WayHome::Shortest || !startPoints.empty(); }
    // The weekday of the run's day 1, for hours with days of the week:
    // 0 Monday (the default) to 6 Sunday.
    int startDay = 0;
    // A lawn that grows: millimetres a day the grass grows above the
    // cutting height; 0 (the default): it does not grow, and nothing of it
    // is kept. With growth the lanes mower starts its route over when it
    // ends, as a mower out every day does.
    long double growth = 0;
    long double tolerance = 10;    // mm above the cutting height that still count as kept
    long double keepPercent = 95;  // % of the lawn kept at the end of a day for a run to keep it

    bool operator==(const MowerSetup&) const = default;
};

// A field of a MowerSetup out of its range.
class ESetupError : public Exception {
public:
    enum class Field {
        CutWidth,
        BodyWidth,
        LaneAngle, // laneAngleDegrees or any of laneAnglesDegrees
        LaneOverlap,
        BatteryRun,
        BatteryCharge,
        TurnTime,
        SlopeDrift,
        Station,
        Hours,
        StartDay,
        WayHome,     // the way or the corridor
        Guide,
        StartPoints,
        Growth,
        Tolerance,
        Keep,
    };

    // `requirement` says what the field must be ("a width above 0 metres").
    ESetupError(Field field, const std::string& requirement);

    Field field;
    std::string requirement;
};

// The longest battery run and charge: a year, in minutes.
inline constexpr long double MaxBatteryMinutes = 365 * 24 * 60;
// The fastest growth and the largest tolerance, in millimetres (a day):
// ten metres, far beyond any lawn, and small enough that the time of a
// pixel's last cut at the start (tolerance / growth days before) is a float.
inline constexpr long double MaxGrassMillimetres = 10000;
// The slowest growth other than none, mm a day.
inline constexpr long double MinGrowth = 0.001L;

// Raises ESetupError for the first field out of its range.
void checkMowerSetup(const MowerSetup& setup);
// The same, and then the cutter against the lawn it is to cut, `lawnWidth`
// metres across `pixelWidth` pixels: no wider than the lawn (a wider one
// would paint every pixel at every step, and is most likely centimetres
// typed as metres), and with a radius in pixels that is a finite number;
// a body no wider than the lawn either.
void checkMowerSetupFor(const MowerSetup& setup, long double lawnWidth, long long pixelWidth);
// Raises ESetupError (Field::Station) when the station does not stand on a
// lawn pixel of `lawn`: off the picture, or on black.
void checkStationOnLawn(const MowerSetup& setup, const LawnPicture& lawn);
// What is wrong with setting a mower with a body, `body` (where it fits on
// `lawn`) of `bodyWidth` metres, down with its centre on pixel (x, y):
// empty when it may stand there, else what the place must be ("on lawn:
// that pixel is black"). Without a body (null) any pixel will do, as a
// click always did.
std::string placementFault(const LawnPicture& lawn, const ClearanceMap* body,
                           long double bodyWidth, long long x, long long y);
// The same on `model`'s lawn with its setup's body.
std::string placementFault(const Model& model, long long x, long long y);

// The movement rule of a strategy; none for the classic random turns.
std::unique_ptr<MovementRule> makeRule(const MowerSetup& setup);
// The cutter of a setup; none for the classic stamps.
std::unique_ptr<Cutter> makeCutter(const MowerSetup& setup);

// Checks `setup` and gives `model` its rule and cutter, making only what
// changed since the setup the model has (a lanes route already planned
// stays while its strategy, angle and cut stay). Changes nothing when a
// check fails.
void fitMowerSetup(Model& model, const MowerSetup& setup);
