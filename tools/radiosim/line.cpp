#include "tools/radiosim/line.h"

#include <algorithm>

namespace radiosim {

std::optional<std::string> LineShaper::dropReason() {
    if (options_.silent) return "no reply (silent radio)";
    if (requests_ <= options_.dropFirst)
        return "reply dropped (first " + std::to_string(options_.dropFirst) + ")";
    if (options_.dropEvery != 0 && requests_ % options_.dropEvery == 0)
        return "reply dropped (every " + std::to_string(options_.dropEvery) + ")";
    if (options_.dropChance > 0.0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(random_) < options_.dropChance)
        return std::string("reply dropped (by chance)");
    return std::nullopt;
}

Transmission LineShaper::shape(const Reply &reply) {
    ++requests_;
    Transmission out;
    if (const auto reason = dropReason()) {
        out.summary = reply.request + ", " + *reason;
        return out;
    }
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (unsigned i = 0; i < options_.noiseBytes; ++i)
        out.bytes.push_back(static_cast<Byte>(anyByte(random_)));
    out.noiseBytes = out.bytes.size();
    const std::size_t sent = std::min(reply.bytes.size(), options_.cutReply.value_or(SIZE_MAX));
    out.bytes.insert(out.bytes.end(), reply.bytes.begin(),
                     reply.bytes.begin() + static_cast<std::ptrdiff_t>(sent));
    out.pauseBetweenReplyBytes = reply.pauseBetweenBytes;

    out.summary = reply.request + ", ";
    if (out.noiseBytes != 0) out.summary += std::to_string(out.noiseBytes) + " noise bytes then ";
    if (sent < reply.bytes.size())
        out.summary += std::to_string(sent) + " of " + std::to_string(reply.bytes.size()) +
                       " bytes sent (reply cut)";
    else
        out.summary += std::to_string(sent) + " bytes sent";
    return out;
}

Nanos LineTimer::arrival(Nanos readTime) {
    if (!pacedInput_) return readTime;
    inputFree_ = std::max(readTime, inputFree_) + wireTime(1);
    return inputFree_;
}

std::vector<Nanos> LineTimer::schedule(Nanos requestArrival, const Transmission &transmission) {
    std::vector<Nanos> due;
    due.reserve(transmission.bytes.size());
    const Nanos begin = std::max(requestArrival + replyDelay_, outputFree_);
    for (std::size_t i = 0; i < transmission.bytes.size(); ++i) {
        // Pauses fall between reply bytes, not between noise bytes.
        const std::size_t pauses = i > transmission.noiseBytes ? i - transmission.noiseBytes : 0;
        const Nanos wire = paced_ ? wireTime(i + 1) : Nanos{0};
        due.push_back(begin + wire + transmission.pauseBetweenReplyBytes * pauses);
    }
    outputFree_ = due.empty() ? begin : due.back();
    return due;
}

} // namespace radiosim
