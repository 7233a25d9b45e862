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
// A round after the first that writes less than this found no room: the free space the file
// system still reports is not space a file can take (btrfs counts room kept for its own records),
// so it did not come free during the wipe.
constexpr std::uint64_t kRoomFound = std::uint64_t{8} * 1024 * 1024;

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
// hidden name, marked with its token and unlinked at once, so that a leftover can be told from a
// file of the same name that the wipe did not make. Returns -1 with errno set when the file
// system has no room for another file; throws WipeError for any other refusal.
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
    // Where even the token finds no room, the name goes at once: the file is then as any other.
    const std::string token = FillFileToken(name);
    if (::pwrite(fd, token.data(), token.size(), 0) < 0 && !IsNoSpace(errno)) {
        const int error = errno;
        // The write's failure is what is told; a name left behind holds only its token, and the
        // next wipe removes it (RemoveLeftoverFillFiles).
        (void)::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
        Fail("Could not write the fill file", error);
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0) {
        const int error = errno;
        ::close(fd);
        Fail("Could not remove the fill file's name", error);
    }
    return fd;
}

// A fill file that could not be made before the first write: the wipe has nothing to write
// with, and says why, naming a file system that has run out of files rather than of space.
[[noreturn]] void FailNoFillFile(int folder, int error) {
    struct statvfs counts {};
    if (error == ENOSPC && ::fstatvfs(folder, &counts) == 0 && counts.f_files > 0 &&
        (counts.f_ffree == 0 || counts.f_favail == 0)) {
        throw WipeError(
            "Could not make the fill file: the file system has no free inode left (every file "
            "it can hold exists)");
    }
    Fail("Could not make the fill file", error);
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

// A short text file in sysfs: its first line, or empty when it cannot be read.
std::string ReadSysfsValue(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    std::string value(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    return value.substr(0, value.find('\n'));
}

bool WriteSysfsValue(const std::string& path, const std::string& value) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written =
        ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    ::close(fd);
    return written;
}

// ext4 keeps clusters back from every writer, root too (reserved_clusters), for its own records
// in a pinch. The fill cannot reach them, so the last free fragments stay as they were, and on
// a disk that ext4 takes for flash those are the small ones: a file deleted a moment ago. Root's
// wipe lifts the reserve for the fill and puts it back once the fill is released; other programs
// find the disk full in that moment anyway. Only a SIGKILL in between leaves it lifted, until
// the file system is mounted again.
class ReserveLift {
public:
    explicit ReserveLift(const FreeSpaceFacts& facts) {
        if (!facts.Root || facts.ReservedClustersFile.empty()) {
            return;
        }
        file_ = facts.ReservedClustersFile;
        const std::string value = ReadSysfsValue(file_);
        if (!value.empty() && value != "0" && WriteSysfsValue(file_, "0")) {
            saved_ = value;
        }
    }
    ReserveLift(const ReserveLift&) = delete;
    ReserveLift& operator=(const ReserveLift&) = delete;
    ~ReserveLift() { Restore(); }

    void Restore() noexcept {
        if (!saved_.empty()) {
            WriteSysfsValue(file_, saved_);
            saved_.clear();
        }
    }

private:
    std::string file_;
    std::string saved_;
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
          number_(number),
          reserve_(target.Facts()) {}

    PassOutcome Run() {
        const FreeSpaceFacts& facts = target_.Facts();
        free_ = std::max<std::uint64_t>(facts.FillableBytes(), 1);
        // No pass writes more than the file system holds; the margin covers the writes that the
        // tail and the small files begin anew.
        const std::uint64_t upperBound =
            facts.TotalBlocks * facts.BlockSize + std::uint64_t{16} * kWriteSize;
        PatternBytes bytes(settings_.Pattern, upperBound, sources_);

        current_ = OpenFillFile(target_.Folder());
        if (current_ < 0) {
            FailNoFillFile(target_.Folder(), errno);
        }
        files_.Add(current_);
        for (int round = 0; round < kMostRounds && !outcome_.Stopped; ++round) {
            const std::uint64_t roundStart = outcome_.Written;
            FillLarge(bytes);
            if (!outcome_.Stopped) {
                FillTail(bytes);
            }
            if (!outcome_.Stopped) {
                FillSmallFiles(bytes);
            }
            // A stop releases at once: what was written but not flushed goes with the file.
            if (outcome_.Stopped) {
                break;
            }
            Flush();
            const bool foundRoom = round == 0 || outcome_.Written - roundStart >= kRoomFound;
            outcome_.FreedMeanwhile = foundRoom ? StillFree() : 0;
            if (outcome_.FreedMeanwhile == 0) {
                break;
            }
        }
        files_.Release();
        // The blocks are free once the file system has written down that they are: until then
        // it may answer "no space" to other programs, and df shows the disk still full. A write
        // the file system reports it could not make is the pass's failure, told once the
        // reserve is back.
        const int synced = ::syncfs(target_.Folder());
        const int syncError = errno;
        reserve_.Restore();
        if (synced != 0) {
            Fail("Could not write the file system's pending changes", syncError);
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

    // Writes data at the end of the fill file fd and counts it. Returns 0, or the error of a
    // write that did not take all of it, noted unless it is EFBIG: the file is as large as the
    // file system lets one file be, which says nothing of its free space.
    int Append(int fd, std::span<const std::uint8_t> data) {
        const auto [written, error] = WriteAll(fd, offset_, data);
        Advance(fd, written);
        if (error != 0 && error != EFBIG) {
            NoteWriteError(error,
                           "Could not write the fill file at byte " + std::to_string(offset_));
        }
        return error;
    }

    // Goes on in a new fill file when the current one cannot grow (FAT's 4 GiB). False, the
    // disk noted as full, when no file can be made.
    bool NextLargeFile() {
        const int fd = OpenFillFile(target_.Folder());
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
                if (!NextLargeFile()) {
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
    void Flush() {
        if (::fdatasync(current_) != 0) {
            Fail("Could not write the fill file to the disk", errno);
        }
        if (files_.Count() > 1 && ::syncfs(target_.Folder()) != 0) {
            Fail("Could not write the fill files to the disk", errno);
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
    // The large fill file being written, and where its next write goes.
    int current_ = -1;
    std::int64_t offset_ = 0;
    std::optional<Clock::time_point> full_;
    PassOutcome outcome_;
    // Before the files: on a failure they are released first, and then the reserve comes back.
    ReserveLift reserve_;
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

std::string FillFileToken(std::string_view name) {
    return "velloran free-space fill file " + std::string(name) + "\n";
}

bool IsLeftoverFillFile(int folder, const std::string& name) {
    // Only a regular file is opened: opening a device or a pipe may do something of its own.
    struct stat entry {};
    if (!std::string_view(name).starts_with(kFillFilePrefix) ||
        ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(entry.st_mode)) {
        return false;
    }
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string token = FillFileToken(name);
    struct stat info {};
    std::string content(token.size() + 1, '\0');
    // Made by this user, written by nobody else (where the file system keeps modes), one name,
    // and holding the token and nothing more.
    const bool ours =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == entry.st_dev &&
        info.st_ino == entry.st_ino && info.st_uid == ::geteuid() &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_nlink == 1 &&
        info.st_size == static_cast<off_t>(token.size()) &&
        ::pread(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(token.size()) &&
        content.compare(0, token.size(), token) == 0;
    ::close(fd);
    return ours;
}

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
        if (IsLeftoverFillFile(folder, name) && ::unlinkat(folder, name.c_str(), 0) == 0) {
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
        result.LeftoversRemoved = RemoveLeftoverFillFiles(target.Folder());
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
    // The fill files were closed as the failure left the pass; the blocks show as free once the
    // file system has written down that they are, and other programs must not find it full. The
    // wipe has failed already; that this failed too is added to what it says.
    if (::syncfs(target.Folder()) != 0) {
        result.Failure += ". The file system's pending changes could not be written either: " +
                          std::string(std::strerror(errno));
    }
    try {
        view.ShowProgress(0.0);
        view.SetStatus(std::string(kWipeFailedStatus));
    } catch (...) {
    }
    return result;
}

}  // namespace velloran
