// The driver's bytes on a paced line towards the radio: 4800 bit/s, one
// byte after another, each counted from when the driver wrote it (when the
// simulator read it off the pseudo-terminal). A frame takes effect once its
// last byte has crossed the line.
#ifndef RADIOSIM_INPUT_LINE_H
#define RADIOSIM_INPUT_LINE_H

#include "tools/radiosim/frame.h"
#include "tools/radiosim/radio.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <span>

namespace radiosim {

// A byte written while the line is still busy with earlier bytes starts
// after them; one written on an idle line has crossed it a byte's wire time
// after it was written. A frame the radio took late (the machine held the
// simulator up) keeps the line busy until then: the frames behind it take
// effect a frame's wire time apart all the same, as a radio takes them.
class InputLine {
public:
    // Bytes read at readTime join the line behind those still on it.
    void Push(std::span<const Byte> bytes, Nanos readTime);
    // When the next whole frame has crossed the line; nullopt while no
    // whole frame is on it.
    std::optional<Nanos> NextFrameDue() const;
    // Takes that frame; it takes effect at `now`, at or after its due time.
    // Call it only when NextFrameDue() has a time.
    Frame TakeFrame(Nanos now);
    // Bytes on the line, whole frames or not, that the radio has not taken.
    std::size_t Waiting() const { return bytes_.size(); }

private:
    struct WrittenByte {
        Byte byte;
        Nanos readTime;
    };
    std::deque<WrittenByte> bytes_;
    Nanos free_{0}; // the line carries nothing of the waiting bytes before this
};

} // namespace radiosim

#endif
