/*
 * Follows an S-meter reading through its two conversions: a table of points turns it into decibels
 * relative to S9, and SUnitsText turns those into the text an operator reads. The table is built
 * in, made from points, parsed from text or loaded from a file, and each of the last three hands
 * back nothing and fills in an error when it refuses. Readings must rise strictly, because a value
 * is found by a straight line between its two neighbours.
 */
#include "tools/hostlib/smeter_scale.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace hostlib {
namespace {

TEST(SMeterScale, TheDefaultTableRunsFromS0ThroughS9ToS9Plus60) {
    const SMeterScale scale;
    struct Case {
        double reading;
        double db;
    };
    // Below 100 a step of reading is worth 0.54 dB and above it 0.6, so 50 gives -27 and 150 gives
    // 30. Readings off either end take the end's value, and NaN counts as the lowest.
    const Case cases[] = {
        {0.0, -54.0},  {50.0, -27.0}, {100.0, 0.0},  {150.0, 30.0},
        {200.0, 60.0}, {-5.0, -54.0}, {250.0, 60.0}, {NAN, -54.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_DOUBLE_EQ(scale.Db(c.reading), c.db);
    }
}

TEST(SMeterScale, InterpolatesBetweenTheNearestPointsOfAnUnevenTable) {
    std::string error;
    const auto scale = SMeterScale::FromPoints({{10, -50}, {20, -20}, {120, 0}, {180, 40}}, &error);
    ASSERT_TRUE(scale) << error;
    EXPECT_DOUBLE_EQ(scale->Db(15), -35.0);
    EXPECT_DOUBLE_EQ(scale->Db(20), -20.0);
    // 70 is halfway from 20 to 120, hence halfway from -20 to 0. 165 is three quarters of the way
    // from 120 to 180, hence 30 of 40 dB.
    EXPECT_DOUBLE_EQ(scale->Db(70), -10.0);
    EXPECT_DOUBLE_EQ(scale->Db(165), 30.0);
    EXPECT_DOUBLE_EQ(scale->Db(5), -50.0);
    EXPECT_DOUBLE_EQ(scale->Db(200), 40.0);
}

TEST(SMeterScale, SUnitsBelowS9AndDecibelsAbove) {
    struct Case {
        double db;
        const char *text;
    };
    // An S unit is 6 dB, rounded to the nearest: -3.1 is just over half a unit below S9 and reads
    // S8, -2.9 reads S9. Above S9 whole decibels are shown, so 0.4 adds no suffix. Huge values
    // stop at S0 and S9+1000.
    const Case cases[] = {
        {-54, "S0"},   {-80, "S0"}, {-12, "S7"},        {-6, "S8"},     {-3.1, "S8"},
        {-2.9, "S9"},  {0, "S9"},   {0.4, "S9"},        {0.6, "S9+1"},  {20, "S9+20"},
        {60, "S9+60"}, {NAN, "S0"}, {1e300, "S9+1000"}, {-1e300, "S0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(SUnitsText(c.db), c.text);
    }
}

TEST(SMeterCalibration, ReadsPairsSkippingCommentsAndBlankLines) {
    std::string error;
    const auto scale = ParseCalibration("# measured on the bench\n"
                                        "\n"
                                        "0 -60\r\n"
                                        "  80\t-6   # S8\n"
                                        "200 +40\n",
                                        &error);
    ASSERT_TRUE(scale) << error;
    ASSERT_EQ(scale->Points().size(), 3u);
    // 40 is halfway between 0 and 80, so the result is midway between -60 and -6.
    EXPECT_DOUBLE_EQ(scale->Db(40), -33.0);
    EXPECT_DOUBLE_EQ(scale->Db(200), 40.0);
}

TEST(SMeterCalibration, RefusesATableItCannotTrustNamingTheLine) {
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"", "a calibration needs at least two points"},
        {"# nothing\n100 0\n", "a calibration needs at least two points"},
        {"0 -54\n100\n", "line 2: expected \"reading dB\", got \"100\""},
        {"0 -54\n100 0 extra\n", "line 2: expected \"reading dB\", got \"100 0 extra\""},
        {"0 -54\nS9 0\n", "line 2: expected \"reading dB\", got \"S9 0\""},
        {"0 -54\n100 nan\n", "line 2: expected \"reading dB\", got \"100 nan\""},
        {"0 -54\n100 0\n100 10\n", "line 3: reading 100 is not above the reading before it (100)"},
        {"0 -54\n100 0\n\n50 10\n", "line 4: reading 50 is not above the reading before it (100)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseCalibration(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
    // Points given directly have no lines, so the error counts points, starting from 1.
    std::string error;
    EXPECT_FALSE(SMeterScale::FromPoints({{0, 0}, {0, 10}}, &error));
    EXPECT_EQ(error, "point 2: readings must increase strictly from point to point");
}

TEST(SMeterCalibration, LoadsAFileAndSaysWhyOneCannotBeRead) {
    const testsupport::TempFolder folder("smeter_cal");
    const std::filesystem::path dir = folder.Path();
    const std::string good = folder.Write("good.cal", "0 -54\n200 60\n");
    const std::string bad = folder.Write("bad.cal", "0 -54\n");
    std::string error;
    const auto scale = LoadCalibration(good, &error);
    ASSERT_TRUE(scale) << error;
    // Half of the 114 dB between -54 and 60, added to -54.
    EXPECT_DOUBLE_EQ(scale->Db(100), 3.0);

    // A file that was read but refused has its path put before the parser's error; one that cannot
    // be read gets the system's reason instead.
    EXPECT_FALSE(LoadCalibration(bad, &error));
    EXPECT_EQ(error, bad + ": a calibration needs at least two points");
    EXPECT_FALSE(LoadCalibration(dir / "missing.cal", &error));
    EXPECT_EQ(error,
              "cannot read " + (dir / "missing.cal").string() + ": No such file or directory");
    EXPECT_FALSE(LoadCalibration(dir, &error));
    EXPECT_EQ(error, "cannot read " + dir.string() + ": Is a directory");
}

} // namespace
} // namespace hostlib
