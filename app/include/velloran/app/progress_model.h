#pragma once

// One model of progress for every run the window shows: the bar and the per cent stand for the
// whole run, from its first byte to its last, and never go back; a time left is shown once the
// run has gone long enough to tell.
//
// The engine tells each run of a file as data (RunProgress). A file whose last pass is the zeros
// is run twice, the chosen passes and then the zeros, each run counting from nought: FileRunShare
// joins the two into one run of all its passes. A job weighs each file by its bytes (JobShare).
// TimeLeft estimates what is left from how long the share done took.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "velloran/run/run_events.h"

namespace velloran::app {

// The clock a run is timed by; tests hand in their own.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The whole run of one file as one run: chosen passes, then the zeros when asked for, then the
// reading back when asked for.
class FileRunShare {
public:
    // The file's choices: its chosen passes, a last pass of zeros, the reading back. The reading
    // back comes after the last pass, the zeros' when there are any.
    FileRunShare(std::int32_t passes, bool finalZeros, bool verify);

    // A run of the file begins: the first is the chosen passes, the second the zeros.
    void BeginRun() { ++runs_; }
    // Whether the run under way is the file's last one (a completed run before it is not its
    // end).
    bool LastRun() const { return !zeros_ || runs_ >= 2; }
    // progress of the run under way as progress of the file's whole run: the pass counted among
    // all the file's passes ("Pass 4 of 4" for the zeros after three), the fraction and per cent
    // of the whole.
    RunProgress Whole(const RunProgress& run) const;
    // The pass of the run under way counted among all the file's passes.
    std::int64_t WholePass(std::int64_t runPass) const;
    std::int32_t Passes() const { return passes_ + (zeros_ ? 1 : 0); }

private:
    std::int32_t passes_;
    bool zeros_;
    bool verify_;
    int runs_ = 0;
};

// A job's share done when its file number of count, with bytesBefore bytes of files before it and
// fileBytes of its own out of totalBytes, is fileShare done. A job of empty files moves by files.
double JobShare(double fileShare, std::uint64_t number, std::uint64_t count,
                std::uint64_t bytesBefore, std::uint64_t fileBytes, std::uint64_t totalBytes);

// The share as whole per cent, halves upward, 0 to 100.
int WholePercentOf(double share);

// How long a run has to go, from how long its share done took.
class TimeLeft {
public:
    // Before this much time has passed, the first chunks (and the caches they fill) say too
    // little about the rest.
    static constexpr std::chrono::seconds kFirstEstimate{3};

    // Starts timing now.
    explicit TimeLeft(SteadyClock clock);

    // The time left when share of the run is done; nothing until kFirstEstimate has passed and
    // some of the run is done, or once it is all done.
    std::optional<std::chrono::seconds> Estimate(double share) const;
    // How long the run has gone so far.
    std::chrono::steady_clock::duration Elapsed() const;

private:
    SteadyClock clock_;
    std::chrono::steady_clock::time_point start_;
};

// "about 5 seconds left", "about 2 minutes left", "about 1 hour 20 minutes left": seconds to
// the next 5 below a minute, minutes to the nearest below two hours, then hours and minutes.
QString TimeLeftText(std::chrono::seconds left);
// The same without " left": "about 2 minutes", how long something should take.
QString DurationText(std::chrono::seconds duration);

}  // namespace velloran::app
