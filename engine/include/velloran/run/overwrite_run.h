#pragma once

// The overwrite run: every byte of one file, a number of times, in chunks of ChunkSize bytes.
//
// One checked request goes in (CheckOverwriteRequest), one RunResult comes out. The run talks to
// the world through what it is lent: the view that shows its progress (and pumps the window's
// events between chunks), the file services, the random source and an optional stop request. It
// opens the pinned file once for the whole run, never by a name that could since lead elsewhere,
// and before each pass and at the end proves that the path still names that file and that its
// length has not changed; a mismatch ends the run through the failure path with nothing more
// written. Each pass is flushed to the storage device before the next begins, so that a deletion
// straight after the run cannot drop unwritten pages.
//
// Everything the run does, it does on the caller's thread, the view's calls included, but one
// thing: the random patterns' bytes are made on a second thread (ChunkProducer) while this one
// writes the bytes made before them, and that thread has ended before the run returns. The device
// is asked to start writing every 8 MiB rather than at the pass's flush, and each flushed pass is
// dropped from the page cache, so that the file's bytes do not linger in memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/fill/random_source.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/overwrite_view.h"
#include "velloran/run/run_context.h"
#include "velloran/run/run_texts.h"
#include "velloran/run/stop_request.h"
#include "velloran/storage/file_extents.h"
#include "velloran/storage/storage_verdict.h"
#include "velloran/target/file_services.h"
#include "velloran/text/number_format.h"

namespace velloran {

// The size of every write but the last of a pass.
inline constexpr std::int32_t ChunkSize = 65536;

// What a run is lent.
using RunContext = EngineContext<OverwriteView>;

// What a complete run can say about the old contents.
enum class OldContents {
    // The storage overwrites in place and no pass was seen to write elsewhere.
    Overwritten,
    // They may still be on the disk: the storage keeps them, or a pass was seen to write
    // elsewhere.
    MaySurvive,
    // Nobody could tell: the storage may keep copies of its own or could not be judged, or where
    // the passes went could not be checked.
    CannotTell,
};

// What became of the reading back after the last pass.
enum class ReadBackResult {
    // Not asked for, or the run ended before the last pass was complete.
    NotRun,
    // Every byte read back matched what the last pass wrote.
    Matched,
    // Every byte matched, but the reads may have been answered from memory rather than the disk.
    MatchedFromMemory,
    // A byte differed: FirstDifference says where.
    Differed,
    // The file could not be read back (Error says why).
    CouldNotRun,
    // A stop request ended the reading back.
    Stopped,
};

struct RunResult {
    RunEnding Ending = RunEnding::Failed;
    // The pass that was being written when the run ended (the last one when it completed; 0 when
    // no pass had begun).
    std::int64_t Pass = 0;
    // The passes written from the first byte to the last and flushed; with Pass, what a stop
    // leaves: 0 means part of the file still holds its old contents.
    std::int64_t PassesComplete = 0;
    // Failed: the error's description, as the failure message quoted it.
    std::string Error;
    // Failed: what failed where, as the view was told.
    RunFailure Failure;
    // The file's length when the run read it (0 when it could not).
    std::int64_t Length = 0;

    // The storage under the file, judged when the run first opened it; nothing when it could not
    // be opened or was empty.
    std::optional<StorageVerdict> Storage;
    // Whether the passes went to the blocks that held the data: the file's extent map after each
    // pass compared with the one before the first, the most telling change kept.
    ExtentChange Placement = ExtentChange::Unchanged;
    // The same comparison for each pass that was written through and flushed, in order.
    std::vector<ExtentChange> PassPlacements;
    // Placement could not be checked only because the storage keeps no map of where its data
    // lies while it overwrites in place by its kind (a memory file system): that is no doubt, and
    // nothing is said about it.
    bool NoMapToCheck = false;
    // Stopped: where.
    StopPoint Stop = StopPoint::Writing;
    // Everything above in one answer; CannotTell unless the run completed.
    OldContents Old = OldContents::CannotTell;
    // The file was read back from the device after the last pass and every byte matched.
    bool Verified = false;
    // Every byte read back matched, but the read may have been answered from memory (the file
    // system has no O_DIRECT and the file's cached pages could not be dropped): not Verified.
    bool VerifiedFromMemoryOnly = false;
    // How the reading back went, and where the first byte differed.
    ReadBackResult ReadBack = ReadBackResult::NotRun;
    std::optional<std::int64_t> FirstDifference;

