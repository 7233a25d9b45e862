#pragma once

// The overwrite run: every byte of one file, a number of times, in chunks of ChunkSize bytes.
//
// The run talks to the world through what it is lent: the view that shows its progress (and
// pumps the window's events between chunks), the file services, the pattern sources and an
// optional stop request. It opens the pinned file once for the whole run, never by a name that
// could since lead elsewhere, and before each pass and at the end proves that the path still names
// that file and that its length has not changed; a mismatch ends the run through the failure path
// with nothing more written. Each pass is flushed to the storage device before the next begins, so
// that a deletion straight after the run cannot drop unwritten pages.
//
// Everything the run does, it does on the caller's thread, the view's calls included, but one
// thing: the random patterns' bytes are made on a second thread (ChunkProducer) while this one
// writes the bytes made before them, and that thread has ended before the run returns. The device
// is asked to start writing every 8 MiB rather than at the pass's flush, and each flushed pass is
// dropped from the page cache, so that the file's bytes do not linger in memory.

#include <cstdint>
#include <string>

#include "velloran/fill/fill_buffer.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/overwrite_view.h"
#include "velloran/run/stop_request.h"
#include "velloran/storage/file_extents.h"
#include "velloran/target/file_services.h"
#include "velloran/text/number_format.h"

namespace velloran {

// The size of every write but the last of a pass.
inline constexpr std::int32_t ChunkSize = 65536;

struct OverwriteContext {
    OverwriteView& View;
    FileServices& Files;
    FillSources& Sources;
    NumberFormat Numbers = NumberFormat::User();
    // Looked at after every chunk; null when nobody can stop the run.
    const StopRequest* Stop = nullptr;
    // After the last pass, read the file back from the device and compare it with what that pass
    // wrote.
    bool Verify = false;
};

enum class RunEnding {
    // Every pass written, flushed and closed.
    Completed,
    // The file was empty: nothing to overwrite.
    Empty,
    // An error ended the run; it has been reported.
    Failed,
    // A stop request ended the run between two chunks.
    Stopped,
};

struct RunResult {
    RunEnding Ending = RunEnding::Failed;
    // The pass that was being written when the run ended (the last one when it completed; 0 when
    // no pass had begun).
    std::int64_t Pass = 0;
    // Whether the passes went to the blocks that held the data: the file's extent map after each
    // pass compared with the one before the first, the most telling change kept.
    ExtentChange Placement = ExtentChange::Unchanged;

    bool Completed() const { return Ending == RunEnding::Completed; }
};

// Overwrites the file passes times with pattern, keeping its length.
//
// Completed: every pass was written, flushed and closed (and, with Verify, read back unchanged);
// the status line shows the closing text, followed by a note when the old contents may survive
// or their place could not be checked, and the bar is full. After every pass's flush the file's
// pages are dropped from the page cache. With Verify the bar and the status ("Verifying  -  83%")
// go on through the reading back, which a stop request does not cut short; a byte that differs is
// a failure that names its offset. Empty: status "File is empty - nothing to overwrite.", bar full,
// nothing written, no message. Failed: one failure message through the view quoting the error, then
// the file closed, the busy state left, the bar cleared and the status "Failed.". Stopped: what was
// written is flushed, the file closed, the bar left where it was, the status "Stopped." and the
// busy state left. Bytes written before a failure or a stop stay in the file. Never throws.
//
// The caller has checked the request with CheckOverwriteRequest; a pass count below 1 or an
// unknown pattern is reported as a failure rather than written.
RunResult OverwriteFile(const TargetFile& file, std::int32_t passes, std::int32_t pattern,
                        OverwriteContext& context);

}  // namespace velloran
