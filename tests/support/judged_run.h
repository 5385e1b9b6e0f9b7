// A test over a simulated radio that the machine's load may hold up: runs
// again, saying so, when it failed while the radio's own trace shows it was
// held up long enough to explain the failure. A busy machine can hold the
// radio up in two runs running, so up to kJudgedRuns runs are made, each
// repeat only on such evidence; the last run's failures are reported as
// they came. Nothing wrong is ever accepted: a run counts only when it
// passes, or when it fails on its own merits.
#ifndef KOV_TESTS_SUPPORT_JUDGED_RUN_H
#define KOV_TESTS_SUPPORT_JUDGED_RUN_H

#include <iostream>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace testsupport {

inline constexpr int kJudgedRuns = 4;

// `attempt` runs the test's body (its EXPECTs and ASSERTs as usual);
// `heldUp` then says why the radio was held up, or "" when it was not.
template <typename Attempt, typename HeldUp>
void RunJudgedByTheRadio(Attempt attempt, HeldUp heldUp) {
    for (int run = 1;; ++run) {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            attempt();
        }
        if (failures.size() == 0) return;
        const std::string why = heldUp();
        if (run < kJudgedRuns && !why.empty()) {
            std::cout << "[ REPEAT   ] " << failures.size()
                      << " failure(s), and the radio was held up by the machine's load: " << why
                      << "; running again (run " << run + 1 << " of at most " << kJudgedRuns << ")"
                      << std::endl;
            continue;
        }
        for (int i = 0; i < failures.size(); ++i) {
            const ::testing::TestPartResult &failure = failures.GetTestPartResult(i);
            ADD_FAILURE_AT(failure.file_name() != nullptr ? failure.file_name() : "?",
                           failure.line_number())
                << failure.message()
                << (why.empty() ? "" : "\n(the radio was held up: " + why + ")");
        }
        return;
    }
}

} // namespace testsupport

#endif
