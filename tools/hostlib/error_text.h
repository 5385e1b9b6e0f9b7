// The meanings of the OS/2 return codes a driver reports through
// KOVGetLastError, as every host prints them.
#ifndef KOV_HOSTLIB_ERROR_TEXT_H
#define KOV_HOSTLIB_ERROR_TEXT_H

#include <cstdint>
#include <string>

namespace hostlib {

const char *ErrorMeaning(uint32_t code);  // "open failed: no such device"
std::string DescribeError(uint32_t code); // "error 110 (open failed: no such device)"

} // namespace hostlib

#endif
