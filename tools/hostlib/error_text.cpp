/*
 * Turns a driver's error number into text, with the number kept beside the meaning so that an
 * unlisted code can still be identified: 2 gives "error 2 (unknown error)".
 */
#include "tools/hostlib/error_text.h"

#include <fmt/format.h>

namespace hostlib {

// Returns string literals, so callers may keep the pointer and must not free it.
const char *ErrorMeaning(uint32_t code) {
    switch (code) {
    case 0:
        return "no error";
    case 5:
        return "access denied";
    case 6:
        return "invalid handle";
    case 29:
        return "write fault";
    case 30:
        return "read fault";
    case 31:
        return "general failure";
    case 32:
        return "sharing violation: device busy";
    case 87:
        return "invalid parameter";
    case 110:
        return "open failed: no such device";
    case 117:
        return "invalid category: not a serial device";
    default:
        return "unknown error";
    }
}

std::string DescribeError(uint32_t code) {
    return fmt::format("error {} ({})", code, ErrorMeaning(code));
}

} // namespace hostlib
