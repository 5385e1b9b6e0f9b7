// The S-meter's calibration, shared by every tool: a module's reading (0 to
// 200, the radio's raw 0..255 times 0.7843) to dB relative to S9, by linear
// interpolation in a table of (reading, dB) points.
#ifndef KOV_HOSTLIB_SMETER_SCALE_H
#define KOV_HOSTLIB_SMETER_SCALE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/smeter_reading.h"

namespace hostlib {

constexpr double kSMeterFullScale = 200.0;
// The module's reading for one step of the radio's meter byte.
constexpr double kSMeterStep = SMETER_STEP;

// The radio's byte behind a module's reading.
int SMeterRaw(float reading);

struct CalibrationPoint {
    double reading;
    double db; // relative to S9: S9 = 0, one S-unit = 6 dB
};

class SMeterScale {
public:
    // The default table: S0 (-54 dB) at 0, S9 at mid-scale, S9+60 at full
    // scale. A measured table replaces it through LoadCalibration.
    SMeterScale();

    // At least two points, readings finite and strictly increasing; else
    // nullopt and *error says which point is wrong.
    static std::optional<SMeterScale> FromPoints(std::vector<CalibrationPoint> points,
                                                 std::string *error);

    // dB relative to S9. Readings outside the table take the dB of its
    // nearest end; a reading that is not a number counts as the lowest.
    double Db(double reading) const;

    const std::vector<CalibrationPoint> &Points() const { return points_; }

private:
    explicit SMeterScale(std::vector<CalibrationPoint> points) : points_(std::move(points)) {}

    std::vector<CalibrationPoint> points_;
};

// One "reading dB" pair a line; '#' starts a comment, blank lines are
// skipped. Errors name the line.
std::optional<SMeterScale> ParseCalibration(std::string_view text, std::string *error);
std::optional<SMeterScale> LoadCalibration(const std::string &path, std::string *error);

// "S0" .. "S9" (6 dB a unit, rounded to the nearest), "S9+20" above S9.
std::string SUnitsText(double db);

} // namespace hostlib

#endif
