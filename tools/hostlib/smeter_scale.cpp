/*
 * Converts S-meter readings to dB relative to S9, and dB to S-unit text, using a table of points
 * joined by straight lines. LoadCalibration reads a file and passes its text to ParseCalibration,
 * which reports errors by line and hands the points to FromPoints for the final check. Db does no
 * checking of its own: it relies on at least two points with strictly increasing readings, which
 * FromPoints enforces and the default table meets.
 */
#include "tools/hostlib/smeter_scale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostlib {

namespace {

constexpr double kDbPerSUnit = 6.0;

// Reads one number and advances past it; false when there is none.
bool ReadNumber(std::string_view &text, double *value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (text.empty()) return false;
    // strtod needs a NUL-terminated string, which a string_view does not promise, so the word is
    // copied first.
    const std::string word(text.substr(0, text.find_first_of(" \t")));
    char *end = nullptr;
    // strtod sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    *value = std::strtod(word.c_str(), &end);
    // The test on *end rejects words such as "12x", and isfinite rejects "nan" and "inf", which
    // strtod accepts.
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(*value))
        return false;
    text.remove_prefix(word.size());
    return true;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

SMeterScale::SMeterScale() : points_{{0.0, -54.0}, {100.0, 0.0}, {200.0, 60.0}} {}

std::optional<SMeterScale> SMeterScale::FromPoints(std::vector<CalibrationPoint> points,
                                                   std::string *error) {
    if (points.size() < 2) {
        *error = "a calibration needs at least two points";
        return std::nullopt;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].reading) || !std::isfinite(points[i].db)) {
            *error = "point " + std::to_string(i + 1) + " is not a pair of finite numbers";
            return std::nullopt;
        }
        // Equal readings would make the divisor in Db zero, and falling ones would break its
        // binary search.
        if (i > 0 && points[i].reading <= points[i - 1].reading) {
            *error = "point " + std::to_string(i + 1) +
                     ": readings must increase strictly from point to point";
            return std::nullopt;
        }
    }
    return SMeterScale(std::move(points));
}

double SMeterScale::Db(double reading) const {
    // Handling both ends here means the search below finds neither begin nor end, so upper and
    // upper - 1 are both valid points.
    if (std::isnan(reading) || reading <= points_.front().reading) return points_.front().db;
    if (reading >= points_.back().reading) return points_.back().db;
    const auto upper = std::upper_bound(
        points_.begin(), points_.end(), reading,
        [](double value, const CalibrationPoint &point) { return value < point.reading; });
    const CalibrationPoint &high = *upper;
    const CalibrationPoint &low = *(upper - 1);
    // With the default table, a reading of 150 lies between 100 and 200, so the share is 0.5 and
    // the result is 0 + 0.5 * 60 = 30 dB.
    const double share = (reading - low.reading) / (high.reading - low.reading);
    return low.db + share * (high.db - low.db);
}

std::optional<SMeterScale> ParseCalibration(std::string_view text, std::string *error) {
    std::vector<CalibrationPoint> points;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline uses up the rest of the text, which ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        CalibrationPoint point{};
        std::string_view rest = line;
        if (!ReadNumber(rest, &point.reading) || !ReadNumber(rest, &point.db) ||
            rest.find_first_not_of(" \t") != std::string_view::npos) {
            *error = "line " + std::to_string(number) + ": expected \"reading dB\", got \"" +
                     std::string(line) + "\"";
            return std::nullopt;
        }
        // FromPoints checks this too, but it counts points; checking here lets the message give
        // the line, which differs once there are comments or blank lines.
        if (!points.empty() && point.reading <= points.back().reading) {
            *error = "line " + std::to_string(number) + ": reading " + Number(point.reading) +
                     " is not above the reading before it (" + Number(points.back().reading) + ")";
            return std::nullopt;
        }
        points.push_back(point);
    }
    return SMeterScale::FromPoints(std::move(points), error);
}

std::optional<SMeterScale> LoadCalibration(const std::string &path, std::string *error) {
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    // A directory or an I/O error reads as nothing; say so rather than
    // reporting an empty table.
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path + ": " + std::strerror(readError);
        return std::nullopt;
    }
    std::string problem;
    auto scale = ParseCalibration(text, &problem);
    if (!scale) *error = path + ": " + problem;
    return scale;
}

// Rounding absorbs the error of the float: a reading of 100 divides to about 127.5022 and gives
// 128.
int SMeterRaw(float reading) { return static_cast<int>(std::lround(reading / kSMeterStep)); }

std::string SUnitsText(double db) {
    if (std::isnan(db)) return "S0";
    const long rounded = std::lround(std::clamp(db, -1000.0, 1000.0));
    if (rounded > 0) return fmt::format("S9+{}", rounded);
    // For example, -20 dB is -3.33 units, rounded to -3, which gives S6. At -60 dB the sum is -1,
    // which the clamp raises to S0.
    const long units = 9 + std::lround(db / kDbPerSUnit);
    return fmt::format("S{}", std::clamp(units, 0L, 9L));
}

} // namespace hostlib
