#pragma once

#include "core/mowersetup.h"
#include "runs/runrecord.h"
#include "runs/runspec.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A value a setting cannot take; what() is what the setting must be ("a
// speed above 0 metres per second"), for the reader to say where.
class SettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a setting's value is written.
enum class SettingKind {
    Real,  // a number, read in 80 bits from its digits
    Whole, // a whole number
    Other, // its own syntax, read by the command line and the study each
};

// One setting of a run, as every front end names and checks it: the study
// file, the command line, the Mower... dialog and the kept settings. A new
// setting of a number is one row here plus the core code that uses it: the
// command line's option and usage, the study's key, the run's inputs (and
// so its key in a results database) follow from the row.
struct RunSetting {
    std::string_view key = {};       // in a study file; "" for a part of the setting before it
    std::string_view option = {};    // on the command line; "" when it has none
    // Older spellings still taken: in a study file and on the command line.
    std::string_view keyAlias = {};
    std::string_view optionAlias = {};
    std::string_view valueName = {}; // the command line's name of the value ("M")
    std::string_view usage = {};     // the command line's help, one paragraph
    std::string_view label = {};     // the dialog's caption; "" when the dialog has none
    std::string_view kept = {};      // the kept settings' key; "" when not kept
    std::string_view unit = {};      // of the value: "m", "m/s", "min"...
    // The core's field that checks it (the limits are then the core's).
    std::optional<ESetupError::Field> field = {};
    SettingKind kind = SettingKind::Other;
    // For numbers: what a value that is no number must be ("an angle in
    // degrees"), and the limits, min and max each included or not, with
    // what a value outside them must be.
    std::string_view type = {};
    std::string_view requirement = {};
    long double min = -std::numeric_limits<long double>::infinity();
    bool minIncluded = true;
    long double max = std::numeric_limits<long double>::infinity();
    bool maxIncluded = true;
    // For numbers: sets the value in a run.
    void (*set)(RunSpec&, long double) = nullptr;
    // What turns the setting off in a study ("none"), and how; null: it
    // cannot be turned off.
    std::string_view noneMeans = {};
    void (*clear)(RunSpec&) = nullptr;
    // One value of the setting is an array (at = [x, y]).
    bool arrayValued = false;
    // A limit that ends a run (until_time): a lawn that grows runs its days
    // instead, and refuses it.
    bool endsRun = false;
    // The run's inputs the setting gives, in the order of runKey.
    void (*inputs)(const RunSpec&, std::vector<Field>&) = nullptr;

    // The study's requirement: with "or none" when it can be turned off.
    std::string studyRequirement() const;
    std::string studyType() const;
};

// Every setting, in the order of a run's inputs: a study's runs vary in
// this order (the first slowest), and its keys are taken in it.
std::span<const RunSetting> runSettings();

// The setting of that study key, that command-line option (either
// spelling of each), or that core field; null for none.
const RunSetting* settingOfKey(std::string_view key);
const RunSetting* settingOfOption(std::string_view option);
const RunSetting* settingOfField(ESetupError::Field field);

// Whether `run` has the setting on: any of its inputs is not null.
bool settingIsOn(const RunSetting& setting, const RunSpec& run);

// The limits that end a run which `run` has on, the last row first.
std::vector<const RunSetting*> runEndsOn(const RunSpec& run);

// Checks `value` against a number setting's limits (and the core's, for a
// mower setting) and sets it in `run`. Raises SettingError with the
// requirement.
void applySetting(const RunSetting& setting, RunSpec& run, long double value);

// Reads a number as the command line writes it, '.' the decimal separator
// whatever the locale, exact in 80 bits. None for a text that is no finite
// number.
std::optional<long double> readRealText(std::string_view text);
