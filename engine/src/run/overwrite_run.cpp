#include "velloran/run/overwrite_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "old_contents.h"
#include "velloran/fill/chunk_producer.h"
#include "velloran/fill/fill_buffer.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/run/read_back.h"
#include "velloran/run/run_texts.h"
#include "velloran/target/file_texts.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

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

}  // namespace

// Outside an anonymous namespace, as SteppedOverwrite (a class named outside this file) holds one.
namespace overwrite_detail {

// One run of OverwriteFile, step by step. Each step throws on failure; Execute turns that into the
// failure path.
class Run {
public:
    Run(const OverwriteRequest& request, RunContext& context)
        : request_(request),
          context_(context),
          view_(context.View),
          sources_{BuildAlphabetBytes(), request.CustomBytes, context.Random},
          info_(PatternCatalogue(request.Pattern)) {}

    RunResult Execute() noexcept {
        Guarded([&] {
            if (!Open()) {
                return false;
            }
            if (!WritePasses()) {
                EndStopped(StopPoint::Writing);
                return false;
            }
            Finish();
            return true;
        });
        return std::move(result_);
    }

    // The steps of a run taken a pass at a time (SteppedOverwrite); each answers whether the run
    // goes on, and once it has ended, result_ holds its end.
    bool BeginStepped() noexcept {
        return Guarded([&] {
            stepped_ = true;
            return Open();
        });
    }

    bool WriteNextPass() noexcept {
        return Guarded([&] {
            ++result_.Pass;
            std::optional<ChunkProducer> none;
            return WritePass(none);
        });
    }

    bool PassHeld() noexcept {
        return Guarded([&] {
            PassFlushed();
            return true;
        });
    }

    // Another's flush that was to hold the pass under way failed: so does the run.
    void PassLost(const FileError& error) noexcept {
        Guarded([&]() -> bool { throw error; });
    }

    // Ends the run on a stop between its passes, with the passes held so far complete.
    void StopBetweenPasses() noexcept {
        Guarded([&] {
            // The caller flushed every pass written before it stopped: each is complete.
            result_.PassesComplete = held_;
            CloseFile();
            EndStopped(held_ == 0 ? StopPoint::BeforeWriting : StopPoint::Writing);
            return false;
        });
    }

    bool FinishStepped() noexcept {
        return Guarded([&] {
            Finish();
            return true;
        });
    }

    OpenFile& File() { return *file_; }
    const RunResult& Result() const { return result_; }
    bool Ended() const { return ended_; }

    // The random source as the run left it.
    const RandomSource& Random() const { return sources_.Random; }

private:
    // Runs step, turning what it throws into the failure path. Answers what step answers, or
    // false once it failed.
    template <typename Step>
    bool Guarded(Step step) noexcept {
        try {
            return step();
        } catch (const CheckNotMade& failure) {
            EndFailed(failure.Error, FailedStep::Check, false);
        } catch (const FileError& error) {
            // Another program can be behind a refusal or a busy file, and behind a change of
            // length; not behind a full disk, a read-only one or a byte that reads back otherwise.
            const bool otherProgram = AnotherProgramMayBeTheCause(error.Errno()) ||
                                      error.Why() == FileError::Kind::FileResized;
            EndFailed(error, FailedStep::Overwrite, otherProgram);
        } catch (const std::exception& error) {
            EndFailed(FileError(std::string(error.what())), FailedStep::Overwrite, false);
        } catch (...) {
            EndFailed(FileError(Tr("An unknown error occurred.")), FailedStep::Overwrite, false);
        }
        return false;
    }

