/*
 * Turns the progress of single runs into figures for a whole job and words for the time left.
 * FileRunShare joins a file's pattern run and its run of zeros into one share, JobShare sets that
 * share among the job's files, and WholePercentOf rounds it. TimeLeft extrapolates from the
 * elapsed time and a share, and TimeLeftText words the result.
 */
#include "velloran/app/progress_model.h"

#include <algorithm>
#include <cmath>

#include "engine_text.h"

namespace velloran::app {

FileRunShare::FileRunShare(std::int32_t passes, bool finalZeros, bool verify)
    : passes_(passes), zeros_(finalZeros), verify_(verify) {}

// With 3 passes, pass 1 of the second run is pass 4 of the whole.
std::int64_t FileRunShare::WholePass(std::int64_t runPass) const {
    return runs_ >= 2 ? passes_ + runPass : runPass;
}

RunProgress FileRunShare::Whole(const RunProgress& run) const {
    if (!zeros_) {
        return run;
    }
    // Each pass, and the reading back, weighs the same; the reading back belongs to the zeros'
    // run, the last one.
    const double first = passes_;
    // With 3 passes and verification the runs weigh 3 and 2, so the second run at one half gives
    // (3 + 0.5 * 2) / 5 = 0.8.
    const double second = 1.0 + (verify_ ? 1.0 : 0.0);
    RunProgress whole = run;
    whole.Passes = Passes();
    whole.Pass = WholePass(run.Pass);
    if (runs_ >= 2) {
        whole.PassesWritten = passes_ + run.PassesWritten;
        whole.Fraction = (first + run.Fraction * second) / (first + second);
    } else {
        whole.Fraction = run.Fraction * first / (first + second);
    }
    whole.Percent = WholePercentOf(whole.Fraction);
    return whole;
}

double JobShare(double fileShare, std::uint64_t number, std::uint64_t count,
                std::uint64_t bytesBefore, std::uint64_t fileBytes, std::uint64_t totalBytes) {
    // Without bytes to weigh by, files count alike: file 2 of 4 at one half gives (1 + 0.5) / 4 =
    // 0.375.
    if (totalBytes == 0) {
        const double files = static_cast<double>(std::max<std::uint64_t>(count, 1));
        return (static_cast<double>(number > 0 ? number - 1 : 0) + fileShare) / files;
    }
    return (static_cast<double>(bytesBefore) + fileShare * static_cast<double>(fileBytes)) /
           static_cast<double>(totalBytes);
}

int WholePercentOf(double share) {
    // Written as a negation so that NaN gives 0 too.
    if (!(share > 0.0)) {
        return 0;
    }
    return static_cast<int>(std::min(100.0, std::floor(share * 100.0 + 0.5)));
}

TimeLeft::TimeLeft(SteadyClock clock) : clock_(std::move(clock)), start_(clock_()) {}

std::chrono::steady_clock::duration TimeLeft::Elapsed() const {
    return clock_() - start_;
}

std::optional<std::chrono::seconds> TimeLeft::Estimate(double share) const {
    const std::chrono::duration<double> elapsed = Elapsed();
    if (elapsed < kFirstEstimate || !(share > 0.0) || share >= 1.0) {
        return std::nullopt;
    }
    // Assumes a steady pace: 30 seconds for a share of 0.25 leave 30 * 0.75 / 0.25 = 90.
    const double left = elapsed.count() * (1.0 - share) / share;
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(left)));
}

QString TimeLeftText(std::chrono::seconds left) {
    using std::chrono::seconds;
    const std::int64_t total = std::max<std::int64_t>(left.count(), 1);
    // Seconds round up to fives, 12 to 15, but stop at 55 so that "60 seconds" is never shown.
    if (total < 60) {
        // Counting down by single seconds would change the text with nearly every chunk.
        const std::int64_t shown = std::min<std::int64_t>((total + 4) / 5 * 5, 55);
        return QArgs(QTrN("about %1 second left", "about %1 seconds left",
                          static_cast<std::uint64_t>(shown)),
                     {QString::number(shown)});
    }
    const std::int64_t minutes = (total + 30) / 60;
    // Minutes, rounded to the nearest, serve up to 119; 7500 seconds are 125 minutes and become 2
    // hours 5 minutes.
    if (minutes < 120) {
        return QArgs(QTrN("about %1 minute left", "about %1 minutes left",
                          static_cast<std::uint64_t>(minutes)),
                     {QString::number(minutes)});
    }
    const std::int64_t hours = minutes / 60;
    const std::int64_t rest = minutes % 60;
    QString duration = QArgs(QTrN("%1 hour", "%1 hours", static_cast<std::uint64_t>(hours)),
                             {QString::number(hours)});
    if (rest > 0) {
        // TRANSLATORS: a time left as hours, then minutes: "2 hours 5 minutes".
        duration = QArgs(
            QTrC("hours and minutes", "%1 %2"),
            {duration, QArgs(QTrN("%1 minute", "%1 minutes", static_cast<std::uint64_t>(rest)),
                             {QString::number(rest)})});
    }
    // TRANSLATORS: %1 is a time such as "2 hours 5 minutes".
    return QArgs(QTr("about %1 left"), {duration});
}

}  // namespace velloran::app
