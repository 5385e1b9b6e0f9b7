// A state text that a test means to be accepted: the failure names the line
// the radio refused and why.
#ifndef TESTS_RADIOSIM_LOADS_STATE_H
#define TESTS_RADIOSIM_LOADS_STATE_H

#include "tools/radiosim/radio.h"

#include <gtest/gtest.h>

#include <string_view>

namespace radiosim {

inline ::testing::AssertionResult LoadsState(Radio &radio, std::string_view text) {
    if (const auto error = radio.LoadState(text))
        return ::testing::AssertionFailure() << "state text refused: " << error->Text();
    return ::testing::AssertionSuccess();
}

} // namespace radiosim

#endif
