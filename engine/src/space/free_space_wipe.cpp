#include "velloran/space/free_space_wipe.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "velloran/fill/chunk_producer.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/space/free_space_texts.h"

namespace velloran {

namespace {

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

class WipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what, int error) {
    throw WipeError(what + ": " + std::strerror(error));
}

bool IsNoSpace(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// The files of one pass. Closing a file that has no name frees its blocks; that is the release.
class FillFiles {
public:
    FillFiles() = default;
    FillFiles(const FillFiles&) = delete;
    FillFiles& operator=(const FillFiles&) = delete;
    ~FillFiles() { Release(); }

    void Add(int fd) { fds_.push_back(fd); }
    std::size_t Count() const { return fds_.size(); }
    void Release() noexcept {
        for (const int fd : fds_) {
            ::close(fd);
        }
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

// Opens a new fill file in folder for writing: unnamed with O_TMPFILE, or else created under a
// hidden name and unlinked at once. Returns -1 with errno set when the file system has no room
// for another file; throws WipeError for any other refusal.
int OpenFillFile(int folder) {
    static unsigned counter = 0;
    int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || IsNoSpace(errno)) {
        return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        Fail("Could not make the fill file", errno);
    }
    const std::string name =
        std::string(kFillFilePrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    fd = ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (IsNoSpace(errno)) {
            return -1;
        }
        Fail("Could not make the fill file", errno);
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0) {
        const int error = errno;
        ::close(fd);
        Fail("Could not remove the fill file's name", error);
    }
    return fd;
}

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
    Pass(FreeSpaceTarget& target, const FreeSpaceSettings& settings, FillSources& sources,
         FreeSpaceView& view, const StopRequest* stop, std::int32_t number)
        : target_(target),
          settings_(settings),
          sources_(sources),
          view_(view),
          stop_(stop),
          number_(number) {}

    PassOutcome Run() {
        const FreeSpaceFacts& facts = target_.Facts();
        free_ = std::max<std::uint64_t>(facts.FillableBytes(), 1);
        // No pass writes more than the file system holds; the margin covers the writes that the
        // tail and the small files begin anew.
        const std::uint64_t upperBound =
            facts.TotalBlocks * facts.BlockSize + std::uint64_t{16} * kWriteSize;
        PatternBytes bytes(settings_.Pattern, upperBound, sources_);

        const int big = OpenFillFile(target_.Folder());
        if (big < 0) {
            NoteNoSpace(errno);
        } else {
            files_.Add(big);
            for (int round = 0; round < kMostRounds && !outcome_.Stopped; ++round) {
                FillLarge(big, bytes);
                if (!outcome_.Stopped) {
                    FillTail(big, bytes);
                }
                if (!outcome_.Stopped) {
                    FillSmallFiles(bytes);
                }
                // A stop releases at once: what was written but not flushed goes with the file.
                if (outcome_.Stopped) {
                    break;
                }
                Flush(big);
                outcome_.FreedMeanwhile = StillFree();
                if (outcome_.FreedMeanwhile == 0) {
                    break;
                }
            }
        }
        files_.Release();
        // The blocks are free once the file system has written down that they are: until then
        // it may answer "no space" to other programs, and df shows the disk still full.
        ::syncfs(target_.Folder());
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

    void Report() {
        const double done =
            std::min(1.0, static_cast<double>(outcome_.Written) / static_cast<double>(free_));
        const double fraction = (number_ - 1 + done) / settings_.Passes;
        view_.ShowProgress(fraction);
        view_.SetStatus(full_ ? std::string(kDiskFullStatus)
                              : WipeProgressText(number_, settings_.Passes,
                                                 static_cast<int>(done * 100.0 + 0.5)));
        view_.PumpEvents();
        outcome_.Stopped = StopAsked();
    }

    // A failed write of the fill: "no space" is where the fill was meant to get to; anything
    // else fails the wipe with what, and the disk counts as full from then on either way.
    void NoteWriteError(int error, const std::string& what) {
        if (!IsNoSpace(error)) {
            Fail(what, error);
        }
        NoteNoSpace(error);
    }

    // Writes data at the end of the fill file fd and counts it. False, the error noted, once a
    // write did not take all of it.
    bool Append(int fd, std::span<const std::uint8_t> data) {
        const auto [written, error] = WriteAll(fd, offset_, data);
        Advance(fd, written);
        if (error != 0) {
            NoteWriteError(error,
                           "Could not write the fill file at byte " + std::to_string(offset_));
            return false;
        }
        return true;
    }

    // The file system's block, within what one write takes.
    std::size_t Block() const {
        return static_cast<std::size_t>(
            std::clamp<std::uint64_t>(target_.Facts().BlockSize, 512, kWriteSize));
    }

    // Large writes until the file system says it is full.
    void FillLarge(int fd, PatternBytes& bytes) {
        for (;;) {
            if (!Append(fd, bytes.Next(offset_))) {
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
        ::sync_file_range(fd, end - kWriteBackStretch, kWriteBackStretch, SYNC_FILE_RANGE_WRITE);
        if (end >= 2 * kWriteBackStretch) {
            const std::int64_t earlier = end - 2 * kWriteBackStretch;
            ::sync_file_range(
                fd, earlier, kWriteBackStretch,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            ::posix_fadvise(fd, earlier, kWriteBackStretch, POSIX_FADV_DONTNEED);
        }
    }

    // Block by block into what the large writes could not take.
    void FillTail(int fd, PatternBytes& bytes) {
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
            if (!Append(fd, data)) {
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
            const int fd = OpenFillFile(target_.Folder());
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
                NoteWriteError(error, "Could not write a small fill file");
                if (written == 0) {
                    return;
                }
            }
        }
        outcome_.Stopped = outcome_.Stopped || StopAsked();
    }

    // Everything written goes to the disk before the release: the dirty pages of a file that has
    // no name are dropped, not written, when it is closed.
    void Flush(int big) {
        if (::fdatasync(big) != 0) {
            Fail("Could not write the fill file to the disk", errno);
        }
        if (files_.Count() > 1 && ::syncfs(target_.Folder()) != 0) {
            Fail("Could not write the small fill files to the disk", errno);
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
            target_.RefreshCounts();
        } catch (const std::exception&) {
            return 0;
        }
        const std::uint64_t now = target_.Facts().FillableBytes();
        const std::uint64_t slack = std::max<std::uint64_t>(
            std::uint64_t{64} * 1024 * 1024, before.TotalBlocks * before.BlockSize / 50);
        return now > slack ? now : 0;
    }

    FreeSpaceTarget& target_;
    const FreeSpaceSettings& settings_;
    FillSources& sources_;
    FreeSpaceView& view_;
    const StopRequest* stop_;
    const std::int32_t number_;
    std::uint64_t free_ = 1;
    std::int64_t offset_ = 0;
    std::optional<Clock::time_point> full_;
    PassOutcome outcome_;
    FillFiles files_;
};

void Trim(FreeSpaceTarget& target, FreeSpaceResult& result) {
    if (!target.Facts().Root) {
        result.Trim = TrimOutcome::NeedsRoot;
        return;
    }
    fstrim_range range{};
    range.len = ~std::uint64_t{0};
    if (::ioctl(target.Folder(), FITRIM, &range) == 0) {
        result.Trim = TrimOutcome::Trimmed;
        result.TrimmedBytes = range.len;
    } else if (errno == EPERM) {
        result.Trim = TrimOutcome::NeedsRoot;
    } else if (errno == EOPNOTSUPP || errno == ENOTTY) {
        result.Trim = TrimOutcome::NotSupported;
    } else {
        result.Trim = TrimOutcome::Failed;
    }
}

}  // namespace

int RemoveLeftoverFillFiles(int folder) {
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return 0;
    }
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return 0;
    }
    ::rewinddir(listing);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(kFillFilePrefix)) {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    int removed = 0;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && ::unlinkat(folder, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

FreeSpaceResult WipeFreeSpace(FreeSpaceTarget& target, const FreeSpaceSettings& settings,
                              FillSources& sources, FreeSpaceView& view, const StopRequest* stop) {
    FreeSpaceResult result;
    try {
        if (settings.Passes < 1 || !IsFillPattern(settings.Pattern)) {
            throw std::invalid_argument("The passes or the pattern are out of range.");
        }
        RemoveLeftoverFillFiles(target.Folder());
        for (std::int32_t number = 1; number <= settings.Passes; ++number) {
            result.Pass = number;
            // Blocks freed a moment ago (a file just deleted) are free only once the file system
            // has written down that they are: until then it would not hand them to the fill.
            if (::syncfs(target.Folder()) != 0) {
                Fail("Could not write the file system's pending changes", errno);
            }
            target.RefreshCounts();
            if (number == 1) {
                result.FreeBefore = target.Facts().FillableBytes();
            }
            const PassOutcome outcome = Pass(target, settings, sources, view, stop, number).Run();
            result.Written = outcome.Written;
            result.SmallFiles = outcome.SmallFiles;
            result.QuotaReached = result.QuotaReached || outcome.QuotaReached;
            result.FreedMeanwhile = outcome.FreedMeanwhile;
            result.LongestFull = std::max(result.LongestFull, outcome.Full);
            if (outcome.Stopped) {
                result.Ending = WipeEnding::Stopped;
                view.SetStatus(std::string(kWipeStoppedStatus));
                return result;
            }
        }
        if (settings.Trim) {
            Trim(target, result);
        }
        result.Ending = WipeEnding::Completed;
        view.ShowProgress(1.0);
        return result;
    } catch (const std::exception& error) {
        result.Ending = WipeEnding::Failed;
        result.Failure = error.what();
    }
    try {
        view.ShowProgress(0.0);
        view.SetStatus(std::string(kWipeFailedStatus));
    } catch (...) {
    }
    return result;
}

}  // namespace velloran
