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
    Byte take();
};

class Radio {
public:
    virtual ~Radio() = default;
    // For people: "FT-990".
    virtual std::string_view name() const = 0;
    // For files and the command line: "ft990".
    virtual std::string_view model() const = 0;
    virtual FrameOutcome receive(const Frame &frame) = 0;

    // Applies the statements of a state text over the current state; what
    // the text does not name keeps its value. Throws StateTextError.
    void loadState(std::string_view text);
    // The whole state, in the form loadState reads.
    std::string stateText() const;

    SMeter &smeter() { return smeter_; }
    const SMeter &smeter() const { return smeter_; }

protected:
    // One statement whose first key is not "radio" or "smeter"; false when
    // the radio does not know that key.
    virtual bool loadStatement(const StateLine &line) = 0;
    virtual void writeStatements(std::string &out) const = 0;
    // The radio's own first keys, for error messages: "vfo, memory".
    virtual std::string_view statementKeys() const = 0;

    FrameOutcome smeterRequest();

private:
    SMeter smeter_;
};

enum class RadioModel { Ft990, Ft736r };

struct RadioSettings {
    // FT-990: the length of one pacing step between status reply bytes.
    Nanos paceStep = std::chrono::milliseconds(5);
};

std::unique_ptr<Radio> makeRadio(RadioModel model, const RadioSettings &settings);

// "14.195000 MHz"
std::string formatMegahertz(std::uint32_t hertz);

// The key of a statement field that a statement does not know.
[[noreturn]] void failUnknownField(const StateLine &line, const StateField &field,
                                   std::string_view known);

} // namespace radiosim

#endif
