#pragma once

#include "core/battery.h"

#include <QString>

#include <optional>

class QLocale;

// What the Mower... dialog chooses, as the user wrote it: the dialog opens
// again with these texts. All empty and random is the classic mower.
struct MowerChoice {
    bool lanes = false;    // the lanes mower instead of random turns
    QString cutWidth;      // metres; empty: the classic two stamps
    QString laneAngle;     // degrees anticlockwise on screen; empty: 0
    QString batteryRun;    // minutes; both empty: no battery
    QString batteryCharge; // minutes

    bool operator==(const MowerChoice&) const = default;
};

// The same choice as numbers.
struct MowerSettings {
    bool lanes = false;
    std::optional<long double> cutWidth; // metres, positive; none: the classic stamps
    long double laneAngle = 0;           // degrees anticlockwise on screen
    std::optional<Battery> battery;      // none: no battery
};

// Reads the texts with the locale's decimal separator; the lane angle only
// for lanes. A text that is no number, a cut width or battery run of 0 or
// less, a charge time below 0, or only one of the two battery times raises
// EConvertError naming the field.
MowerSettings readMowerChoice(const MowerChoice& choice, const QLocale& locale);

