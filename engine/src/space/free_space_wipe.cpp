#include "velloran/space/free_space_wipe.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "fill_files.h"
#include "reserve_lift.h"
#include "velloran/fill/chunk_producer.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

using space::Fail;
using space::FillFiles;
using space::IsNoSpace;
using space::OpenFillFile;
using space::ReserveLift;

using Clock = std::chrono::steady_clock;

// The size of the fill file's writes: one slab of the chunk producer, so that a random pattern's
// bytes come one write at a time; large enough that the calls cost nothing next to the copying.
constexpr std::int32_t kWriteSize = ChunkProducer::kSlabSize;
// How much is written before the disk is asked to start on it, and how much may wait for the
// disk before the writer waits too. Without the bound the page cache would hold gigabytes of the
// fill when the disk is full, and flushing them is time in which the disk stays full.
constexpr std::int64_t kWriteBackStretch = std::int64_t{8} * 1024 * 1024;
static_assert(kWriteBackStretch % kWriteSize == 0, "a stretch ends where a write ends");
// Small files in one pass at most: each holds a descriptor, and the last free blocks are few.
constexpr std::uint64_t kMostSmallFiles = 4096;
// Descriptors the process keeps for everything else while the small files hold theirs.
constexpr rlim_t kDescriptorsKept = 64;
// A write this short may be kept in the file system's own records (btrfs keeps files up to
// 2 KiB inline), where the last free space of some file systems lies.
constexpr std::size_t kInlineWrite = 1024;
// Rounds of filling in one pass when another program frees space while the disk is full.
constexpr int kMostRounds = 3;
// A round after the first that writes less than this found no room: the free space the file
// system still reports is not space a file can take (btrfs counts room kept for its own records),
// so it did not come free during the wipe.
constexpr std::uint64_t kRoomFound = std::uint64_t{8} * 1024 * 1024;

// Writes all of data at offset. Returns the bytes written and, when it stopped short, the error
// that stopped it (0 when everything was written).
std::pair<std::size_t, int> WriteAll(int fd, std::int64_t offset,
                                     std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {done, errno};
        }
        if (n == 0) {
            return {done, ENOSPC};
        }
        done += static_cast<std::size_t>(n);
    }
    return {done, 0};
}

// The pattern's bytes, a write at a time.
class PatternBytes {
public:
    PatternBytes(std::int32_t pattern, std::uint64_t upperBound, FillSources& sources)
        : pattern_(pattern), sources_(sources) {
        const PatternInfo& info = PatternCatalogue(pattern);
        if (info.Random) {
            producer_.emplace(static_cast<std::int64_t>(upperBound), 1, pattern, kWriteSize,
                              sources);
        } else {
            buffer_.resize(kWriteSize);
            same_ = info.SameInEveryChunk;
            if (same_) {
                FillBuffer(buffer_, kWriteSize, pattern, 0, sources);
            }
        }
    }

    // kWriteSize bytes for the file offset given.
    std::span<const std::uint8_t> Next(std::int64_t offset) {
        if (producer_) {
            return producer_->NextChunk();
        }
        if (!same_) {
            FillBuffer(buffer_, kWriteSize, pattern_, offset, sources_);
        }
        return buffer_;
    }

private:
    const std::int32_t pattern_;
    FillSources& sources_;
    std::vector<std::uint8_t> buffer_;
    bool same_ = false;
    std::optional<ChunkProducer> producer_;
};

struct PassOutcome {
    bool Stopped = false;
    std::uint64_t Written = 0;
    std::uint64_t SmallFiles = 0;
    bool QuotaReached = false;
    std::uint64_t FreedMeanwhile = 0;
    std::chrono::duration<double> Full{0};
};

class Pass {
public:
    Pass(FreeSpaceTarget& target, const Choices& choices, FillSources& sources, FreeSpaceView& view,
         const StopRequest* stop, std::int32_t number, FolderOperations& folders)
        : target_(target),
          folders_(folders),
          choices_(choices),
          sources_(sources),
          view_(view),
          stop_(stop),
          number_(number),
          reserve_(target.Facts()) {}

