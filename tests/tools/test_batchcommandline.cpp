#include "tests/runs/batch_fixture.h"

#include <gtest/gtest.h>

#include <regex>

#include "runs/settings.h"
#include "runs/study.h"
#include "tools/batchcommandline.h"

#include <optional>

namespace {

struct CommandCase {
    std::vector<std::string> args; // LAWN and DIR/ stand for the test's lawn and folder
    int exitCode;
    std::string err; // a part of standard error ("" when it must be empty)
    std::string out; // a regular expression for all of standard output
};

// A bad command line names what is wrong and shows how to get the usage;
// nothing reaches standard output, which carries only JSON.
const CommandCase UsageErrors[] = {
    {{}, 2, "no LAWN picture given", ""},
    {{"LAWN", "LAWN"}, 2, "more than one LAWN picture given", ""},
    {{"--frobnicate", "LAWN"}, 2, "unknown option '--frobnicate'", ""},
    {{"-x", "LAWN"}, 2, "unknown option '-x'", ""},
    // A slip of the keyboard gets the nearest option; another word gets none.
    {{"--until-coverag", "90", "LAWN"}, 2,
     "unknown option '--until-coverag' (did you mean --until-coverage?)", ""},
    {{"--widht=3", "LAWN"}, 2, "unknown option '--widht=3' (did you mean --width?)", ""},
    {{"--frobnicate", "LAWN"}, 2, "'--frobnicate'\n", ""},
    {{"LAWN", "--width"}, 2, "option '--width' needs a value", ""},
    {{"--width", "abc", "LAWN"}, 2, "--width: 'abc' is not a number", ""},
    {{"--speed", "0,5", "LAWN"}, 2, "--speed: '0,5' is not a number", ""},
    {{"--width", "20m", "LAWN"}, 2, "--width: '20m' is not a number", ""},
    {{"--width", "inf", "LAWN"}, 2, "--width: 'inf' is not a finite number", ""},
    {{"--width", "1e5000", "LAWN"}, 2, "--width: '1e5000' is not a finite number", ""},
    {{"--steps", "-1", "LAWN"}, 2, "--steps: '-1' is negative", ""},
    {{"--steps", "1.5", "LAWN"}, 2, "--steps: '1.5' is not a whole number", ""},
    {{"--steps", "18446744073709551616", "LAWN"}, 2, "--steps: '18446744073709551616' is outside", ""},
    {{"--seed", "4294967296", "LAWN"}, 2, "--seed: '4294967296' is outside 0..4294967295", ""},
    {{"--seed", "-1", "LAWN"}, 2, "--seed: '-1' is negative", ""},
    {{"--at", "3", "LAWN"}, 2, "--at: '3' is not two whole numbers X,Y", ""},
    {{"--at", "1,2,3", "LAWN"}, 2, "--at: '1,2,3' is not two whole numbers X,Y", ""},
    {{"--at", "2147483648,0", "LAWN"}, 2, "outside the 32-bit range", ""},
    {{"--at", "0,-2147483649", "LAWN"}, 2, "outside the 32-bit range", ""},
    {{"--runs", "0", "LAWN"}, 2, "--runs: '0' is outside", ""},
    {{"--runs", "2", "--seed", "4294967295", "LAWN"}, 2, "goes past seed 4294967295", ""},
    {{"--every", "0", "LAWN"}, 2, "--every: '0' is outside", ""},
    {{"--image", "DIR/out.gif", "LAWN"}, 2, "must end in .bmp or .png", ""},
    {{"--csv=", "LAWN"}, 2, "option '--csv' needs a file name", ""},
    {{"--max-pixels", "0", "LAWN"}, 2, "--max-pixels: '0' is outside 1..1000000000000", ""},
    {{"--max-pixels", "-5", "LAWN"}, 2, "--max-pixels: '-5' is negative", ""},
    {{"--max-pixels", "1000000000001", "LAWN"}, 2, "--max-pixels: '1000000000001' is outside", ""},
    {{"--max-pixels", "1e8", "LAWN"}, 2, "--max-pixels: '1e8' is not a whole number", ""},
    // Strategies, the cutter, the battery and the stop conditions.
    {{"--strategy", "spiral", "LAWN"}, 2,
     "--strategy: 'spiral' is not a strategy (random, lanes)", ""},
    {{"--strategy", "Lanes", "LAWN"}, 2, "--strategy: 'Lanes' is not a strategy", ""},
    {{"--strategy", "random,", "LAWN"}, 2, "--strategy: '' is not a strategy", ""},
    {{"--strategy=", "LAWN"}, 2, "--strategy: '' is not a strategy", ""},
    {{"--strategy", "lanes,random,lanes", "LAWN"}, 2,
     "--strategy: 'lanes' is named twice in 'lanes,random,lanes'", ""},
    {{"--cut-width", "0", "LAWN"}, 2, "--cut-width: '0' is not a width above 0 metres", ""},
    // The lawn and the mower's speed as a study takes them.
    {{"--speed", "0", "LAWN"}, 2, "--speed: '0' is not a speed above 0 metres per second", ""},
    {{"--speed", "-1", "LAWN"}, 2, "--speed: '-1' is not a speed above 0 metres per second", ""},
    {{"--width", "-5", "LAWN"}, 2, "--width: '-5' is not a lawn width above 0 metres", ""},
    {{"--width=0", "LAWN"}, 2, "--width: '0' is not a lawn width above 0 metres", ""},
    // The format a chart's name says, or none.
    // A placement off the picture, and a lawn that cannot be opened, with why.
    {{"--at", "7,0", "LAWN"}, 2, "--at: '7,0' is off the picture (7 x 5 pixels: x 0..6, y 0..4)", ""},
    {{"--at", "0,-1", "LAWN"}, 2, "--at: '0,-1' is off the picture", ""},
    // The 32-bit extremes read, and are off the picture too; with a station
    // a placement off the picture is refused before the run (it could not
    // come home).
    {{"--at", "-2147483648,2147483647", "LAWN"}, 2, "--at: '-2147483648,2147483647' is off the picture", ""},
    {{"--dock", "0,0", "--at", "100,100", "LAWN"}, 2, "--at: '100,100' is off the picture", ""},
    {{"--plot", "DIR/cov.jpg", "LAWN"}, 2, "--plot: 'DIR/cov.jpg' must end in .png or .bmp", ""},
    {{"--heatmap", "DIR/h.gif", "LAWN"}, 2, "--heatmap: 'DIR/h.gif' must end in .png or .bmp", ""},
    {{"--cut-width", "-0.25", "LAWN"}, 2, "--cut-width: '-0.25' is not a width above 0", ""},
    {{"--cut-width", "nan", "LAWN"}, 2, "--cut-width: 'nan' is not a finite number", ""},
    {{"--lane-angle", "north", "LAWN"}, 2, "--lane-angle: 'north' is not a number", ""},
    {{"--lane-angle", "-inf", "LAWN"}, 2, "--lane-angle: '-inf' is not a finite number", ""},
    {{"--battery", "90", "LAWN"}, 2, "--battery: '90' is not two numbers RUN,CHARGE (minutes)", ""},
    {{"--battery", "90,30,5", "LAWN"}, 2, "--battery: '90,30,5' is not two numbers RUN,CHARGE", ""},
    {{"--battery", "90,x", "LAWN"}, 2, "--battery: 'x' is not a number", ""},
    {{"--battery", "0,30", "LAWN"}, 2, "--battery: '0' is not a run time above 0 and up to a year", ""},
    {{"--battery", "90,-1", "LAWN"}, 2,
     "--battery: '-1' is not a charge time from 0 up to a year (525600 minutes)", ""},
    {{"--battery", "525601,30", "LAWN"}, 2,
     "--battery: '525601' is not a run time above 0 and up to a year (525600 minutes)", ""},
    {{"--battery", "30,1e300", "LAWN"}, 2, "--battery: '1e300' is not a charge time from 0 up to", ""},
    // A cutter wider than the lawn, found once the lawn is read: the width
    // of the lawn in metres over its pixels.
    {{"--cut-width", "30", "LAWN"}, 2,
     "--cut-width: '30' is not a width no wider than the lawn (20 m)", ""},
    {{"--width", "7", "--cut-width", "7.5", "LAWN"}, 2,
     "--cut-width: '7.5' is not a width no wider than the lawn (7 m)", ""},
    {{"--cut-width", "1e4932", "LAWN"}, 2, "--cut-width: '1e4932' is not a width no wider", ""},
    // A body: of a width, no wider than the lawn, round the cutter, and
    // where it fits (2.86 m a pixel: 6 m fits only 2 px from black and the
    // picture's edges).
    {{"--body", "0", "LAWN"}, 2, "--body: '0' is not a width above 0 metres", ""},
    {{"--body", "inf", "LAWN"}, 2, "--body: 'inf' is not", ""},
    {{"--body", "30", "LAWN"}, 2, "--body: '30' is not a width no wider than the lawn (20 m)", ""},
    {{"--body", "0.2", "--cut-width", "0.25", "LAWN"}, 2,
     "--cut-width: '0.25' is not a cut no wider than the body (0.2 m)", ""},
    {{"--cut-width", "0.25", "--body", "0.2", "LAWN"}, 2,
     "--cut-width: '0.25' is not a cut no wider than the body (0.2 m)", ""},
    {{"--body", "6", "LAWN"}, 2,
     "--at: '0,0' is not where the body fits: a 6 m body there is not all on lawn", ""},
    {{"--body", "6", "--at", "3,2", "LAWN"}, 2, "--at: '3,2' is not on lawn: that pixel is black",
     ""},
    {{"--body", "6", "--dock", "6,1", "--at", "1,1", "LAWN"}, 2,
     "--dock: '6,1' is not where the body fits", ""},
    {{"--battery", "1e5000,0", "LAWN"}, 2, "--battery: '1e5000' is not a finite number", ""},
    {{"--until-coverage", "0", "LAWN"}, 2,
     "--until-coverage: '0' is not a percentage above 0 and at most 100", ""},
    {{"--until-coverage", "100.5", "LAWN"}, 2, "--until-coverage: '100.5' is not a percentage", ""},
    {{"--until-coverage", "99%", "LAWN"}, 2, "--until-coverage: '99%' is not a number", ""},
    {{"--until-time", "0", "LAWN"}, 2, "--until-time: '0' is not a time above 0 hours", ""},
    {{"--until-time", "-2", "LAWN"}, 2, "--until-time: '-2' is not a time above 0 hours", ""},
    {{"--until-time", "2h", "LAWN"}, 2, "--until-time: '2h' is not a number", ""},
    // How the mower drives: turns, the slope a metre, lists of angles.
    {{"--turn-time", "-1", "LAWN"}, 2,
     "--turn-time: '-1' is not a turn time of 0 seconds or more", ""},
    {{"--turn-time", "2s", "LAWN"}, 2, "--turn-time: '2s' is not a number", ""},
    {{"--slope-drift", "-2", "LAWN"}, 2,
     "--slope-drift: '-2' is not a drift of 0 degrees a metre or more", ""},
    {{"--no-slope", "--slope-drift", "3", "LAWN"}, 2, "--slope-drift: the slope is off", ""},
    {{"--lane-angle", "0,x", "LAWN"}, 2, "--lane-angle: 'x' is not a number", ""},
    {{"--lane-angle", "0,", "LAWN"}, 2, "--lane-angle: '' is not a number", ""},
    {{"--lane-overlap", "100", "LAWN"}, 2,
     "--lane-overlap: '100' is not an overlap from 0 up to less than 100 %", ""},
    {{"--lane-overlap", "-5", "LAWN"}, 2, "--lane-overlap: '-5' is not an overlap from 0", ""},
    {{"--lane-overlap", "ten", "LAWN"}, 2, "--lane-overlap: 'ten' is not a number", ""},
    {{"--edge-pass=yes", "LAWN"}, 2, "unknown option '--edge-pass=yes'", ""},
    // The charging station, its hours and days; where it stands needs the lawn.
    {{"--dock", "3", "LAWN"}, 2, "--dock: '3' is not two whole numbers X,Y", ""},
    {{"--dock", "3,2", "LAWN"}, 2, "--dock: '3,2' is not on lawn: that pixel is black", ""},
    // The station by its name; --dock is its older spelling, named as given.
    {{"--station", "3,2", "LAWN"}, 2, "--station: '3,2' is not on lawn: that pixel is black", ""},
    {{"--station=1", "LAWN"}, 2, "--station: '1' is not two whole numbers X,Y", ""},
    {{"--dock", "7,0", "LAWN"}, 2, "--dock: '7,0' is not a pixel of the 7 x 5 picture", ""},
    {{"--dock", "0,-1", "LAWN"}, 2, "--dock: '0,-1' is not a pixel of the 7 x 5 picture", ""},
    {{"--hours", "9-17", "--dock", "0,0", "LAWN"}, 2,
     "--hours: '9-17' is not working hours HH:MM-HH:MM, several separated by commas", ""},
    {{"--hours", "17:00-09:00", "--dock", "0,0", "LAWN"}, 2, "--hours: '17:00-09:00' is not", ""},
    {{"--hours", "09:00-17:00", "LAWN"}, 2,
     "--hours: '09:00-17:00' is not of use without a charging station", ""},
    // Days of the week, and the ways home by wires.
    {{"--start-day", "Xyz", "LAWN"}, 2, "--start-day: 'Xyz' is not a day of the week, Mon to Sun", ""},
    {{"--way-home", "wire", "--dock", "0,0", "LAWN"}, 2,
     "--way-home: 'wire' is not a way home: shortest, boundary or guide", ""},
    {{"--way-home", "boundary", "LAWN"}, 2,
     "--way-home: 'boundary' is not of use without a charging station", ""},
    {{"--way-home", "guide", "--dock", "0,0", "LAWN"}, 2,
     "--way-home: 'guide' is not a way along a guide wire without a guide wire", ""},
    {{"--guide", "0,0;4", "--dock", "0,0", "LAWN"}, 2, "--guide: '0,0;4' is not a guide wire", ""},
    {{"--guide", "1,0;4,0", "--dock", "0,0", "LAWN"}, 2,
     "--guide: '1,0;4,0' is not a guide wire that starts at the charging station", ""},
    {{"--guide", "0,0;6,4", "--dock", "0,0", "LAWN"}, 2,
     "--guide: '0,0;6,4' is not a guide wire on lawn: it crosses black at", ""},
    {{"--start-points", "5:120", "--guide", "0,0;4,0", "--dock", "0,0", "LAWN"}, 2,
     "is not start points of 0 metres or more along the wire", ""},
    {{"--start-points", "5:60,7:50", "--guide", "0,0;4,0", "--dock", "0,0", "LAWN"}, 2,
     "is not start points whose shares add up to 100 % at most", ""},
    {{"--guide-corridor", "-1", "LAWN"}, 2, "--guide-corridor: '-1' is not", ""},
    {{"--until-days", "7", "LAWN"}, 2,
     "--until-days: calendar days need a charging station (--station)", ""},
    {{"--until-days", "0", "--dock", "0,0", "LAWN"}, 2, "--until-days: '0' is outside 1..365000",
     ""},
    // A lawn that grows: its settings in range, and only with --growth.
    {{"--growth", "-4", "LAWN"}, 2,
     "--growth: '-4' is not a growth of 0 (none) or from 0.001 up to 10000 mm a day", ""},
    {{"--growth", "4mm", "LAWN"}, 2, "--growth: '4mm' is not a number", ""},
    {{"--growth", "4", "--tolerance", "0", "LAWN"}, 2,
     "--tolerance: '0' is not a tolerance above 0 and up to 10000 mm", ""},
    {{"--growth", "4", "--keep", "101", "LAWN"}, 2, "--keep: '101' is not a share from 0 to 100 %",
     ""},
    {{"--growth", "4", "--days", "0", "LAWN"}, 2, "--days: '0' is outside 1..365000", ""},
    {{"--tolerance", "5", "LAWN"}, 2, "--tolerance: the lawn does not grow: give --growth", ""},
    {{"--keep", "90", "LAWN"}, 2, "--keep: the lawn does not grow: give --growth", ""},
    {{"--days", "3", "LAWN"}, 2, "--days: the lawn does not grow: give --growth", ""},
    {{"--capacity", "LAWN"}, 2, "--capacity: the lawn does not grow: give --growth", ""},
    {{"--grass", "DIR/g.png", "LAWN"}, 2, "--grass: the lawn does not grow: give --growth", ""},
    {{"--growth", "0", "--days", "3", "LAWN"}, 2, "--days: the lawn does not grow", ""},
    {{"--growth", "4", "--grass", "DIR/g.jpg", "LAWN"}, 2,
     "--grass: 'DIR/g.jpg' must end in .bmp or .png", ""},
    {{"--growth", "4", "--dock", "0,0", "--until-days", "3", "LAWN"}, 2,
     "--until-days: a lawn that grows runs --days days", ""},
    {{"--growth", "4", "--until-time", "3", "LAWN"}, 2,
     "--until-time: a lawn that grows runs --days days", ""},
    {{"--growth", "4", "--until-coverage", "90", "LAWN"}, 2,
     "--until-coverage: a lawn that grows runs --days days", ""},
    {{"--growth", "4", "--capacity", "--csv", "DIR/c.csv", "LAWN"}, 2,
     "--csv: --capacity writes no files", ""},
    {{"--growth", "4", "--capacity", "LAWN"}, 2,
     "--capacity: the classic stamps cut a number of pixels, not metres, so the largest lawn "
     "would change with the picture's resolution: give --cut-width M", ""},
    {{"--growth", "4", "--cut-width", "0.25", "--capacity", "--confidence", "0", "LAWN"}, 2,
     "--confidence: '0' is not a share above 0 and at most 1", ""},
    {{"--growth", "4", "--cut-width", "0.25", "--capacity", "--confidence", "1.01", "LAWN"}, 2,
     "--confidence: '1.01' is not a share above 0 and at most 1", ""},
    {{"--growth", "4", "--cut-width", "0.25", "--capacity", "--precision", "0", "LAWN"}, 2,
     "--precision: '0' is not a percentage above 0 and at most 100", ""},
    {{"--confidence", "0.5", "LAWN"}, 2, "--confidence and --precision go with --capacity", ""},
    {{"--growth", "4", "--precision", "10", "LAWN"}, 2,
     "--confidence and --precision go with --capacity", ""},
    // Outputs that would overwrite each other or the lawn, however written.
    {{"--csv", "DIR/out", "--plot", "DIR/out", "LAWN"}, 2,
     "--csv 'DIR/out' and --plot 'DIR/out' are the same file", ""},
    {{"--image", "DIR/x.png", "--heatmap", "DIR/./x.png", "LAWN"}, 2,
     "--image 'DIR/x.png' and --heatmap 'DIR/./x.png' are the same file", ""},
    {{"--csv", "DIR/./lawn.bmp", "LAWN"}, 2,
     "--csv 'DIR/./lawn.bmp' is the lawn picture 'DIR/lawn.bmp'", ""},
};

// Files that cannot be read or written, and runs the core's arithmetic ends.
const CommandCase Failures[] = {
    {{"DIR/missing.bmp"}, 1, "Unable to open file \"DIR/missing.bmp\"", ""},
    {{"DIR/notes.bmp"}, 1, "DIR/notes.bmp", ""},
    // The lawn is read before the cutter is measured against it.
    {{"--cut-width", "30", "DIR/missing.bmp"}, 1, "Unable to open file \"DIR/missing.bmp\"", ""},
    {{"--max-pixels", "34", "LAWN"}, 1,
     "\"DIR/lawn.bmp\" is 7 x 5 pixels; the limit is 34 (--max-pixels)\n", ""},
    // Unwritable outputs stop the batch before any run: no JSON at all.
    {{"--csv", "DIR/no/such/folder/c.csv", "LAWN"}, 1, "cannot write \"DIR/no/such/folder/c.csv\"", ""},
    {{"--image", "DIR/no/i.png", "LAWN"}, 1, "cannot write \"DIR/no/i.png\"", ""},
    {{"--plot", "DIR/no/p.png", "LAWN"}, 1, "cannot write \"DIR/no/p.png\"", ""},
    {{"--heatmap", "DIR", "LAWN"}, 1, "cannot write \"DIR\"", ""},
    {{"DIR/none.bmp"}, 1, "Unable to open file \"DIR/none.bmp\": No such file or directory", ""},
    {{"DIR"}, 1, "Unable to open file \"DIR\": it is a folder", ""},
    // The first free move's clock overflows at the least speed there is;
    // so does a step on a lawn wider than any number.
    {{"--speed", "1e-4931", "LAWN"}, 1, "the run with seed 5489 ended: Floating point overflow", ""},
    {{"--width", "1e4932", "LAWN"}, 1, "Floating point overflow", ""},
    // A failed run has no line; the summary counts the runs that ended normally.
    {{"--speed", "1e-4931", "--runs", "2", "LAWN"}, 1, "the run with seed 5490 ended",
     "\\{\"runs\":0,.*\"coverage_mean\":null.*\n"},
    // Several strategies: the message names the strategy; each has its summary.
    {{"--speed", "1e-4931", "--strategy", "lanes,random", "LAWN"}, 1,
     "the lanes run with seed 5489 ended: Floating point overflow",
     "\\{\"runs\":0,\"strategy\":\"lanes\",.*\n\\{\"runs\":0,\"strategy\":\"random\",.*\n"},
    {{"--speed", "1e-4931", "--runs", "2", "--csv", "DIR/c.csv", "LAWN"}, 1,
     "no output file written: no run ended normally", "\\{\"runs\":0,.*\n"},
    // A placement the mower cannot come home from ends the run at once.
    {{"--dock", "0,0", "--at", "6,4", "--battery", "0.05,1", "LAWN"}, 1,
     "cannot get back to the charging station on its battery", ""},
    {{"--dock", "0,0", "--battery", "0.05,1", "LAWN"}, 1,
     "the battery is too small for the mower to leave the charging station", ""},
};

const CommandCase Successes[] = {
    {{"--help"}, 0, "", "Usage: verdano-batch \\[OPTIONS\\] LAWN\n(.*\n)*"},
    {{"-h"}, 0, "", "Usage: verdano-batch \\[OPTIONS\\] LAWN\n(.*\n)*"},
    {{"--version"}, 0, "", "verdano-batch [0-9]+\\.[0-9]+\\.[0-9]+\n"},
    {{"--max-pixels", "35", "--steps", "0", "LAWN"}, 0, "",
     "\\{\"seed\":5489,\"strategy\":\"random\",\"steps\":0,.*\n"},
    // Both spellings of a value, and a lawn name after "--".
    {{"--steps=3", "--width=7", "--no-slope", "--", "LAWN"}, 0, "",
     "\\{\"seed\":5489,\"strategy\":\"random\",\"steps\":3,.*\"time\":6,.*\n"},
    // The edges of each new option's range, and the strategies in the order named.
    {{"--strategy", "lanes,random", "--cut-width", "1e-4000", "--lane-angle", "-1e4000",
      "--battery", "1e-4000,0", "--until-coverage", "100", "--until-time", "1e-4000",
      "--steps", "1", "LAWN"},
     0, "",
     "\\{\"seed\":5489,\"strategy\":\"lanes\",.*\n\\{\"runs\":1,\"strategy\":\"lanes\",.*\n"
     "\\{\"seed\":5489,\"strategy\":\"random\",.*\n\\{\"runs\":1,\"strategy\":\"random\",.*\n"},
    // A cutter as wide as the lawn, a year's battery run and charge.
    {{"--cut-width", "20", "--battery", "525600,525600", "--steps", "1", "LAWN"}, 0, "",
     "\\{\"seed\":5489,.*\"charges\":0,.*\n"},
    // Three free steps of an hour each: 180 minutes are three 60-minute
    // runs with two 30-minute charges between them.
    {{"--width", "25200", "--speed", "1", "--no-slope", "--steps", "3", "--battery", "60,30",
      "LAWN"},
     0, "", "\\{.*\"stuck\":false,\"time\":10800,\"charges\":2,\"calendar_time\":14400,.*\n"},
    // Turns take no time unless asked; a lanes mower with an edge pass,
    // several angles and a turn time turns and says for how long.
    {{"--steps", "5", "LAWN"}, 0, "", "\\{.*\"turns\":[0-9]+,\"turning_time\":0,.*\n"},
    {{"--strategy", "lanes", "--edge-pass", "--lane-angle", "0,90", "--turn-time", "2",
      "--slope-drift", "4", "LAWN"},
     0, "",
     "\\{.*\"finished\":true,.*\"turns\":[1-9][0-9]*,\"turning_time\":[1-9][0-9.e+]*,.*\n"},
    // Two days with an hour of mowing each and a battery of a minute: the
    // run starts at the station at 09:00 and ends at the end of day 2,
    // whatever the default step count.
    {{"--dock", "0,0", "--battery", "10,2", "--hours", "09:00-10:00", "--until-days", "2",
      "--width", "7", "LAWN"},
     0, "",
     "\\{\"seed\":5489,\"strategy\":\"random\",\"steps\":[0-9]+,\"stuck\":false,\"time\":[0-9.]+,"
     "\"travel_time\":[0-9.]+,\"charging_time\":[0-9.]+,\"waiting_time\":[0-9.]+,"
     "\"calendar_time\":140400,\"trips_home\":[0-9]+,\"charges\":[0-9]+,"
     "\"battery_left\":[0-9.e-]+,\"state\":\"waiting\",\"calendar_text\":\"Day 3, 00:00\",.*\n"},
    // A body's reach follows the coverage, which is then a share of it;
    // the summary has it too. The post parts the two sides of the lawn
    // where such a body fits: the other side is out of reach.
    {{"--body", "6", "--cut-width", "4", "--at", "1,1", "--steps", "50", "--runs", "2", "LAWN"},
     0, "",
     "\\{.*\"coverage\":[0-9.e-]+,\"shares_of\":\"reachable\",\"lawn_coverage\":[0-9.e-]+,"
     "\"reachable_m2\":[0-9.e+-]+,\"out_of_reach_m2\":[0-9.e+-]+,\"out_of_reach_pieces\":1,"
     "\"edge_band_m2\":[0-9.e+-]+,\"edge_length_m\":[0-9.e+-]+,\"t50\".*\n.*\n"
     "\\{.*\"shares_of\":\"reachable\",\"lawn_coverage_mean\":.*\n"},
    // A lawn that grows: the kept share is of the reachable lawn, which a
    // day keeps whole, and the whole lawn's follows it.
    {{"--body", "6", "--cut-width", "4", "--at", "1,1", "--growth", "40", "--days", "1", "LAWN"},
     0, "",
     "\\{.*\"kept\":1,.*\"coverage\":1,\"shares_of\":\"reachable\",\"lawn_coverage\":0\\.44[0-9]*,"
     "\"lawn_kept\":0\\.44[0-9]*,.*\n"},
    // A clock beyond 64 bits of seconds has no readout; the figures stand.
    {{"--width", "1e30", "--steps", "2", "LAWN"}, 0, "",
     "\\{.*\"time\":[0-9.]+e\\+29,.*\"time_text\":null,\"path_text\":null,.*\n"},
};

void check(const CommandCase& c)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    {
        std::ofstream notes(dir.file("notes.bmp"));
        notes << "not a picture\n";
    }
    const auto expand = [&](std::string s) {
        if (s == "LAWN")
            return lawn;
        for (std::size_t at; (at = s.find("DIR")) != std::string::npos;)
            s.replace(at, 3, dir.path());
        return s;
    };
    std::vector<std::string> args;
    std::string shown;
    for (const std::string& a : c.args) {
        args.push_back(expand(a));
        shown += " " + a;
    }
    SCOPED_TRACE("verdano-batch" + shown);
    const std::string err = expand(c.err);

