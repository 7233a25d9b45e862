// The small files of one folder, overwritten pass by pass as one batch.
//
// A small file's pass is written in a moment; what it costs is the flush that must put it on the
// device before the next pass begins, for every flush makes the device empty its cache. So the
// batch writes one pass of every file, holds them all with one flush of the file system, checks
// each file's extents after it, and only then begins the next pass. Each file keeps everything a
// run of its own has: its checks, its extent proof after each pass, its reading back, its storage
// verdict and its record. The view hears each file's run whole and in turn once the batch is
// done, as if the files had run one after another; only the window's own events are handled as
// they come, so that a stop can be asked for during the batch.

#include <algorithm>
#include <functional>
#include <memory>

#include "job_runner.h"
#include "velloran/run/run_texts.h"

namespace velloran::job_detail {

// Keeps what one file's run tells its view until the file's turn, and hands the window's events
// on at once. (Outside an anonymous namespace, as SharedFlushFile holds one.)
class HeldRunView final : public OverwriteView {
public:
    explicit HeldRunView(OverwriteView& live) : live_(live) {}

    void SetBusy(bool busy) override {
        held_.emplace_back([busy](OverwriteView& view) { view.SetBusy(busy); });
    }
    void ShowProgress(const RunProgress& progress) override {
        held_.emplace_back([progress](OverwriteView& view) { view.ShowProgress(progress); });
    }
    void PumpEvents() override { live_.PumpEvents(); }
    void ShowFailure(const RunFailure& failure) override {
        held_.emplace_back([failure](OverwriteView& view) { view.ShowFailure(failure); });
    }
    void ShowEnd(const RunEnd& end) override {
        held_.emplace_back([end](OverwriteView& view) { view.ShowEnd(end); });
    }

    // Tells view everything held, in order. The run is over: a view that throws cannot fail it,
    // so what it throws is not let out of the job.
    void TellTo(OverwriteView& view) {
        for (const auto& told : held_) {
            try {
                told(view);
            } catch (...) {
            }
        }
        held_.clear();
    }

private:
    OverwriteView& live_;
    std::vector<std::function<void(OverwriteView&)>> held_;
};

struct SharedFlushFile {
    SharedFlushFile(SmallFile& file, const JobContext& job)
        : Small(file), View(job.View), Context{View,     job.Files,   job.Random, job.Numbers,
                                               job.Stop, job.Records, job.Folders} {}

    SmallFile& Small;
    HeldRunView View;
    RunContext Context;
    // The lines its preparation told, held until its turn.
    std::vector<JobEvent> Lines;
    std::optional<StorageVerdict> Storage;
    // Prepared (its lines and storage are known); not begun while false.
    bool Prepared = false;
    // Refused for its storage: never opened.
    bool Refused = false;
    std::optional<SteppedOverwrite> Run;

