/*
 * Overwrites one file in place, pass by pass, and reports to a view as it goes. The length is
 * measured once through a reading handle; each pass then opens the file again, writes it in chunks
 * from offset 0 to that length, flushes and closes. One pointer holds whichever handle is open, so
 * that the failure path can close it wherever an exception came from. The caller learns of a
 * failure as false.
 */
#include "velloran/overwrite_run.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "velloran/fill_pattern.h"
#include "velloran/run_texts.h"

namespace velloran {

namespace {

// Every step of the failure path runs whatever the one before it did.
template <typename Step>
void IgnoringErrors(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// Always answers false, so that a catch block can return it. The file is null when nothing was
// open or CloseFile had already taken it, and then no close is tried.
bool FailRun(std::string_view description, std::unique_ptr<OpenFile>& file, OverwriteView& view) {
    IgnoringErrors([&] { view.ShowFailure(FailureMessage(description)); });
    if (file) {
        IgnoringErrors([&] { file->Close(); });
        file.reset();
    }
    IgnoringErrors([&] { view.SetBusy(false); });
    IgnoringErrors([&] { view.ShowProgress(0.0); });
    IgnoringErrors([&] { view.SetStatus(std::string(kFailedStatus)); });
    return false;
}

// Closes the file; once Close has been called the handle is gone, even if it reports an error, so
// that the failure path never closes it a second time.
void CloseFile(std::unique_ptr<OpenFile>& file) {
    const std::unique_ptr<OpenFile> closing = std::move(file);
    closing->Close();
}

std::int64_t ReadLength(FileServices& files, const std::string& path,
                        std::unique_ptr<OpenFile>& file) {
    file = files.OpenForReading(path);
    const std::int64_t length = file->Length();
    CloseFile(file);
    return length;
}

}  // namespace

bool OverwriteFile(const std::string& path, std::int32_t passes, std::int32_t pattern,
                   OverwriteContext& context) {
    OverwriteView& view = context.View;
    std::unique_ptr<OpenFile> file;
    try {
        view.SetBusy(true);
        // Checked inside the try, so that a bad argument also clears the busy state set above.
        if (passes < 1) {
            throw std::invalid_argument("The number of passes must be 1 or more.");
        }
        if (!IsFillPattern(pattern)) {
            throw std::invalid_argument("There is no fill pattern with that number.");
        }

        const std::int64_t length = ReadLength(context.Files, path, file);
        // False here as well, but with its own status and no failure message: nothing was
        // overwritten.
        if (length <= 0) {
            view.ShowProgress(1.0);
            view.SetStatus(std::string(kEmptyFileStatus));
            view.SetBusy(false);
            return false;
        }

        // One buffer for the whole run. A pass's last, shorter chunk is filled into its front.
        std::vector<std::uint8_t> chunk(ChunkSize);
        const bool sameInEveryChunk = PatternCatalogue(pattern).SameInEveryChunk;
        if (sameInEveryChunk) {
            FillBuffer(chunk, ChunkSize, pattern, 0, context.Sources);
        }

        const RunByteCount total = static_cast<RunByteCount>(length) * passes;
        RunByteCount written = 0;
        // Counted in 64 bits: with passes at the largest 32-bit value, a 32-bit counter would
        // overflow on its last increment.
        for (std::int64_t pass = 1; pass <= passes; ++pass) {
            file = context.Files.OpenForWriting(path);
            for (std::int64_t offset = 0; offset < length;) {
                const auto n =
                    static_cast<std::int32_t>(std::min<std::int64_t>(ChunkSize, length - offset));
                // For a length of two chunks and 10 bytes, n is ChunkSize twice, then 10. A
                // pattern that is the same in every chunk is refilled only for those 10, and the
                // next pass reuses the buffer as that leaves it.
                if (n < ChunkSize || !sameInEveryChunk) {
                    FillBuffer(chunk, n, pattern, offset, context.Sources);
                }
                file->WriteAt(offset, std::span(chunk.data(), static_cast<std::size_t>(n)));
                offset += n;
                written += static_cast<RunByteCount>(n);

                view.ShowProgress(static_cast<double>(written) / static_cast<double>(total));
                view.SetStatus(ProgressText(pass, passes, WholePercent(written, total)));
                view.PumpEvents();
            }
            // Must come before the next pass: its data could otherwise replace this pass's in the
            // cache before that reached the device.
            file->Flush();
            CloseFile(file);
        }

        view.ShowProgress(1.0);
        view.SetStatus(ClosingText(length, passes, view.PatternLabel(), context.Numbers));
        view.SetBusy(false);
        return true;
    } catch (const std::exception& error) {
        return FailRun(error.what(), file, view);
    } catch (...) {
        return FailRun("An unknown error occurred.", file, view);
    }
}

}  // namespace velloran
