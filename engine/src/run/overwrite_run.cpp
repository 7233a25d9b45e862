#include "velloran/run/overwrite_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "velloran/fill/chunk_producer.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/run/read_back.h"
#include "velloran/run/run_texts.h"
#include "velloran/target/file_texts.h"

namespace velloran {

namespace {

// Advances random by count draws, as filling count random bytes would.
void SkipDraws(RandomSource& random, std::uint64_t count) {
    std::vector<std::uint32_t> draws(16384);
    while (count > 0) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, draws.size()));
        random.FillDraws(std::span(draws.data(), step));
        count -= step;
    }
}

// How much is written before the device is asked to start on it. Without it a whole pass stays
// in memory until the pass's flush, and the device idles while it is written; with it the device
// works alongside. Much smaller stretches only add calls.
constexpr std::int64_t kWriteBackStretch = std::int64_t{8} * 1024 * 1024;
static_assert(kWriteBackStretch % ChunkSize == 0, "a stretch ends where a chunk ends");

// Every step of the failure path runs whatever the one before it did.
template <typename Step>
void IgnoringErrors(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

RunResult FailRun(std::string_view description, std::unique_ptr<OpenFile>& file,
                  OverwriteView& view, std::int64_t pass) {
    IgnoringErrors([&] { view.ShowFailure(FailureMessage(description)); });
    if (file) {
        IgnoringErrors([&] { file->Close(); });
        file.reset();
    }
    IgnoringErrors([&] { view.SetBusy(false); });
    IgnoringErrors([&] { view.ShowProgress(0.0); });
    IgnoringErrors([&] { view.SetStatus(std::string(kFailedStatus)); });
    return {RunEnding::Failed, pass};
}

// Closes the file; once Close has been called the handle is gone, even if it reports an error, so
// that the failure path never closes it a second time.
void CloseFile(std::unique_ptr<OpenFile>& file) {
    const std::unique_ptr<OpenFile> closing = std::move(file);
    closing->Close();
}

// Throws FileError unless the path still names the pinned file and the file still has the length
// the run started with. The writes go to the open descriptor whatever the path names; this makes a
// swapped name, or another program writing to the file, end the run instead of leaving the user
// with a "Done." for a file that is not the one named, or that has bytes the run never covered.
void EnsureUnchanged(FileServices& files, const TargetFile& target, OpenFile& file,
                     std::int64_t length) {
    bool sameFile = false;
    try {
        sameFile = files.IdentityAt(target.FinalPath) == target.Identity;
    } catch (const FileError&) {
        sameFile = false;
    }
    if (!sameFile) {
        throw FileError(std::string(kFileReplacedReason));
    }
    if (file.Length() != length) {
        throw FileError(std::string(kFileResizedReason));
    }
}

// How strongly a change says that the old contents may survive: a move seen is surer than a
// shared block, which is surer than data kept in the file system's records, which is surer than
// not knowing.
int Weight(ExtentChange change) {
    switch (change) {
        case ExtentChange::Moved:
            return 5;
        case ExtentChange::Shared:
            return 4;
        case ExtentChange::KeptInMetadata:
            return 3;
        case ExtentChange::CouldNotCheck:
            return 2;
        case ExtentChange::HolesFilled:
            return 1;
        case ExtentChange::Unchanged:
            break;
    }
    return 0;
}

}  // namespace

