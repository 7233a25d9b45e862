#include <string_view>
#include <utility>

#include "velloran/erase/target_deletion.h"
#include "velloran/job/job_events.h"
#include "velloran/run/run_texts.h"
#include "velloran/target/target_file.h"

namespace velloran {

namespace {

constexpr const char* kNamedTwiceNote =
    "Already overwritten: this file was named more than once (directly, through a folder or by "
    "another name).";
constexpr const char* kUnsafeRefusal =
    "Not overwritten: the old contents would survive on this storage.";
constexpr const char* kFolderKeptNote = "The folder stays: something inside it was left.";
constexpr const char* kWorkingFolderNote =
    "The folder stays: it is the program's working folder or holds it.";
constexpr const char* kEmptyDeletedText = "The empty file was deleted, its name erased.";
constexpr const char* kOtherNameDeletedText =
    "This other name of a file already overwritten was removed.";
constexpr const char* kErasedText = "File deleted, its name erased.";
constexpr const char* kFolderDeletedText = "Folder deleted, its name erased.";
constexpr const char* kNotAFolderWalkNote = "That is a folder, not a file.";
constexpr const char* kNotOverwrittenNote =
    "Not deleted: this name was added or replaced after the overwrite, so it stays.";
constexpr const char* kNotMadeWritable = "Could not make the file writable: ";

// The words for a name that is neither a file nor a folder.
std::string SpecialWords(SpecialKind kind) {
    switch (kind) {
        case SpecialKind::Link:
            return "A symbolic link, not followed";
        case SpecialKind::Pipe:
            return "A named pipe, not opened";
        case SpecialKind::Socket:
            return "A socket, not opened";
        case SpecialKind::Device:
            break;
    }
    return "A device, not opened";
}

// doneText for a name removed without overwriting, with the truth about its renames: where none
// was possible, its claim that the name was erased goes.
std::string ErasedText(const std::string& doneText, const ErasedName& erased) {
    if (erased.NameErased) {
        return doneText;
    }
    std::string text = doneText;
    for (const auto& [claim, plain] :
         {std::pair<std::string_view, std::string_view>{", its name erased.", "."},
          {"; its name was erased and removed.", "; its name was removed."}}) {
        if (text.ends_with(claim)) {
            text.replace(text.size() - claim.size(), claim.size(), plain);
        }
    }
    return text + " " + kNameNotErasedNote;
}

std::string RefusalText(const JobEvent& event) {
    switch (event.Refusal) {
        case JobRefusal::FolderNotFile:
            return kNotAFolderWalkNote;
        case JobRefusal::UnsafeStorage:
            return kUnsafeRefusal;
        case JobRefusal::NotOverwritten:
            return kNotOverwrittenNote;
        case JobRefusal::FileCheck:
        case JobRefusal::Walk:
            break;
    }
    return event.Words;
}

std::string DeletedFileText(const JobEvent& event) {
    TargetFile target;
    target.Path = event.Path;
    target.ViaLink = !event.LinkedFile.empty();
    target.FinalPath = target.ViaLink ? event.LinkedFile : event.Path;
    return DeletedText(target, event.Erased);
}

// The one line of every event but NotDeleted.
std::string EventText(const JobEvent& event) {
    switch (event.Kind) {
        case JobEventKind::SpecialLeft:
            return SpecialWords(event.Special) + ", left as it is.";
        case JobEventKind::MetAgain:
            return kNamedTwiceNote;
        case JobEventKind::FolderStays:
            return kFolderKeptNote;
        case JobEventKind::WorkingFolderStays:
            return kWorkingFolderNote;
        case JobEventKind::SpecialRemoved:
            return ErasedText(SpecialWords(event.Special) + "; its name was erased and removed.",
                              event.Erased);
        case JobEventKind::FolderRemoved:
            return ErasedText(kFolderDeletedText, event.Erased);
        case JobEventKind::NotMadeWritable:
            return kNotMadeWritable + event.Words;
        case JobEventKind::FileDeleted:
            return DeletedFileText(event);
        case JobEventKind::EmptyFileDeleted:
            return ErasedText(kEmptyDeletedText, event.Erased);
        case JobEventKind::FileErased:
            return ErasedText(kErasedText, event.Erased);
        case JobEventKind::OtherNameRemoved:
            return ErasedText(kOtherNameDeletedText, event.Erased);
        case JobEventKind::Refused:
            return RefusalText(event);
        case JobEventKind::NameNotRemoved:
            return event.Failure ? DeletionFailureText(*event.Failure) : std::string();
        case JobEventKind::StoppedDeleting:
            return StoppedText(StopPoint::Deleting, event.Passes, event.Passes);
        case JobEventKind::TargetNote:
        case JobEventKind::StorageWarning:
        case JobEventKind::PlacementWarning:
        case JobEventKind::NotDeleted:
            break;
    }
    return event.Words;
}

}  // namespace

JobLine LineOf(JobEventKind kind) {
    switch (kind) {
        case JobEventKind::SpecialLeft:
        case JobEventKind::MetAgain:
        case JobEventKind::TargetNote:
        case JobEventKind::FolderStays:
        case JobEventKind::WorkingFolderStays:
        case JobEventKind::SpecialRemoved:
        case JobEventKind::FolderRemoved:
            return JobLine::Note;
        case JobEventKind::NotMadeWritable:
        case JobEventKind::StorageWarning:
        case JobEventKind::PlacementWarning:
            return JobLine::Warning;
        case JobEventKind::FileDeleted:
        case JobEventKind::EmptyFileDeleted:
        case JobEventKind::FileErased:
        case JobEventKind::OtherNameRemoved:
            return JobLine::Result;
        case JobEventKind::Refused:
        case JobEventKind::NotDeleted:
        case JobEventKind::NameNotRemoved:
        case JobEventKind::StoppedDeleting:
            break;
    }
    return JobLine::Error;
}

std::vector<std::string> JobEventLines(const JobEvent& event) {
    if (event.Kind != JobEventKind::NotDeleted) {
        return {EventText(event)};
    }
    return {event.Erased.Emptied ? kEmptiedNotDeletedText : kNotDeletedText,
            event.Failure ? DeletionFailureText(*event.Failure) : std::string()};
}

}  // namespace velloran
