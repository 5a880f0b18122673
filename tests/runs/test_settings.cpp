/*
 * Checks the table of run settings: that no two rows share a key, option, label or kept name, that
 * a run's inputs have distinct names, and that values at the edge of a limit are taken or refused.
 * Rows are walked through runSettings() or looked up by key or by the core's error field, and a
 * value reaches a run through applySetting(). The tests share no state, so each can run alone.
 */
#include "runs/settings.h"
#include "runs/study.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

// Every field the core can refuse, so that the dialog names each.
constexpr ESetupError::Field CoreFields[] = {
    ESetupError::Field::CutWidth,  ESetupError::Field::BodyWidth, ESetupError::Field::LaneAngle, ESetupError::Field::BatteryRun,
    ESetupError::Field::BatteryCharge, ESetupError::Field::TurnTime,
    ESetupError::Field::SlopeDrift, ESetupError::Field::Station,   ESetupError::Field::Hours,
    ESetupError::Field::Growth,    ESetupError::Field::Tolerance, ESetupError::Field::Keep,
    ESetupError::Field::LaneOverlap, ESetupError::Field::StartDay,  ESetupError::Field::WayHome,
    ESetupError::Field::Guide,     ESetupError::Field::StartPoints,
};

} // namespace

// A name and its alias go into the same set, so an alias that clashes with another row's name
// fails too: insert().second is false for a name already held. Empty names are skipped, as a row
// may lack one.
TEST(Settings, EachNameBelongsToOneRow)
{
    std::set<std::string_view> keys, options, labels, kept;
    for (const RunSetting& s : runSettings()) {
        SCOPED_TRACE(std::string(s.key) + " " + std::string(s.option));
        for (const std::string_view key : {s.key, s.keyAlias})
            if (!key.empty()) {
                EXPECT_TRUE(keys.insert(key).second);
            }
        for (const std::string_view option : {s.option, s.optionAlias})
            if (!option.empty()) {
                EXPECT_TRUE(options.insert(option).second);
            }
        if (!s.label.empty()) {
            EXPECT_TRUE(labels.insert(s.label).second);
        }
        if (!s.kept.empty()) {
            EXPECT_TRUE(kept.insert(s.kept).second);
        }
        // A number is read and checked from its row alone.
        if (s.kind != SettingKind::Other) {
            EXPECT_NE(s.set, nullptr);
            EXPECT_FALSE(s.type.empty());
            EXPECT_TRUE(s.field || !s.requirement.empty()) << "no limits of its own nor the core's";
        }
        // A row that can be cleared must say what "none" means, and a row that cannot must leave
        // it empty.
        EXPECT_EQ(s.clear != nullptr, !s.noneMeans.empty());
    }
    for (const ESetupError::Field field : CoreFields) {
        const RunSetting* s = settingOfField(field);
        ASSERT_NE(s, nullptr) << static_cast<int>(field);
        EXPECT_FALSE(s->label.empty());
        EXPECT_FALSE(s->kept.empty());
    }
}

TEST(Settings, ARunsInputsAreNamedOnce)
{
    std::set<std::string> names;
    for (const Field& f : runInputs(RunSpec{}))
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
}

TEST(Settings, LimitsHoldAtTheirEdges)
{
    struct Case {
        const char* key;
        long double value;
        bool taken;
    };
    // 1e-4931 and -1e-4000 are too small for a double, where they become 0 and -0: a check made in
    // double would refuse that speed and take that turn time. The step past 100 would round back
    // to 100 in the same way.
    const Case cases[] = {
        {"speed", 0, false},           {"speed", -1, false},
        {"speed", 1e-4931L, true},     {"width", -5, false},
        {"width", 0, false},           {"until_coverage", 100, true},
        {"until_coverage", std::nextafter(100.0L, 200.0L), false},
        {"until_coverage", 0, false},  {"turn_time", 0, true},
        {"turn_time", -1e-4000L, false},
        // The core's limits for a mower setting.
        {"growth", 0.001L, true},      {"growth", 0.0009L, false},
        {"body", 0, false},            {"body", 1e-4931L, true},
        {"keep", 100, true},           {"keep", 100.5L, false},
        {"days", 365000, true},        {"days", 365001, false},
        {"steps", 0, true},            {"steps", 1.5L, false},
    };
    for (const Case& c : cases) {
        // Only the trace is narrowed to double, so 1e-4931 shows as 0.000000 there.
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(static_cast<double>(c.value)));
        const RunSetting* s = settingOfKey(c.key);
        ASSERT_NE(s, nullptr);
        RunSpec run;
        const RunSpec before = run;
        if (c.taken) {
            EXPECT_NO_THROW(applySetting(*s, run, c.value));
        } else {
            EXPECT_THROW(applySetting(*s, run, c.value), SettingError);
            // A value refused leaves the run as it was.
            EXPECT_EQ(runKey(run), runKey(before));
        }
    }
}
