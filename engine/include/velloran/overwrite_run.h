#pragma once

// The overwrite run: every byte of one file, a number of times, in chunks of ChunkSize bytes.
//
// The run talks to the world through three things it is lent: the view that shows its progress
// (and pumps the window's events between chunks), the file services, and the pattern sources.
// Each pass opens the file for writing in place, writes it from the first byte to the last,
// flushes it to the storage device and closes it, so that one pass really reaches the device
// before the next begins, and a deletion straight after the run cannot drop unwritten pages.

#include <cstdint>
#include <string>

#include "velloran/file_services.h"
#include "velloran/fill_buffer.h"
#include "velloran/number_format.h"
#include "velloran/overwrite_view.h"

namespace velloran {

// The size of every write but the last of a pass.
inline constexpr std::int32_t ChunkSize = 65536;

struct OverwriteContext {
    OverwriteView& View;
    FileServices& Files;
    FillSources& Sources;
    NumberFormat Numbers = NumberFormat::User();
};

// Overwrites the file at path passes times with pattern, keeping its length.
//
// Returns true when every pass was written, flushed and closed; the status line then shows the
// closing text and the bar is full. Returns false for an empty file (status "File is empty -
// nothing to overwrite.", bar full, nothing written, no message) and after a failure, which it
// has already reported: one failure message through the view quoting the error, then the file
// closed, the busy state left, the bar cleared and the status "Failed.". Bytes written before a
// failure stay in the file. Never throws.
//
// The caller has checked path with FileExists, passes with GetPassCount (1 or more) and pattern
// against the catalogue; a pass count below 1 or an unknown pattern is reported as a failure
// rather than written.
bool OverwriteFile(const std::string& path, std::int32_t passes, std::int32_t pattern,
                   OverwriteContext& context);

}  // namespace velloran
