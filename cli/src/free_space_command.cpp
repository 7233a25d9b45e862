#include "velloran/cli/free_space_command.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>

#include "velloran/cli/terminal_view.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/run/input_checks.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/space/free_space_wipe.h"

namespace velloran::cli {

namespace {

constexpr int kCompleted = 0;
constexpr int kFailed = 1;
constexpr int kRefused = 2;
constexpr int kSignalBase = 128;

// One pass unless asked: the free blocks hold leftovers, not a file that is known to be there,
// and each pass keeps the disk full for a moment.
constexpr const char* kDefaultPasses = "1";

class WipeTerminalView final : public FreeSpaceView {
public:
    explicit WipeTerminalView(TerminalView& terminal) : terminal_(terminal) {}
    void ShowProgress(double) override {}
    void SetStatus(const std::string& text) override { terminal_.SetStatus(text); }
    void PumpEvents() override {}

private:
    TerminalView& terminal_;
};

int Refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kRefused;
}

}  // namespace

int RunFreeSpaceCommand(const CliOptions& options, const StopRequest& stop,
                        const volatile std::sig_atomic_t& stopSignal) {
    if (!options.Files.empty()) {
        return Refuse("Not wiped: give either --free-space FOLDER or a FILE, not both.");
    }
    const NumberFormat format = NumberFormat::User();
    const std::int32_t passes =
        GetPassCount(options.PassesGiven ? options.Passes : kDefaultPasses, format);
    if (passes < 1) {
        return Refuse(
            "Not wiped: the number of passes must be a whole number from 1 to "
            "2,147,483,647.");
    }
    const std::int32_t pattern = ParsePatternNumber(options.Pattern);
    if (pattern < 0) {
        return Refuse("Not wiped: the pattern must be a number from 0 to 6.");
    }
    FillSources sources;
    std::string description(PatternCatalogue(pattern).Description);
    if (pattern == PatternCustomByte) {
        std::uint8_t value = 0;
        if (!ParseHexByte(options.Custom, value)) {
            return Refuse("Not wiped: --custom must be a byte in hex, such as AA or 0x55.");
        }
        sources.CustomBytes = {value};
        description = DescribeCustomByte(value);
    } else if (pattern == PatternCustomText) {
        if (options.Custom.empty()) {
            return Refuse("Not wiped: --custom must give the text to repeat.");
        }
        sources.CustomBytes.assign(options.Custom.begin(), options.Custom.end());
        description = DescribeCustomText(options.Custom);
    }
    sources.AlphabetBytes = BuildAlphabetBytes();
    sources.Random.SeedFromSystem();

    auto opened = OpenFreeSpaceTarget(options.FreeSpace.value_or(""));
    if (const auto* refusal = std::get_if<FreeSpacePathRefusal>(&opened)) {
        return Refuse(refusal->Message);
    }
    FreeSpaceTarget& target = std::get<FreeSpaceTarget>(opened);

    TerminalView terminal(stderr, ::isatty(STDERR_FILENO) == 1);
    terminal.PrintLine(FreeSpaceHeadline(target.Facts(), format));
    for (const std::string& note : FreeSpaceNotes(target.Facts(), options.Trim, format)) {
        terminal.PrintLine("note: " + note);
    }
    terminal.PrintLine("note: " + std::string(kDiskFullWarning));

    WipeTerminalView view(terminal);
    const FreeSpaceResult result =
        WipeFreeSpace(target, {passes, pattern, options.Trim}, sources, view, &stop);
    switch (result.Ending) {
        case WipeEnding::Completed:
            terminal.PrintLine(WipeClosingText(result, passes, description, format));
            for (const std::string& note : WipeClosingNotes(result, target.Facts(), format)) {
                terminal.PrintLine("note: " + note);
            }
            return kCompleted;
        case WipeEnding::Stopped:
            terminal.PrintLine(WipeStoppedText(result.Pass, passes));
            return kSignalBase + stopSignal;
        case WipeEnding::Failed:
            terminal.PrintLine(WipeFailedText(result.Failure));
            return kFailed;
    }
    return kFailed;
}

}  // namespace velloran::cli
