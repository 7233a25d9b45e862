#include "velloran/run/stop_texts.h"

namespace velloran {

std::string PassesOf(std::int64_t complete, std::int32_t passes) {
    return std::to_string(complete) + " of " + std::to_string(passes) +
           (passes == 1 ? " pass" : " passes");
}

namespace {

// "3 of 3 passes are complete", or for a single pass "pass is complete", after "all"/"the".
std::string EveryPassComplete(std::int32_t passes) {
    return passes == 1 ? "pass is complete" : PassesOf(passes, passes) + " are complete";
}

}  // namespace

std::string StopQuestion(std::int64_t passesComplete, std::int32_t passes, bool verifying) {
    if (verifying) {
        return std::string("Stop verifying? ") + (passes == 1 ? "The " : "All ") +
               EveryPassComplete(passes) + "; the file will not be checked.";
    }
    if (passesComplete <= 0) {
        return "Stop overwriting? Part of the file still holds its old contents: the first pass "
               "is not complete.";
    }
    return "Stop overwriting? " + PassesOf(passesComplete, passes) +
           " complete: every byte has been overwritten at least once.";
}

std::string StoppedOutcome(std::int64_t passesComplete, std::int32_t passes) {
    if (passesComplete <= 0) {
        return "Stopped during pass 1 of " + std::to_string(passes) +
               ": part of the file still holds its old contents.";
    }
    if (passesComplete >= passes) {
        return std::string("Stopped while verifying: ") + (passes == 1 ? "the " : "all ") +
               EveryPassComplete(passes) + "; the file was not checked.";
    }
    return "Stopped after " + PassesOf(passesComplete, passes) +
           ": every byte was overwritten at least once.";
}

}  // namespace velloran
