#pragma once

// What the engine is lent to act: one definition for one file's run (RunContext) and for a job of
// many (JobContext), which differ only in what their view can be told.

#include "velloran/fill/random_source.h"
#include "velloran/run/stop_request.h"
#include "velloran/target/file_services.h"
#include "velloran/target/folder_operations.h"
#include "velloran/text/number_format.h"

namespace velloran {

class RecordSink;

// The references are kept only while the run or the job runs.
template <typename ViewKind>
struct EngineContext {
    // What the front end shows: a run's progress, failure and end; a job's lines besides.
    ViewKind& View;
    FileServices& Files;
    // The random patterns draw from it; it is left where the draws end, so that the next run (the
    // next file of a job) goes on with the sequence.
    RandomSource& Random;
    NumberFormat Numbers = NumberFormat::User();
    // Looked at after every chunk and between targets; null when nobody can stop.
    const StopRequest* Stop = nullptr;
    // When given, a job hands it one record per target it counts in its summary (complete, may
    // survive, refused, failed) and one for the target a stop met, each once the target is done
    // (its deletion too), in the order they ended. A single run keeps none itself.
    RecordSink* Records = nullptr;
    // What a job changes folders' entries through when it erases names; null: the system's calls.
    FolderOperations* Folders = nullptr;

    // The same things lent with a view of a wider kind (a job's view for one of its runs).
    template <typename Wider>
    EngineContext<Wider> As() const {
        return {View, Files, Random, Numbers, Stop, Records, Folders};
    }
};

}  // namespace velloran