    // Opens the file for writing, once its length and storage are known and no stop was asked
    // for. Returns false when the run has ended (an empty file, a stop).
    bool Open() {
        view_.SetBusy(true);
        if (!ReadLengthAndStorage()) {
            EndEmpty();
            return false;
        }
        // A stop asked for during the checks, before anything is written, is honoured here.
        if (StopRequested()) {
            EndStopped(StopPoint::BeforeWriting);
            return false;
        }
        if (stepped_) {
            // Other files' runs begin before this one ends: this run takes the lent source's
            // next draws at once and moves it past them, so that the next file draws what it
            // would draw after this one in a run of its own.
            sources_.Random = context_.Random;
            if (info_.Random) {
                context_.Random.SkipDraws(static_cast<std::uint64_t>(length_) *
                                          static_cast<std::uint64_t>(request_.Passes));
            }
        }
        PrepareChunk();
        file_ = OpenTarget(context_.Files, request_.File, FileAccess::Write);
        // Where the data lies before the first pass; every pass must leave it there.
        start_ = file_->Extents();
        KeepLastPassSources();
        return true;
    }

    // After the last pass: the file is still the one named and of its length, and read back
    // when asked.
    void Finish() {
        result_.Pass = request_.Passes;
        EnsureUnchanged();
        result_.PassesComplete = request_.Passes;
        if (request_.Verify && !VerifyLastPass()) {
            CloseFile();
            EndStopped(StopPoint::Verifying);
            return;
        }
        CloseFile();
        EndCompleted();
    }

    // Opens the file for reading and judges its storage: opening it for writing would copy it up
    // on an overlay first. A file that may be written but not read is overwritten all the same:
    // its length needs no access at all, and its storage is judged through an open for writing,
    // which the passes need anyway. An empty file is no failure, even one that may not be
    // written. Returns false for an empty file.
    bool ReadLengthAndStorage() {
        try {
            file_ = OpenTarget(context_.Files, request_.File, FileAccess::Read);
        } catch (const FileError& error) {
            // Only a refusal to read; anything else is the run's failure.
            if (error.Errno() != EACCES) {
                throw;
            }
            file_ = OpenTarget(context_.Files, request_.File, FileAccess::Look);
            length_ = file_->Length();
            CloseFile();
            if (length_ <= 0) {
                return false;
            }
            file_ = OpenTarget(context_.Files, request_.File, FileAccess::Write);
        }
        length_ = file_->Length();
        result_.Length = length_;
        if (length_ > 0) {
            const StorageFacts facts = file_->Storage();
            result_.Storage = ClassifyStorage(facts);
            memoryStorage_ = KeepsNoExtentMap(facts.FileSystem);
            keepsNoMap_ = result_.Storage->Answer == StorageAnswer::InPlace && memoryStorage_;
        }
        CloseFile();
        return length_ > 0;
    }

    // The patterns that are not random are filled here, into one buffer for the whole run: once
    // for the patterns that are the same in every chunk (a pass's last, shorter chunk is filled
    // into its front), chunk by chunk for the text. The random ones are filled on a second thread
    // (WritePasses).
    void PrepareChunk() {
        if (!info_.Random || stepped_) {
            chunk_.resize(ChunkSize);
        }
        if (info_.SameInEveryChunk) {
            FillBuffer(chunk_, ChunkSize, request_.Pattern, 0, sources_);
        }
    }

    // The sources as the last pass finds them, so that the check can replay its bytes. The
    // second thread of WritePasses works on its own copy of the sources, so the last pass's random
    // state is found here, before it starts, by stepping past the draws of the passes before:
    // each random byte takes exactly one draw.
    void KeepLastPassSources() {
        if (request_.Verify) {
            lastPassSources_ = sources_;
            if (info_.Random) {
                lastPassSources_.Random.SkipDraws(static_cast<std::uint64_t>(length_) *
                                                  static_cast<std::uint64_t>(request_.Passes - 1));
            }
        }
    }

    // Writes every pass; returns false when a stop request ended the run, with what was written
    // flushed and the file closed.
    bool WritePasses() {
        // Started only once the file is open for writing, so that it draws nothing for a run
        // that cannot begin. A local: every way out of this step, a failure or a stop included,
        // ends the thread before the file is closed or the failure is shown.
        std::optional<ChunkProducer> producer;
        if (info_.Random) {
            producer.emplace(length_, request_.Passes, request_.Pattern, ChunkSize, sources_);
        }
        for (result_.Pass = 1; result_.Pass <= request_.Passes; ++result_.Pass) {
            if (!WritePass(producer)) {
                return false;
            }
            file_->Flush();
            PassFlushed();
        }
        return true;
    }