RunResult OverwriteFile(const TargetFile& target, std::int32_t passes, std::int32_t pattern,
                        OverwriteContext& context) {
    OverwriteView& view = context.View;
    std::unique_ptr<OpenFile> file;
    std::int64_t pass = 0;
    try {
        view.SetBusy(true);
        if (passes < 1) {
            throw std::invalid_argument("The number of passes must be 1 or more.");
        }
        if (!IsFillPattern(pattern)) {
            throw std::invalid_argument("There is no fill pattern with that number.");
        }

        // The length first: an empty file is no failure, even one that may not be written. Only
        // looked at: a file that may be written but not read can still be overwritten.
        file = context.Files.OpenPinned(target.FinalPath, target.Identity, FileAccess::Look);
        const std::int64_t length = file->Length();
        CloseFile(file);
        if (length <= 0) {
            view.ShowProgress(1.0);
            view.SetStatus(std::string(kEmptyFileStatus));
            view.SetBusy(false);
            return {RunEnding::Empty, 0};
        }

        // Random patterns are filled on a second thread while this one writes, started only once
        // the file is open for writing, so that it draws nothing for a run that cannot begin.
        // The others are filled here, into one buffer for the whole run: once for the patterns
        // that are the same in every chunk (a pass's last, shorter chunk is filled into its
        // front), chunk by chunk for the text.
        const PatternInfo& info = PatternCatalogue(pattern);
        std::vector<std::uint8_t> chunk;
        if (!info.Random) {
            chunk.resize(ChunkSize);
        }
        if (info.SameInEveryChunk) {
            FillBuffer(chunk, ChunkSize, pattern, 0, context.Sources);
        }

        file = context.Files.OpenPinned(target.FinalPath, target.Identity, FileAccess::Write);
        // Where the data lies before the first pass; every pass must leave it there.
        const ExtentMap start = file->Extents();
        ExtentChange placement = ExtentChange::Unchanged;
        // The sources as the last pass finds them, so that the check can replay its bytes. The
        // second thread below works on its own copy of the sources, so the last pass's random
        // state is found here, before it starts, by stepping past the draws of the passes before:
        // each random byte takes exactly one draw.
        FillSources lastPassSources;
        if (context.Verify) {
            lastPassSources = context.Sources;
            if (info.Random) {
                SkipDraws(lastPassSources.Random, static_cast<std::uint64_t>(length) *
                                                      static_cast<std::uint64_t>(passes - 1));
            }
        }
        // Declared after file and in the try block: every way out of the run, a failure or a stop
        // included, ends the thread before the file is closed or the failure is shown.
        std::optional<ChunkProducer> producer;
        if (info.Random) {
            producer.emplace(length, passes, pattern, ChunkSize, context.Sources);
        }
        const RunByteCount total =
            static_cast<RunByteCount>(length) * (passes + (context.Verify ? 1 : 0));
        RunByteCount written = 0;
        for (pass = 1; pass <= passes; ++pass) {
            EnsureUnchanged(context.Files, target, *file, length);
            for (std::int64_t offset = 0; offset < length;) {
                const auto n =
                    static_cast<std::int32_t>(std::min<std::int64_t>(ChunkSize, length - offset));
                std::span<const std::uint8_t> bytes;
                if (producer) {
                    bytes = producer->NextChunk();
                } else {
                    if (n < ChunkSize || !info.SameInEveryChunk) {
                        FillBuffer(chunk, n, pattern, offset, context.Sources);
                    }
                    bytes = std::span(chunk.data(), static_cast<std::size_t>(n));
                }
                file->WriteAt(offset, bytes);
                offset += n;
                written += static_cast<RunByteCount>(n);
                if (offset % kWriteBackStretch == 0) {
                    file->StartWriteBack(offset - kWriteBackStretch, kWriteBackStretch);
                }

                view.ShowProgress(static_cast<double>(written) / static_cast<double>(total));
                view.SetStatus(ProgressText(pass, passes, WholePercent(written, total)));
                view.PumpEvents();

                // Only a request that leaves part of a pass unwritten stops the run; the check that
                // reads the file back after the last pass is no part of the overwrite.
                const bool moreToWrite = pass < passes || offset < length;
                if (moreToWrite && context.Stop && context.Stop->IsRequested()) {
                    producer.reset();
                    file->Flush();
                    file->DropCachedPages();
                    CloseFile(file);
                    view.SetStatus(std::string(kStoppedStatus));
                    view.SetBusy(false);
                    return {RunEnding::Stopped, pass};
                }
            }
            file->Flush();
            file->DropCachedPages();
            const ExtentChange change = CompareExtents(start, file->Extents());
            if (Weight(change) > Weight(placement)) {
                placement = change;
            }
        }
        pass = passes;
        EnsureUnchanged(context.Files, target, *file, length);
        if (context.Verify) {
            const auto difference = FindFirstDifference(
                *file, length, pattern, lastPassSources, [&](std::int64_t checked) {
                    const RunByteCount done = written + static_cast<RunByteCount>(checked);
                    view.ShowProgress(static_cast<double>(done) / static_cast<double>(total));
                    view.SetStatus(VerifyingText(WholePercent(done, total)));
                    view.PumpEvents();
                });
            if (difference) {
                throw FileError(VerifyMismatchReason(*difference, context.Numbers));
            }
            // Reading back filled the page cache again on file systems without O_DIRECT.
            file->DropCachedPages();
        }
        CloseFile(file);

        view.ShowProgress(1.0);
        view.SetStatus(ClosingText(length, passes, view.PatternLabel(), context.Numbers) +
                       ClosingNotes(placement, context.Verify));
        view.SetBusy(false);
        return {RunEnding::Completed, pass, placement};
    } catch (const std::exception& error) {
        return FailRun(error.what(), file, view, pass);
    } catch (...) {
        return FailRun("An unknown error occurred.", file, view, pass);
    }
}

}  // namespace velloran