    bool Completed() const { return Ending == RunEnding::Completed; }
    // Where the passes went, as far as the user should hear of it: Placement, or Unchanged when
    // there was no map to check.
    ExtentChange ToldPlacement() const {
        return NoMapToCheck ? ExtentChange::Unchanged : Placement;
    }
    // What the closing line may claim of the reading back.
    velloran::ReadBack ToldReadBack() const {
        return Verified                 ? velloran::ReadBack::FromDevice
               : VerifiedFromMemoryOnly ? velloran::ReadBack::MaybeFromMemory
                                        : velloran::ReadBack::None;
    }
    // The sentence that tells the user where the passes went; empty when there is nothing to say.
    std::string_view PlacementWarning() const { return DescribeExtentChange(ToldPlacement()); }
    // True when PlacementWarning tells of something seen (data written elsewhere, shared blocks,
    // data kept in the file system's records) rather than of a check that could not be made.
    bool PlacementSeenElsewhere() const { return SeenElsewhere(ToldPlacement()); }

    // The same for a placement as a run's end told it (RunEnd::Placement).
    static bool SeenElsewhere(ExtentChange toldPlacement) {
        return MayKeepOldContents(toldPlacement) && toldPlacement != ExtentChange::CouldNotCheck;
    }
};

// The one answer about the old contents of a complete run, from the storage's verdict under the
// file (nothing when it could not be judged) and where the passes went as the run told it
// (RunResult::ToldPlacement, RunEnd::Placement): RunResult::Old, for a front end that was told
// the run's end and has its record rather than its result. Pure.
OldContents JudgeOldContents(const std::optional<StorageVerdict>& storage,
                             ExtentChange toldPlacement);

// Overwrites the request's file request.Passes times with its pattern (and custom bytes), keeping
// its length.
//
// The view is told what happens as data (run_events.h): a RunProgress after every chunk, at most
// one RunFailure, then one RunEnd before the busy state is left; run_texts.h words them.
//
// Completed: every pass was written, flushed and closed (and, with Verify, read back unchanged);
// the end carries what the closing text says, a note included when the old contents may survive
// or their place could not be checked. After every pass's flush the file's pages are dropped from
// the page cache. With Verify the progress goes on through the reading back (RunPhase::Verifying);
// a byte that differs is a failure that names its offset, a file that cannot be read back is a
// failure of the check (not of the overwrite), a read-back that may have come from memory
// completes unverified and says so, and a stop request ends the reading back as a stop with every
// pass complete and nothing verified. The file is never deleted here: that is the job's. Empty:
// nothing written, no failure. Failed: one failure through the view with the step, the pass, the
// system call, its offset and errno where there are any, and the reason; then the file closed,
// the end told and the busy state left. Stopped: what was written is flushed, the file closed,
// the end told and the busy state left. Bytes written before a failure or a stop stay in the
// file. Never throws.
//
// The request must come from CheckOverwriteRequest: its pass count and pattern are not checked
// again.
RunResult OverwriteFile(const OverwriteRequest& request, RunContext& context);

// One file's run as OverwriteFile runs it, taken a pass at a time by a caller that holds the
// same pass of many files with one flush (FlushFileSystem) before any of them goes on: the same
// checks, the same events to context's view and the same result, but the flush of each pass and
// the stops between passes are the caller's. Random patterns take their bytes from the lent
// source in the order the runs Begin, so files begun one after another get the bytes they would
// get run one after another. A stop request is still honoured before the first write and during
// the reading back.
//
// The calls go Begin, then for each pass WritePass, the caller's flush and PassHeld (or PassLost
// when that flush failed), then Finish; Stop between passes instead. Each answers whether the run
// goes on; once one answers false the run has ended, told its end, and Result holds it. A run
// that has not ended when destroyed closes its file and tells nothing.
class SteppedOverwrite {
public:
    // request must come from CheckOverwriteRequest; it is copied. context is kept.
    SteppedOverwrite(const OverwriteRequest& request, RunContext& context);
    ~SteppedOverwrite();
    SteppedOverwrite(const SteppedOverwrite&) = delete;
    SteppedOverwrite& operator=(const SteppedOverwrite&) = delete;

    // Opens the file and judges its storage: false for an empty file, a stop or a failure.
    bool Begin();
    // Writes the next pass, unflushed.
    bool WritePass();
    // The open file, between Begin and the run's end: what the caller flushes through.
    OpenFile& File();
    // The caller's flush held the pass: its cached pages go and where it went is checked.
    bool PassHeld();
    // The caller's flush that was to hold the pass failed with error: so does the run, at that
    // pass.
    void PassLost(const FileError& error);
    // Ends the run stopped, the passes held so far complete (none: stopped before writing).
    void Stop();
    // After the last pass was held: the last checks, the reading back when asked, the end.
    bool Finish();

    bool Ended() const;
    const RunResult& Result() const;

private:
    struct Steps;
    std::unique_ptr<Steps> steps_;
};

}  // namespace velloran
