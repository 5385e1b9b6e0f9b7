// Time-stamped log lines on standard error, from any thread.
#ifndef KOVD_LOG_H
#define KOVD_LOG_H

#include <string>

namespace kovd {

// "2026-12-16T18:40:02.123Z kovd: <text>"
void Log(const std::string &text);

} // namespace kovd

#endif