    // Writes the pass result_.Pass, unflushed. In a run of its own (a producer for the random
    // patterns, or none needed) a stop request met part way flushes what was written, closes the
    // file and answers false; taken a pass at a time, the random bytes are made here and the
    // stops are the caller's, between passes.
    bool WritePass(std::optional<ChunkProducer>& producer) {
        EnsureUnchanged();
        for (std::int64_t offset = 0; offset < length_;) {
            const auto n =
                static_cast<std::int32_t>(std::min<std::int64_t>(ChunkSize, length_ - offset));
            WriteChunk(offset, n, producer);
            offset += n;
            ShowWriting(offset >= length_);
            // Only a request that leaves part of a pass unwritten stops the run; the check
            // that reads the file back after the last pass is no part of the overwrite.
            const bool moreToWrite = result_.Pass < request_.Passes || offset < length_;
            if (!stepped_ && moreToWrite && StopRequested()) {
                result_.PassesComplete = result_.Pass - (offset < length_ ? 1 : 0);
                producer.reset();
                file_->Flush();
                file_->DropCachedPages();
                CloseFile();
                return false;
            }
        }
        return true;
    }

    // The pass written is on the device: its pages leave the cache and its placement is checked.
    void PassFlushed() {
        file_->DropCachedPages();
        NotePlacement(CompareExtents(start_, file_->Extents()));
        held_ = result_.Pass;
    }

    void WriteChunk(std::int64_t offset, std::int32_t n, std::optional<ChunkProducer>& producer) {
        std::span<const std::uint8_t> bytes;
        if (producer) {
            bytes = producer->NextChunk();
        } else {
            if (n < ChunkSize || !info_.SameInEveryChunk || info_.Random) {
                FillBuffer(chunk_, n, request_.Pattern, offset, sources_);
            }
            bytes = std::span(chunk_.data(), static_cast<std::size_t>(n));
        }
        file_->WriteAt(offset, bytes);
        written_ += static_cast<RunByteCount>(n);
        const std::int64_t end = offset + n;
        if (end % kWriteBackStretch == 0) {
            file_->StartWriteBack(end - kWriteBackStretch, kWriteBackStretch);
        }
    }

    // The bytes to handle over the whole run: every pass, and the reading back.
    RunByteCount Total() const {
        return static_cast<RunByteCount>(length_) * (request_.Passes + (request_.Verify ? 1 : 0));
    }

    // passWritten: the pass under way has had its last chunk written.
    void ShowWriting(bool passWritten) {
        ShowProgress(RunPhase::Writing, written_, result_.Pass - (passWritten ? 0 : 1));
    }

    void ShowProgress(RunPhase phase, RunByteCount done, std::int64_t passesWritten) {
        phase_ = phase;
        RunProgress progress;
        progress.Phase = phase;
        progress.Pass = result_.Pass;
        progress.Passes = request_.Passes;
        progress.PassesWritten = passesWritten;
        progress.Fraction = static_cast<double>(done) / static_cast<double>(Total());
        progress.Percent = WholePercent(done, Total());
        view_.ShowProgress(progress);
        view_.PumpEvents();
    }

    // Keeps the most telling change of where the data lies.
    void NotePlacement(ExtentChange change) {
        result_.PassPlacements.push_back(change);
        if (SurvivalWeight(change) > SurvivalWeight(result_.Placement)) {
            result_.Placement = change;
        }
    }