    PassOutcome Run() {
        const FreeSpaceFacts& facts = target_.Facts();
        free_ = std::max<std::uint64_t>(facts.FillableBytes(), 1);
        // No pass writes more than the file system holds; the margin covers the writes that the
        // tail and the small files begin anew.
        const std::uint64_t upperBound =
            facts.TotalBlocks * facts.BlockSize + std::uint64_t{16} * kWriteSize;
        PatternBytes bytes(choices_.Pattern, upperBound, sources_);

        current_ = OpenFillFile(target_.Folder(), folders_);
        if (current_ < 0) {
            space::FailNoFillFile(target_.Folder(), errno, folders_);
        }
        files_.Add(current_);
        for (int round = 0; round < kMostRounds && !outcome_.Stopped; ++round) {
            const std::uint64_t roundStart = outcome_.Written;
            FillLarge(bytes);
            if (!outcome_.Stopped) {
                Tell(FreeSpacePhase::FillingTail);
                FillTail(bytes);
            }
            if (!outcome_.Stopped) {
                Tell(FreeSpacePhase::SmallFiles);
                FillSmallFiles(bytes);
            }
            // A stop releases at once: what was written but not flushed goes with the file.
            if (outcome_.Stopped) {
                break;
            }
            Tell(FreeSpacePhase::Flushing);
            Flush();
            const bool foundRoom = round == 0 || outcome_.Written - roundStart >= kRoomFound;
            outcome_.FreedMeanwhile = foundRoom ? StillFree() : 0;
            if (outcome_.FreedMeanwhile == 0) {
                break;
            }
        }
        Tell(FreeSpacePhase::Releasing);
        files_.Release();
        // The blocks are free once the file system has written down that they are: until then
        // it may answer "no space" to other programs, and df shows the disk still full. A write
        // the file system reports it could not make is the pass's failure, told once the
        // reserve is back.
        const int synced = folders_.SyncFileSystem(target_.Folder());
        const int syncError = errno;
        reserve_.Restore();
        if (synced != 0) {
            Fail(FreeSpaceStep::SyncFileSystem, "syncfs", syncError);
        }
        if (full_) {
            outcome_.Full = Clock::now() - *full_;
        }
        return outcome_;
    }

private:
    void NoteNoSpace(int error) {
        if (!full_) {
            full_ = Clock::now();
        }
        outcome_.QuotaReached = outcome_.QuotaReached || error == EDQUOT;
    }

    bool StopAsked() const { return stop_ != nullptr && stop_->IsRequested(); }

    // Tells the view where the pass is.
    void Tell(FreeSpacePhase phase) {
        const double done =
            std::min(1.0, static_cast<double>(outcome_.Written) / static_cast<double>(free_));
        FreeSpaceProgress progress;
        progress.Phase = phase;
        progress.Pass = number_;
        progress.Passes = choices_.Passes;
        progress.Written = outcome_.Written;
        progress.Fillable = free_;
        progress.DiskFull = full_.has_value();
        progress.Fraction = (number_ - 1 + done) / choices_.Passes;
        progress.Percent = static_cast<int>(done * 100.0 + 0.5);
        view_.Progress(progress);
    }

    void Report() {
        Tell(FreeSpacePhase::Filling);
        view_.PumpEvents();
        outcome_.Stopped = StopAsked();
    }

    // A failed write of the fill: "no space" is where the fill was meant to get to; anything
    // else fails the wipe at step, and the disk counts as full from then on either way.
    void NoteWriteError(int error, FreeSpaceStep step, std::int64_t offset) {
        if (!IsNoSpace(error)) {
            Fail(step, "pwrite", error, offset);
        }
        NoteNoSpace(error);
    }

