#pragma once

#include "core/mowersetup.h"

#include <QString>
#include <QVariant>

class LawnPicture;
class QLocale;

// What the Mower... dialog chooses, as the user wrote it: the dialog opens
// again with these texts. All empty and random is the classic mower.
struct MowerChoice {
    Strategy strategy = Strategy::Random;
    QString cutWidth;      // metres; empty: the classic two stamps
    QString laneAngleDegrees; // degrees anticlockwise on screen, several separated by ';'; empty: 0
    QString batteryRun;    // minutes; both empty: no battery
    QString batteryCharge; // minutes
    QString turnTime = {};   // seconds a half-turn; empty: 0
    QString slopeDrift = {}; // degrees a metre; empty: the classic slope
    bool edgePass = false;
    QString station = {};    // "x, y" picture pixels of the charging station; empty: none
    QString hours = {};      // working hours "09:00-17:00,..."; empty: always
    QString growth = {};      // mm a day the grass grows; empty: it does not grow
    QString tolerance = {};   // mm above the cut still kept; empty: 10
    QString keepPercent = {}; // % kept at the end of a day to keep the lawn; empty: 95
    QString laneOverlap = {}; // % of the cut width neighbouring lanes share; empty: 10
    int startDay = 0;         // the weekday of day 1, 0 Monday to 6 Sunday
    WayHome wayHome = WayHome::Shortest;
    bool boundaryLawnOnTheLeft = false; // along the boundary the other way: the lawn on the left
    QString guide = {};         // "x,y;x,y;..." picture pixels from the station; empty: none
    QString guideCorridor = {}; // metres; empty: 0, on the wire
    QString startPoints = {};   // "D:P,D:P" metres along the guide wire, % of sessions; empty: none

    QString bodyWidth = {};   // metres across the mower's body; empty: a point

    bool operator==(const MowerChoice&) const = default;
};

// Reads the texts with the locale's decimal separator (the lane angles only
// for lanes) and checks the mower they describe as fitMowerSetup does, and
// its cutter against the lawn, `lawnWidth` metres across `pixelWidth`
// pixels. A text that is no number, a value out of its range, or only one
// of the two battery times raises EConvertError naming the field by its
// caption.
MowerSetup readMowerChoice(const MowerChoice& choice, const QLocale& locale,
                           long double lawnWidth, long long pixelWidth);

// The choice as the user's settings keep it, and back: texts by name, so
// that a choice kept by an older or newer program gives what both know.
// Anything that is not a kept choice reads as the classic mower.
QVariant keptMowerChoice(const MowerChoice& choice);
MowerChoice mowerChoiceFromKept(const QVariant& kept);

// The station's text for a picture pixel: "115, 192".
QString stationText(int x, int y);

// Raises EConvertError, naming the field as readMowerChoice does, when the
// charging station of `setup` (read from `choice`) is not on a lawn pixel
// of `lawn`, its guide wire leaves the lawn, or a start point lies beyond
// the wire's end (`metresPerPixel` of the lawn).
void checkStationOnLawn(const MowerSetup& setup, const MowerChoice& choice,
                        const LawnPicture& lawn, long double metresPerPixel);