    // Throws FileError unless the path still names the pinned file and the file still has the
    // length the run started with. The writes go to the open descriptor whatever the path names;
    // this makes a swapped name, or another program writing to the file, end the run instead of
    // leaving the user with a "Done." for a file that is not the one named, or that has bytes the
    // run never covered. A path that leads nowhere now was moved away; a look-up that fails
    // otherwise (no permission, an I/O error) is reported as itself.
    void EnsureUnchanged() {
        bool sameFile = false;
        try {
            sameFile =
                IdentityOfTargetName(context_.Files, request_.File) == request_.File.Identity;
        } catch (const FileError& error) {
            if (error.Errno() != ENOENT && error.Errno() != ENOTDIR) {
                throw;
            }
        }
        if (!sameFile) {
            throw FileError(FileError::Kind::FileReplaced);
        }
        if (file_->Length() != length_) {
            throw FileError(FileError::Kind::FileResized);
        }
    }

    bool StopRequested() const { return context_.Stop != nullptr && context_.Stop->IsRequested(); }

    // Thrown out of the reading back when a stop is asked for.
    struct StopReading {};
    // Thrown when the file could not be read back: the failure is the check's, not the overwrite's.
    struct CheckNotMade {
        FileError Error;
    };

    // Reads the file back from the device and compares it with what the last pass wrote. Returns
    // false when a stop request ended the reading; a long check is stopped like a long pass.
    bool VerifyLastPass() {
        std::optional<std::int64_t> difference;
        result_.ReadBack = ReadBackResult::CouldNotRun;
        phase_ = RunPhase::Verifying;
        try {
            difference = FindFirstDifference(
                *file_, length_, request_.Pattern, lastPassSources_, [&](std::int64_t checked) {
                    ShowProgress(RunPhase::Verifying, written_ + static_cast<RunByteCount>(checked),
                                 request_.Passes);
                    if (StopRequested()) {
                        throw StopReading{};
                    }
                });
        } catch (const StopReading&) {
            result_.ReadBack = ReadBackResult::Stopped;
            file_->DropCachedPages();
            return false;
        } catch (const FileError& error) {
            // The passes are all written; only the check could not be made (no /proc to reopen
            // the file through, a file that may not be read, a read error).
            throw CheckNotMade{error};
        } catch (const std::exception& error) {
            throw CheckNotMade{FileError(std::string(error.what()))};
        }
        if (difference) {
            result_.ReadBack = ReadBackResult::Differed;
            result_.FirstDifference = difference;
            throw FileError(VerifyMismatchReason(*difference, context_.Numbers));
        }
        // A memory file system keeps the file in memory: reading it there is reading the storage.
        const bool fromMemory = file_->ReadMayHaveComeFromMemory() && !memoryStorage_;
        // Reading back filled the page cache again on file systems without O_DIRECT.
        file_->DropCachedPages();
        result_.Verified = !fromMemory;
        result_.VerifiedFromMemoryOnly = fromMemory;
        result_.ReadBack = fromMemory ? ReadBackResult::MatchedFromMemory : ReadBackResult::Matched;
        return true;
    }

    // Closes the file; once Close has been called the handle is gone, even if it reports an
    // error, so that the failure path never closes it a second time.
    void CloseFile() {
        const std::unique_ptr<OpenFile> closing = std::move(file_);
        closing->Close();
    }

    // Tells the view how the run ended, then leaves the busy state.
    void ShowEnd(RunEnding ending) {
        RunEnd end;
        end.Ending = ending;
        if (ending == RunEnding::Completed) {
            end.Length = length_;
            end.Passes = request_.Passes;
            end.PatternLabel = info_.ListLabel;
            end.Placement = result_.ToldPlacement();
            end.Check = result_.ToldReadBack();
            end.OldContentsMaySurvive = result_.Old != OldContents::Overwritten;
        }
        view_.ShowEnd(end);
        view_.SetBusy(false);
    }

    void EndEmpty() {
        ended_ = true;
        result_.Ending = RunEnding::Empty;
        ShowEnd(RunEnding::Empty);
    }

    void EndStopped(StopPoint point) {
        ended_ = true;
        result_.Stop = point;
        result_.Ending = RunEnding::Stopped;
        ShowEnd(RunEnding::Stopped);
    }

