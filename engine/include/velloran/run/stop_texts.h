#pragma once

// What is said about stopping a run: before, as the question, and after, in the status line. Both
// say how far the run got, because that is what the user is deciding on: whether part of the file
// still holds its old contents, or every byte has been overwritten at least once already.

#include <cstdint>
#include <string>

namespace velloran {

// "13 of 50 passes", "1 of 1 pass".
std::string PassesOf(std::int64_t complete, std::int32_t passes);

// The stop question, for a run with passesComplete of passes written and flushed; verifying is
// true once only the reading back is left. For example "Stop overwriting? Part of the file still
// holds its old contents: the first pass is not complete."
std::string StopQuestion(std::int64_t passesComplete, std::int32_t passes, bool verifying);

// The status after a stop (RunResult::PassesComplete), for example "Stopped after 13 of 50
// passes: every byte was overwritten at least once."
std::string StoppedOutcome(std::int64_t passesComplete, std::int32_t passes);

}  // namespace velloran