    // Writes data at the end of the fill file fd and counts it. Returns 0, or the error of a
    // write that did not take all of it, noted unless it is EFBIG: the file is as large as the
    // file system lets one file be, which says nothing of its free space.
    int Append(int fd, std::span<const std::uint8_t> data) {
        const auto [written, error] = WriteAll(fd, offset_, data);
        Advance(fd, written);
        if (error != 0 && error != EFBIG) {
            NoteWriteError(error, FreeSpaceStep::WriteFillFile, offset_);
        }
        return error;
    }

    // Goes on in a new fill file when the current one cannot grow (FAT's 4 GiB). False, the
    // disk noted as full, when no file can be made.
    bool NextLargeFile() {
        const int fd = OpenFillFile(target_.Folder(), folders_);
        if (fd < 0) {
            NoteNoSpace(errno);
            return false;
        }
        files_.Add(fd);
        current_ = fd;
        offset_ = 0;
        return true;
    }

    // The file system's block, within what one write takes.
    std::size_t Block() const {
        return static_cast<std::size_t>(
            std::clamp<std::uint64_t>(target_.Facts().BlockSize, 512, kWriteSize));
    }

    // Large writes until the file system says it is full.
    void FillLarge(PatternBytes& bytes) {
        for (;;) {
            const int error = Append(current_, bytes.Next(offset_));
            if (error == EFBIG) {
                // Looked at here too: where every file is full after its first bytes, no whole
                // write would ever look at the stop.
                outcome_.Stopped = StopAsked();
                if (outcome_.Stopped || !NextLargeFile()) {
                    return;
                }
                continue;
            }
            if (error != 0) {
                return;
            }
            Report();
            if (outcome_.Stopped) {
                return;
            }
        }
    }

    // Counts written bytes and hands finished stretches to the disk, waiting for the one before
    // so that what waits for the disk stays small; the stretch waited for leaves the page cache.
    void Advance(int fd, std::size_t written) {
        const std::int64_t before = offset_;
        offset_ += static_cast<std::int64_t>(written);
        outcome_.Written += written;
        if (before / kWriteBackStretch == offset_ / kWriteBackStretch) {
            return;
        }
        const std::int64_t end = offset_ / kWriteBackStretch * kWriteBackStretch;
        // Hints only: a write the disk refused shows again in the pass's fdatasync (Flush), which
        // reports it; pages left in the cache cost memory, not truth.
        (void)::sync_file_range(fd, end - kWriteBackStretch, kWriteBackStretch,
                                SYNC_FILE_RANGE_WRITE);
        if (end >= 2 * kWriteBackStretch) {
            const std::int64_t earlier = end - 2 * kWriteBackStretch;
            (void)::sync_file_range(
                fd, earlier, kWriteBackStretch,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            (void)::posix_fadvise(fd, earlier, kWriteBackStretch, POSIX_FADV_DONTNEED);
        }
    }

    // Block by block into what the large writes could not take.
    void FillTail(PatternBytes& bytes) {
        const std::size_t block = Block();
        // One write's bytes serve many blocks: a random pattern's bytes cost as much to make as
        // to write, and the disk is full meanwhile.
        std::span<const std::uint8_t> chunk;
        std::size_t used = 0;
        for (;;) {
            if (used + block > chunk.size()) {
                chunk = bytes.Next(offset_);
                used = 0;
            }
            const auto data = chunk.subspan(used, block);
            used += block;
            if (Append(current_, data) != 0) {
                return;
            }
            if (StopAsked()) {
                outcome_.Stopped = true;
                return;
            }
        }
    }

    // Small files until none can be made or written: the blocks a file system keeps back from
    // one large file, and the room in its own records where small files live.
    void FillSmallFiles(PatternBytes& bytes) {
        rlimit limit{};
        std::uint64_t most = kMostSmallFiles;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            most = std::min<std::uint64_t>(most,
                                           limit.rlim_cur > kDescriptorsKept + files_.Count()
                                               ? limit.rlim_cur - kDescriptorsKept - files_.Count()
                                               : 0);
        }
        const std::size_t block = Block();
        const auto data = bytes.Next(0);
        for (std::uint64_t made = 0; made < most && !StopAsked(); ++made) {
            const int fd = OpenFillFile(target_.Folder(), folders_);
            if (fd < 0) {
                NoteNoSpace(errno);
                return;
            }
            files_.Add(fd);
            auto [written, error] = WriteAll(fd, 0, data.first(block));
            if (written == 0 && IsNoSpace(error)) {
                std::tie(written, error) = WriteAll(fd, 0, data.first(kInlineWrite));
            }
            outcome_.Written += written;
            if (written > 0) {
                ++outcome_.SmallFiles;
            }
            if (error != 0) {
                NoteWriteError(error, FreeSpaceStep::WriteSmallFile,
                               static_cast<std::int64_t>(written));
                if (written == 0) {
                    return;
                }
            }
        }
        outcome_.Stopped = outcome_.Stopped || StopAsked();
    }

