#include "tools/hostlib/status_check.h"

namespace hostlib {

namespace {

void Note(std::string *why, const std::string &problem) {
    if (!why->empty()) *why += "; ";
    *why += problem;
}

void CheckRange(const char *what, int64_t value, int64_t low, int64_t high, std::string *why) {
    if (value >= low && value <= high) return;
    Note(why, std::string(what) + " " + std::to_string(value) + " is outside " +
                  std::to_string(low) + ".." + std::to_string(high));
}

void CheckChoice(const char *what, int64_t value, int64_t choices, std::string *why) {
    if (choices <= 0) {
        Note(why,
             std::string(what) + " " + std::to_string(value) + ": the record offers no " + what);
        return;
    }
    CheckRange(what, value, 0, choices - 1, why);
}

} // namespace

bool PlausibleFt990Record(const Ft990TransceiverRecord &record, std::string *why) {
    std::string problems;
    CheckRange("frequency", record.Frequency.Value, record.Frequency.Low, record.Frequency.High,
               &problems);
    // The driver's mode count is one fewer than the radio's twelve modes:
    // the last mode (PKT(FM)) is a real setting, so the count itself is
    // allowed too.
    CheckChoice("mode", record.Mode.Value, int64_t{record.Mode.Count} + 1, &problems);
    CheckChoice("filter", record.Filter.Value, record.Filter.Count, &problems);
    CheckChoice("VFO", record.Vfo.Value, record.Vfo.Count, &problems);
    CheckRange("clarifier", record.Clarifier.Value, record.Clarifier.Low, record.Clarifier.High,
               &problems);
    if (why != nullptr) *why = problems;
    return problems.empty();
}

} // namespace hostlib