    void EndCompleted() {
        ended_ = true;
        result_.Ending = RunEnding::Completed;
        result_.NoMapToCheck = keepsNoMap_ && result_.Placement == ExtentChange::CouldNotCheck;
        result_.Old = JudgeOldContents(result_.Storage, result_.ToldPlacement());
        ShowEnd(RunEnding::Completed);
    }

    void EndFailed(const FileError& error, FailedStep step, bool otherProgramHint) noexcept {
        ended_ = true;
        IgnoringErrors([&] {
            result_.Error = error.what();
            RunFailure& failure = result_.Failure;
            failure.Step = step;
            failure.Path = request_.File.Path;
            failure.Phase = phase_;
            failure.Pass = result_.Pass;
            failure.Passes = request_.Passes;
            failure.Operation = error.Operation();
            failure.Offset = error.Offset();
            failure.Errno = error.Errno();
            failure.Reason = error.what();
            failure.OtherProgramHint = otherProgramHint;
        });
        IgnoringErrors([&] { view_.ShowFailure(result_.Failure); });
        if (file_) {
            IgnoringErrors([&] { CloseFile(); });
            file_.reset();
        }
        result_.Ending = RunEnding::Failed;
        result_.Verified = false;
        result_.VerifiedFromMemoryOnly = false;
        IgnoringErrors([&] { view_.ShowEnd(RunEnd{}); });
        IgnoringErrors([&] { view_.SetBusy(false); });
    }

    const OverwriteRequest& request_;
    RunContext& context_;
    OverwriteView& view_;
    // The run's own sources: the request's custom bytes and a copy of the lent random source,
    // handed back when the run ends.
    FillSources sources_;
    FillSources lastPassSources_;
    const PatternInfo& info_;
    std::vector<std::uint8_t> chunk_;

    std::unique_ptr<OpenFile> file_;
    std::int64_t length_ = 0;
    bool keepsNoMap_ = false;
    // The file system keeps its files in memory (tmpfs, ramfs).
    bool memoryStorage_ = false;
    ExtentMap start_;
    RunByteCount written_ = 0;
    // What the run is doing, for a failure to say where it happened.
    RunPhase phase_ = RunPhase::Writing;
    RunResult result_;
    // Taken a pass at a time by SteppedOverwrite.
    bool stepped_ = false;
    // The passes held on the device so far.
    std::int64_t held_ = 0;
    // The end has been told.
    bool ended_ = false;
};

}  // namespace overwrite_detail

struct SteppedOverwrite::Steps {
    Steps(const OverwriteRequest& request, RunContext& context)
        : Request(request), Of(Request, context) {}
    OverwriteRequest Request;
    overwrite_detail::Run Of;
};

SteppedOverwrite::SteppedOverwrite(const OverwriteRequest& request, RunContext& context)
    : steps_(std::make_unique<Steps>(request, context)) {}

SteppedOverwrite::~SteppedOverwrite() = default;

bool SteppedOverwrite::Begin() {
    return steps_->Of.BeginStepped();
}

bool SteppedOverwrite::WritePass() {
    return steps_->Of.WriteNextPass();
}

OpenFile& SteppedOverwrite::File() {
    return steps_->Of.File();
}

bool SteppedOverwrite::PassHeld() {
    return steps_->Of.PassHeld();
}

void SteppedOverwrite::PassLost(const FileError& error) {
    steps_->Of.PassLost(error);
}

void SteppedOverwrite::Stop() {
    steps_->Of.StopBetweenPasses();
}

bool SteppedOverwrite::Finish() {
    return steps_->Of.FinishStepped();
}

bool SteppedOverwrite::Ended() const {
    return steps_->Of.Ended();
}

const RunResult& SteppedOverwrite::Result() const {
    return steps_->Of.Result();
}

RunResult OverwriteFile(const OverwriteRequest& request, RunContext& context) {
    overwrite_detail::Run run(request, context);
    RunResult result = run.Execute();
    context.Random = run.Random();
    return result;
}

}  // namespace velloran