    const ProgramRun run = runProgram(args, dir);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (err.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
    }
    if (c.exitCode == 2) {
        EXPECT_NE(run.err.find("--help"), std::string::npos) << "no usage hint";
    }
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
}

} // namespace

TEST(BatchCommandLine, UsageErrorsExit2)
{
    for (const CommandCase& c : UsageErrors)
        check(c);
}

TEST(BatchCommandLine, FileAndRunFailuresExit1)
{
    for (const CommandCase& c : Failures)
        check(c);
}

TEST(BatchCommandLine, HelpVersionAndRunsExit0)
{
    for (const CommandCase& c : Successes)
        check(c);
}

// The command line and a study take the same numbers: for each number
// setting with an option, a value is run by one exactly when the other
// takes it, and both give the run the same inputs.
TEST(BatchCommandLine, TakesTheNumbersAStudyTakes)
{
    TempDir dir;
    writeLawn(dir, "lawn.bmp", PostLawn);
    const char* const values[] = {"-5", "-1", "0", "0.001", "0.5", "1", "2.5", "100", "100.5",
                                  "365001", "1e-4000"};
    for (const RunSetting& setting : runSettings()) {
        if (setting.option.empty() || setting.kind == SettingKind::Other ||
            setting.option == "--lane-angle" || setting.key == "seeds")
            continue;
        for (const char* value : values) {
            SCOPED_TRACE(std::string(setting.option) + " " + value);
            std::vector<std::string> args = {dir.file("lawn.bmp"), std::string(setting.option), value};
            std::string study = "lawns = \"lawn.bmp\"\n" + std::string(setting.key) + " = " + value + "\n";
            // The grass settings go with a lawn that grows, the calendar's
            // with a station.
            if (setting.key == "tolerance" || setting.key == "keep" || setting.key == "days") {
                args.insert(args.end(), {"--growth", "1"});
                study += "growth = 1\n";
            }
            if (setting.key == "until_days") {
                args.insert(args.end(), {"--dock", "0,0"});
                study += "dock = [0, 0]\n";
            }
            std::optional<BatchOptions> options;
            try {
                options = parseBatchOptions(args);
            } catch (const BatchUsageError&) {
            }
            std::optional<Study> parsed;
            try {
                parsed = parseStudy(study, "s.toml", dir.path());
            } catch (const StudyError&) {
            }
            ASSERT_EQ(options.has_value(), parsed.has_value());
            if (options) {
                RunSpec run = options->runFor(Strategy::Random, options->seed);
                run.lawn = "lawn.bmp";
                run.every = parsed->runs[0].every;
                EXPECT_EQ(runKey(run), runKey(parsed->runs[0]));
            }
        }
    }
}