    bool Live() const { return Run && !Run->Ended(); }
};

bool Job::SharesFlushes(const FileInFolder& file, std::uint64_t length) const {
    return file.FolderFd >= 0 && !file.Target.ViaLink && file.Target.OtherNames == 0 &&
           !options_.FinalZeros && length <= kSharedFlushFileBytes;
}

void Job::RunSmallFiles(FolderBatch& batch) {
    if (batch.Small.empty()) {
        return;
    }
    std::vector<SmallFile> small = std::move(batch.Small);
    batch.Small.clear();
    batch.SmallBytes = 0;
    std::vector<std::unique_ptr<SharedFlushFile>> files;
    files.reserve(small.size());
    for (SmallFile& file : small) {
        // The folder's descriptor as the batch has it now: a walk's target is reached through it.
        if (file.Target.FolderFd >= 0) {
            file.Target.FolderFd = batch.Fd;
        }
        files.push_back(std::make_unique<SharedFlushFile>(file, context_));
    }
    bool stopped = false;
    std::vector<SharedFlushFile*> written;
    for (std::int32_t pass = 1; pass <= options_.Passes && !stopped; ++pass) {
        written.clear();
        for (const auto& file : files) {
            // As a run of its own looks after every chunk, before each file's pass: what is
            // written so far is flushed below, and every file keeps the passes held.
            if (Stopping()) {
                stopped = true;
                break;
            }
            if (pass == 1 && !BeginShared(*file, batch)) {
                continue;
            }
            if (file->Live() && file->Run->WritePass()) {
                written.push_back(file.get());
            }
        }
        HoldPass(written);
    }
    for (const auto& file : files) {
        // A file whose every pass was held before the stop is complete, as a run of its own
        // that met the stop after its last chunk is.
        if (file->Live()) {
            if (stopped && file->Run->Result().Pass < options_.Passes) {
                file->Run->Stop();
            } else {
                file->Run->Finish();
            }
        }
    }
    // A stop met in the batch ends the job there, as it would have in a run of the file it met:
    // the names the walk queued after that file stay as they are, untouched, as the rest of the
    // walk does. Names queued while the files are told are those of the files done.
    const std::size_t queued = batch.Names.size();
    std::optional<std::size_t> cut;
    for (const auto& file : files) {
        const bool stoppedHere =
            !file->Prepared || (file->Run && file->Run->Result().Ending == RunEnding::Stopped);
        if (stoppedHere && !cut) {
            cut = file->Small.NamesBefore;
        }
        if (!TellShared(*file, batch)) {
            batch.LeftSomething = true;
        }
    }
    if (cut && *cut < queued) {
        batch.Names.erase(batch.Names.begin() + static_cast<std::ptrdiff_t>(*cut),
                          batch.Names.begin() + static_cast<std::ptrdiff_t>(queued));
    }
}

bool Job::BeginShared(SharedFlushFile& file, FolderBatch& batch) {
    const TargetFile& target = file.Small.Target;
    file.Prepared = true;
    heldLines_ = &file.Lines;
    file.Storage = Prepare({target, batch.Fd, file.Small.Name, batch});
    heldLines_ = nullptr;
    if (file.Storage && file.Storage->Answer == StorageAnswer::NotInPlace &&
        options_.RefuseUnsafe) {
        file.Refused = true;
        return false;
    }
    file.Run.emplace(RequestFor(target), file.Context);
    return file.Run->Begin();
}

void Job::HoldPass(const std::vector<SharedFlushFile*>& written) {
    std::vector<bool> done(written.size(), false);
    for (std::size_t first = 0; first < written.size(); ++first) {
        if (done[first]) {
            continue;
        }
        // One flush per file system, through the file opened first: its descriptor has seen
        // every write since, so a write that failed on the way to the device is reported there.
        // A file alone on its file system is flushed by itself, without the others' writes.
        const std::uint64_t device = written[first]->Small.Target.Identity.Device;
        const bool alone = std::none_of(written.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                        written.end(), [&](const SharedFlushFile* other) {
                                            return other->Small.Target.Identity.Device == device;
                                        });
        std::optional<FileError> failure;
        try {
            if (alone) {
                written[first]->Run->File().Flush();
            } else {
                written[first]->Run->File().FlushFileSystem();
            }
        } catch (const FileError& error) {
            failure = error;
        }
        for (std::size_t i = first; i < written.size(); ++i) {
            if (done[i] || written[i]->Small.Target.Identity.Device != device) {
                continue;
            }
            done[i] = true;
            if (failure) {
                written[i]->Run->PassLost(*failure);
            } else {
                written[i]->Run->PassHeld();
            }
        }
    }
}

bool Job::TellShared(SharedFlushFile& file, FolderBatch& batch) {
    const TargetFile& target = file.Small.Target;
    for (const JobEvent& line : file.Lines) {
        Tell(line);
    }
    if (!file.Prepared) {
        // The stop came before this file's turn: nothing of it was looked at or written, as
        // nothing is of the files a walk that stopped never reached.
        return false;
    }
    if (file.Refused) {
        Refuse(target.Path, JobRefusal::UnsafeStorage, {}, target.Identity, file.Storage);
        ListNotDone(target.Identity);
        return false;
    }
    BeginRun(target, file.Small.Length);
    file.View.TellTo(context_.View);
    passesBeforeStop_ = file.Run->Result().Completed();
    const bool done = AfterRun({target, batch.Fd, file.Small.Name, batch}, file.Run->Result(),
                               file.Storage, file.Small.Length);
    passesBeforeStop_ = false;
    return done;
}

}  // namespace velloran::job_detail
