// The radios' tuning bands.
#include "tools/kovd/tuning_range.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace kovd {
namespace {

struct RadioBands {
    const char *module;
    std::span<const TuningBand> bands;
};

// The FT-990 receives from 100 kHz to 30 MHz; its top step is 29.99999 MHz.
constexpr TuningBand kFt990Bands[] = {{100'000, 29'999'990}};
// The FT-736R tunes only where a band module is fitted: 144-148 MHz and
// 430-450 MHz always, 50-54 MHz, 220-225 MHz and 1240-1300 MHz with their
// optional modules. kovd cannot ask which are fitted, so it takes all five.
constexpr TuningBand kFt736rBands[] = {{50'000'000, 53'999'990},
                                       {144'000'000, 147'999'990},
                                       {220'000'000, 224'999'990},
                                       {430'000'000, 449'999'990},
                                       {1'240'000'000, 1'299'999'990}};

constexpr RadioBands kTable[] = {{"kov_ft99", kFt990Bands}, {"kov_ft73", kFt736rBands}};

// Hertz as megahertz, without trailing zeros: 100000 -> "0.1".
std::string Megahertz(int64_t hertz) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(hertz / 1'000'000),
                  static_cast<long long>(hertz % 1'000'000));
    std::string out = text;
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

} // namespace

std::vector<TuningBand> TuningBands(const std::string &moduleName, int64_t recordLow,
                                    int64_t recordHigh) {
    std::vector<TuningBand> bands;
    for (const RadioBands &radio : kTable)
        if (moduleName == radio.module) return {radio.bands.begin(), radio.bands.end()};
    if (recordLow <= recordHigh) bands.push_back({recordLow, recordHigh});
    return bands;
}

bool InBands(const std::vector<TuningBand> &bands, int64_t hertz) {
    return std::any_of(bands.begin(), bands.end(), [hertz](const TuningBand &band) {
        return hertz >= band.low && hertz <= band.high;
    });
}

std::string DescribeBands(const std::vector<TuningBand> &bands) {
    if (bands.empty()) return "no frequency at all";
    std::string text;
    for (const TuningBand &band : bands)
        text += (text.empty() ? "" : ", ") + Megahertz(band.low) + " to " + Megahertz(band.high);
    return text + " MHz";
}

} // namespace kovd