    // Everything written goes to the disk before the release: the dirty pages of a file that has
    // no name are dropped, not written, when it is closed.
    void Flush() {
        if (::fdatasync(current_) != 0) {
            Fail(FreeSpaceStep::FlushFillFile, "fdatasync", errno);
        }
        if (files_.Count() > 1 && folders_.SyncFileSystem(target_.Folder()) != 0) {
            Fail(FreeSpaceStep::FlushFillFiles, "syncfs", errno);
        }
    }

    // What is free again after a round, beyond the little a full file system always shows: space
    // another program freed meanwhile. Zero when the fill was stopped, when a quota ended it, or
    // when the free space cannot be read.
    std::uint64_t StillFree() {
        if (outcome_.Stopped || outcome_.QuotaReached) {
            return 0;
        }
        const FreeSpaceFacts before = target_.Facts();
        try {
            target_.RefreshCounts(folders_);
        } catch (const std::exception&) {
            return 0;
        }
        const std::uint64_t now = target_.Facts().FillableBytes();
        const std::uint64_t slack = std::max<std::uint64_t>(
            std::uint64_t{64} * 1024 * 1024, before.TotalBlocks * before.BlockSize / 50);
        return now > slack ? now : 0;
    }

    FreeSpaceTarget& target_;
    FolderOperations& folders_;
    const Choices& choices_;
    FillSources& sources_;
    FreeSpaceView& view_;
    const StopRequest* stop_;
    const std::int32_t number_;
    std::uint64_t free_ = 1;
    // The large fill file being written, and where its next write goes.
    int current_ = -1;
    std::int64_t offset_ = 0;
    std::optional<Clock::time_point> full_;
    PassOutcome outcome_;
    // Before the files: on a failure they are released first, and then the reserve comes back.
    ReserveLift reserve_;
    FillFiles files_;
};

void Trim(FreeSpaceTarget& target, FreeSpaceResult& result, FreeSpaceView& view,
          std::int32_t passes, FolderOperations& folders) {
    FreeSpaceProgress progress;
    progress.Phase = FreeSpacePhase::Trimming;
    progress.Pass = passes;
    progress.Passes = passes;
    progress.Written = result.Written;
    progress.Fillable = result.FreeBefore;
    progress.Fraction = 1.0;
    progress.Percent = WrittenPercent(result);
    view.Progress(progress);
    if (!target.Facts().Root) {
        result.Trim = TrimOutcome::NeedsRoot;
        return;
    }
    std::uint64_t trimmed = 0;
    if (folders.TrimFreeBlocks(target.Folder(), trimmed) == 0) {
        result.Trim = TrimOutcome::Trimmed;
        result.TrimmedBytes = trimmed;
    } else if (errno == EPERM) {
        result.Trim = TrimOutcome::NeedsRoot;
    } else if (errno == EOPNOTSUPP || errno == ENOTTY) {
        result.Trim = TrimOutcome::NotSupported;
    } else {
        result.Trim = TrimOutcome::Failed;
    }
}