// A run ends on the area mowed as on the share of the lawn that is the
// same number of pixels: the post lawn's 34 pixels are a square metre each
// at 7 m wide, and 10 of them are 29.4 % (a share of 9.996 pixels, the
// tenth pixel counted whole).
TEST(BatchCommandLine, AnAreaMowedEndsARunAsItsShareDoes)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        const ProgramRun area =
            runProgram({lawn, "--width", "7", "--seed", seed, "--until-mowed", "10"}, dir);
        const ProgramRun share =
            runProgram({lawn, "--width", "7", "--seed", seed, "--until-coverage", "29.4"}, dir);
        ASSERT_EQ(area.exitCode, 0) << area.err;
        EXPECT_EQ(jsonField(area.out, "mowed_pixels").empty(), false);
        EXPECT_GE(std::stoi(jsonField(area.out, "mowed_pixels")), 10);
        EXPECT_EQ(area.out, share.out);
    }
    // With a body both count the reachable lawn mowed: 2.5 pixels' area
    // ends a run at its third pixel, as a share of 2.5 pixels of the
    // reachable lawn does.
    const std::vector<std::string> body = {lawn, "--body", "6", "--cut-width", "4", "--at", "1,1"};
    const ProgramRun first = runProgram(body, dir);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const long double pixel = (20.0L / 7) * (20.0L / 7);
    const long double reachable = std::stold(jsonField(first.out, "reachable_m2")) / pixel;
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        std::vector<std::string> area = body, share = body;
        area.insert(area.end(), {"--seed", seed, "--until-mowed", std::to_string(2.5L * pixel)});
        share.insert(share.end(),
                     {"--seed", seed, "--until-coverage", std::to_string(250 / reachable)});
        const ProgramRun byArea = runProgram(area, dir);
        ASSERT_EQ(byArea.exitCode, 0) << byArea.err;
        EXPECT_EQ(byArea.out, runProgram(share, dir).out);
        EXPECT_GE(std::stold(jsonField(byArea.out, "coverage")) * reachable, 3 - 1e-9L);
        EXPECT_LT(std::stold(jsonField(byArea.out, "coverage")), 1) << "the limit ended it";
    }
}
