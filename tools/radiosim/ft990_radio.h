// A simulated Yaesu FT-990 as kov_ft99 sees it over the CAT line.
#ifndef RADIOSIM_FT990_RADIO_H
#define RADIOSIM_FT990_RADIO_H

#include "tools/radiosim/radio.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace radiosim {

// One VFO or memory channel.
struct Ft990Channel {
    std::uint32_t frequency = 0; // Hz
    Byte mode = 0;
    Byte filter = 0;
    std::int32_t clarifier = 0; // Hz, signed
    bool switchA = false;
    bool switchB = false;
    bool operator==(const Ft990Channel &) const = default;
};

struct Ft990State {
    static constexpr std::size_t kChannels = 90;

    Ft990Channel vfoA{14195000, 1, 0, 0, false, false};
    Ft990Channel vfoB{7050000, 0, 0, 0, false, false};
    int currentVfo = 0; // 0 = A, 1 = B; no frame of the driver changes it
    std::array<Ft990Channel, kChannels> memory{};
    Byte pacingSteps = 0; // pause between status reply bytes, in steps

    Ft990Channel &Current() { return currentVfo == 0 ? vfoA : vfoB; }
    bool operator==(const Ft990State &) const = default;
};

class Ft990Radio : public Radio {
public:
    static constexpr std::size_t kBlockSize = 16;
    static constexpr std::size_t kBlocks = 93; // block 0, VFO A, VFO B, 90 channels
    static constexpr std::size_t kStatusReplySize = 5 + kBlocks * kBlockSize;

    explicit Ft990Radio(Nanos paceStep = std::chrono::milliseconds(5)) : paceStep_(paceStep) {}

    std::string_view Name() const override { return "FT-990"; }
    std::string_view Model() const override { return "ft990"; }
    FrameOutcome Receive(const Frame &frame) override;

    Ft990State &State() { return state_; }
    const Ft990State &State() const { return state_; }

protected:
    std::optional<StateTextError> LoadStatement(const StateLine &line) override;
    void WriteStatements(std::string &out) const override;
    std::string_view StatementKeys() const override { return "vfo, memory, current-vfo, pacing"; }

private:
    std::vector<Byte> StatusReply() const;
    // The radio stores its current VFO in the channel.
    FrameOutcome WriteMemory(unsigned channel, const std::string &words);

    Ft990State state_;
    Nanos paceStep_;
};

} // namespace radiosim

#endif