// Before each pass: blocks freed a moment ago (a file just deleted) are free only once the file
// system has written down that they are, and until then it would not hand them to the fill; then
// the counts the pass fills up to.
void FlushAndCount(FreeSpaceTarget& target, FolderOperations& folders) {
    if (folders.SyncFileSystem(target.Folder()) != 0) {
        Fail(FreeSpaceStep::SyncFileSystem, "syncfs", errno);
    }
    try {
        target.RefreshCounts(folders);
    } catch (const std::system_error& error) {
        Fail(FreeSpaceStep::ReadCounts, "fstatvfs", error.code().value());
    }
}

}  // namespace

FreeSpaceResult WipeFreeSpace(FreeSpaceTarget& target, const Choices& choices, FillSources& sources,
                              FreeSpaceView& view, const StopRequest* stop,
                              FolderOperations& folders) {
    FreeSpaceResult result;
    FreeSpaceEnd end;
    end.Passes = choices.Passes;
    try {
        if (choices.Passes < 1 || !IsFillPattern(choices.Pattern)) {
            FreeSpaceFailure failure;
            failure.Step = FreeSpaceStep::Settings;
            failure.Reason = Tr("The passes or the pattern are out of range.");
            throw space::WipeError{failure};
        }
        const LeftoverRemoval leftovers = RemoveLeftoverFillFiles(target.Folder(), folders);
        result.LeftoversRemoved = leftovers.Removed;
        if (leftovers.Errno != 0) {
            // The leftover keeps a fill file's name: its removal is that step, as a new one's is.
            Fail(FreeSpaceStep::RemoveFillName, "unlinkat", leftovers.Errno);
        }
        for (std::int32_t number = 1; number <= choices.Passes; ++number) {
            result.Pass = number;
            FlushAndCount(target, folders);
            if (number == 1) {
                result.FreeBefore = target.Facts().FillableBytes();
            }
            const PassOutcome outcome =
                Pass(target, choices, sources, view, stop, number, folders).Run();
            result.Written = outcome.Written;
            result.SmallFiles = outcome.SmallFiles;
            result.QuotaReached = result.QuotaReached || outcome.QuotaReached;
            result.FreedMeanwhile = outcome.FreedMeanwhile;
            result.LongestFull = std::max(result.LongestFull, outcome.Full);
            if (outcome.Stopped) {
                result.Ending = WipeEnding::Stopped;
                end.Ending = WipeEnding::Stopped;
                end.Pass = result.Pass;
                view.Ended(end);
                return result;
            }
        }
        if (choices.Trim) {
            Trim(target, result, view, choices.Passes, folders);
        }
        result.Ending = WipeEnding::Completed;
        end.Ending = WipeEnding::Completed;
        end.Pass = result.Pass;
        view.Ended(end);
        return result;
    } catch (const space::WipeError& error) {
        result.Failure = error.Failure;
    } catch (const std::exception& error) {
        result.Failure = FreeSpaceFailure{};
        result.Failure.Step = FreeSpaceStep::Other;
        result.Failure.Reason = error.what();
    }
    result.Ending = WipeEnding::Failed;
    result.Failure.Pass = result.Pass;
    result.Failure.Passes = choices.Passes;
    // The fill files were closed as the failure left the pass; the blocks show as free once the
    // file system has written down that they are, and other programs must not find it full. The
    // wipe has failed already; that this failed too is added to what it says.
    if (folders.SyncFileSystem(target.Folder()) != 0) {
        result.Failure.ReleaseErrno = errno;
    }
    end.Ending = WipeEnding::Failed;
    end.Pass = result.Pass;
    end.Failure = result.Failure;
    try {
        view.Ended(end);
    } catch (...) {
    }
    return result;
}

}  // namespace velloran
