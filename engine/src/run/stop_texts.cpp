/*
 * Words what a stop means for the file: the question put before it and the outcome told after it.
 * Both choose their sentence by how many passes are complete, because only a complete first pass
 * means that every byte was overwritten. The plural form follows the total number of passes, not
 * the completed ones.
 */
#include "velloran/run/stop_texts.h"

#include "velloran/text/translation.h"

namespace velloran {

namespace {

// A negative number would wrap to a huge count here, so passes must be zero or more.
std::uint64_t Count(std::int32_t passes) {
    return static_cast<std::uint64_t>(passes);
}

}  // namespace

std::string PassesOf(std::int64_t complete, std::int32_t passes) {
    // The total picks the form: 1 of 3 gives "1 of 3 passes", and 1 of 1 gives "1 of 1 pass".
    return Args(TrN("%1 of %2 pass", "%1 of %2 passes", Count(passes)),
                {std::to_string(complete), std::to_string(passes)});
}

std::string StopQuestion(std::int64_t passesComplete, std::int32_t passes, bool verifying) {
    const std::string complete = std::to_string(passesComplete);
    const std::string all = std::to_string(passes);
    // This branch comes first and never reads passesComplete: its sentences take all passes as
    // complete.
    if (verifying) {
        // One pass has a sentence of its own; the count's forms are those of two or more.
        if (passes == 1) {
            return Tr("Stop verifying? The pass is complete; the file will not be checked.");
        }
        return Args(TrN("Stop verifying? All %1 of %1 passes are complete; the file will not be "
                        "checked.",
                        "Stop verifying? All %1 of %1 passes are complete; the file will not be "
                        "checked.",
                        Count(passes)),
                    {all});
    }
    if (passesComplete <= 0) {
        return Tr(
            "Stop overwriting? Part of the file still holds its old contents: the first pass "
            "is not complete.");
    }
    return Args(TrN("Stop overwriting? %1 of %2 pass complete: every byte has been overwritten at "
                    "least once.",
                    "Stop overwriting? %1 of %2 passes complete: every byte has been overwritten "
                    "at least once.",
                    Count(passes)),
                {complete, all});
}

std::string StoppedOutcome(std::int64_t passesComplete, std::int32_t passes) {
    const std::string all = std::to_string(passes);
    if (passesComplete <= 0) {
        return Args(Tr("Stopped during pass 1 of %1: part of the file still holds its old "
                       "contents."),
                    {all});
    }
    // With every pass complete, only the check was left to stop: 3 of 3 ends here, while 2 of 3
    // falls through to the last sentence.
    if (passesComplete >= passes) {
        if (passes == 1) {
            return Tr("Stopped while verifying: the pass is complete; the file was not checked.");
        }
        return Args(TrN("Stopped while verifying: all %1 of %1 passes are complete; the file was "
                        "not checked.",
                        "Stopped while verifying: all %1 of %1 passes are complete; the file was "
                        "not checked.",
                        Count(passes)),
                    {all});
    }
    return Args(TrN("Stopped after %1 of %2 pass: every byte was overwritten at least once.",
                    "Stopped after %1 of %2 passes: every byte was overwritten at least once.",
                    Count(passes)),
                {std::to_string(passesComplete), all});
}

}  // namespace velloran
