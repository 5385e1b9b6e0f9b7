// What every simulated radio offers the program around it: frames in,
// replies and trace words out, and its state as text.
#ifndef RADIOSIM_RADIO_H
#define RADIOSIM_RADIO_H

#include "tools/radiosim/frame.h"
#include "tools/radiosim/state_text.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace radiosim {

using Nanos = std::chrono::nanoseconds;

struct Reply {
    std::vector<Byte> bytes;
    // The radio's own pause between consecutive bytes (FT-990 pacing).
    Nanos pauseBetweenBytes{0};
    // The request this answers, for the trace: "status request".
    std::string request;
};

struct FrameOutcome {
    // The frame in words: "set frequency 14.195000 MHz".
    std::string description;
    std::optional<Reply> reply;
    bool closing = false;
};

// The meter reading a radio reports. With a step other than 0 it sweeps
// between 0 and 255, moving by the step after each request and turning back
// at either end; the sign of the step is the direction it moves next.
struct SMeter {
    int reading = 100;
    int step = 0;
    // Returns the reading for this request and moves on.
    Byte Take();
};

class Radio {
public:
    virtual ~Radio() = default;
    // For people: "FT-990".
    virtual std::string_view Name() const = 0;
    // For files and the command line: "ft990".
    virtual std::string_view Model() const = 0;
    virtual FrameOutcome Receive(const Frame &frame) = 0;

    // Applies the statements of a state text over the current state; what
    // the text does not name keeps its value. On an error, the statements
    // before the line it names have been applied.
    [[nodiscard]] std::optional<StateTextError> LoadState(std::string_view text);
    // The whole state, in the form LoadState reads.
    std::string StateText() const;

    SMeter &Meter() { return smeter_; }
    const SMeter &Meter() const { return smeter_; }

protected:
    // One statement whose first key is not "radio" or "smeter"; one whose
    // key the radio does not know is an UnknownStatement.
    virtual std::optional<StateTextError> LoadStatement(const StateLine &line) = 0;
    virtual void WriteStatements(std::string &out) const = 0;
    // The radio's own first keys, for error messages: "vfo, memory".
    virtual std::string_view StatementKeys() const = 0;

    FrameOutcome SMeterRequest();
    StateTextError UnknownStatement(const StateLine &line) const;

private:
    std::optional<StateTextError> LoadLine(const StateLine &line);
    std::optional<StateTextError> LoadSMeter(const StateLine &line);

    SMeter smeter_;
};

enum class RadioModel { Ft990, Ft736r };

struct RadioSettings {
    // FT-990: the length of one pacing step between status reply bytes.
    Nanos paceStep = std::chrono::milliseconds(5);
};

std::unique_ptr<Radio> MakeRadio(RadioModel model, const RadioSettings &settings);

// "14.195000 MHz"
using wire::FormatMegahertz;

} // namespace radiosim

#endif
