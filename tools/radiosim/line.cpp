/*
 * Turns the radio's replies into the bytes that go on the wire and the moments at which they are
 * due. LineShaper numbers each request, then drops, cuts, delays or surrounds its reply with
 * random bytes; LineTimer takes the resulting Transmission and spreads its bytes over time. Both
 * carry state from one reply to the next, so replies must pass through in request order, once
 * each. Drops by chance and random bytes draw on one generator, so a run repeats only with the
 * same seed and the same order of calls.
 */
#include "tools/radiosim/line.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace radiosim {

// Expects requests_ to count the current request already. The first matching rule wins, and the
// generator is touched only by the last one.
std::optional<std::string> LineShaper::DropReason() {
    if (options_.silent) return "no reply (silent radio)";
    if (options_.lostReplies.count(requests_) != 0)
        return fmt::format("reply dropped (reply {})", requests_);
    if (requests_ <= options_.dropFirst)
        return fmt::format("reply dropped (first {})", options_.dropFirst);
    // The test for 0 also keeps the modulo from dividing by zero.
    if (options_.dropEvery != 0 && requests_ % options_.dropEvery == 0)
        return fmt::format("reply dropped (every {})", options_.dropEvery);
    // The draw lies in [0, 1), so a chance of 1.0 loses every reply that gets this far.
    if (options_.dropChance > 0.0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(random_) < options_.dropChance)
        return std::string("reply dropped (by chance)");
    return std::nullopt;
}

std::vector<Byte> LineShaper::RandomBytes(unsigned count) {
    // Drawn as int because the standard distribution is not defined for byte-sized types.
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::vector<Byte> bytes;
    for (unsigned i = 0; i < count; ++i)
        bytes.push_back(static_cast<Byte>(anyByte(random_)));
    return bytes;
}

namespace {

template <typename Map>
std::optional<typename Map::mapped_type> AimedAt(const Map &faults, unsigned reply) {
    const auto found = faults.find(reply);
    if (found == faults.end()) return std::nullopt;
    return found->second;
}

std::string StrayText(std::size_t count) {
    return fmt::format("{} stray {}", count, count == 1 ? "byte" : "bytes");
}

} // namespace

Transmission LineShaper::Shape(const Reply &reply) {
    ++requests_;
    Transmission out;
    // Looked up before the drop decision, since a burst goes out even when its reply is lost.
    const unsigned stray = AimedAt(options_.noiseBursts, requests_).value_or(0);
    if (const auto reason = DropReason()) {
        out.summary = fmt::format("{}, {}", reply.request, *reason);
        out.bytes = RandomBytes(stray);
        out.noiseBytes = out.bytes.size();
        if (stray != 0)
            fmt::format_to(std::back_inserter(out.summary), ", then {}", StrayText(stray));
        return out;
    }
    out.bytes = RandomBytes(options_.noiseBytes);
    out.noiseBytes = out.bytes.size();
    // SIZE_MAX means no limit, and the tightest limit wins: 1493 bytes with a cut of 100 and a
    // short reply of 40 send 40.
    std::size_t sent = std::min(reply.bytes.size(), options_.cutReply.value_or(SIZE_MAX));
    sent = std::min(sent, AimedAt(options_.shortReplies, requests_).value_or(SIZE_MAX));
    out.bytes.insert(out.bytes.end(), reply.bytes.begin(),
                     reply.bytes.begin() + static_cast<std::ptrdiff_t>(sent));
    const std::vector<Byte> strayBytes = RandomBytes(stray);
    out.bytes.insert(out.bytes.end(), strayBytes.begin(), strayBytes.end());
    out.strayBytes = strayBytes.size();
    out.pauseBetweenReplyBytes = reply.pauseBetweenBytes;
    out.extraDelay = AimedAt(options_.lateReplies, requests_).value_or(Nanos{0});

    auto summary = std::back_inserter(out.summary);
    fmt::format_to(summary, "{}, ", reply.request);
    if (out.noiseBytes != 0) fmt::format_to(summary, "{} noise bytes then ", out.noiseBytes);
    if (sent < reply.bytes.size())
        fmt::format_to(summary, "{} of {} bytes sent (reply cut)", sent, reply.bytes.size());
    else
        fmt::format_to(summary, "{} bytes sent", sent);
    if (out.extraDelay != Nanos{0})
        fmt::format_to(
            summary, " {} ms late",
            std::chrono::duration_cast<std::chrono::milliseconds>(out.extraDelay).count());
    if (stray != 0) fmt::format_to(summary, ", then {}", StrayText(stray));
    return out;
}

Transmission LineShaper::AtFirstFrame() {
    // Shape counts up before its lookups, so key 0 is left for this call, which leaves requests_
    // alone.
    Transmission out;
    const unsigned stray = AimedAt(options_.noiseBursts, 0u).value_or(0);
    out.bytes = RandomBytes(stray);
    out.noiseBytes = out.bytes.size();
    out.summary = fmt::format("{} unasked", StrayText(stray));
    return out;
}

std::vector<Nanos> LineTimer::Schedule(Nanos requestTaken, const Transmission &transmission) {
    std::vector<Nanos> due;
    due.reserve(transmission.bytes.size());
    const Nanos begin = std::max(requestTaken + replyDelay_ + transmission.extraDelay, outputFree_);
    // Pauses fall between reply bytes, not among the noise or stray bytes.
    const std::size_t firstReply = transmission.noiseBytes;
    const std::size_t lastReply = transmission.bytes.size() - transmission.strayBytes;
    for (std::size_t i = 0; i < transmission.bytes.size(); ++i) {
        // With 2 noise, 3 reply and 1 stray byte, the six bytes wait 0, 0, 0, 1, 2 and 2 pauses.
        // The guard keeps the unsigned subtraction from wrapping when no reply bytes are sent.
        const std::size_t pauses =
            lastReply > firstReply && i > firstReply ? std::min(i, lastReply - 1) - firstReply : 0;
        // Computed from the start for each byte, so rounding does not add up.
        const Nanos wire = paced_ ? WireTime(i + 1) : Nanos{0};
        due.push_back(begin + wire + transmission.pauseBetweenReplyBytes * pauses);
    }
    outputFree_ = due.empty() ? begin : due.back();
    return due;
}

} // namespace radiosim
