/*
 * Turns a job's events into the translated lines shown for them and sorts each kind into note,
 * warning, result or error. JobEventLines is the way in: it words NotDeleted itself and hands
 * every other kind to EventText, which picks a fixed sentence, asks a helper or returns the words
 * the event carries. Sentences about removed names mostly pass through ErasedText, so that none
 * claims an erased name when the event says otherwise. LineOf works apart from this and looks at
 * the kind alone.
 */
#include "velloran/erase/target_deletion.h"
#include "velloran/job/job_events.h"
#include "velloran/run/run_texts.h"
#include "velloran/target/target_file.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

// The words for a name that is neither a file nor a folder, as each of the three things said of
// it: left as it is, removed with its name erased first, removed under its own name.
struct SpecialTexts {
    // These point to untranslated literals marked with TrNoop, so whoever uses one must pass it
    // through Tr.
    const char* Left;
    const char* Erased;
    const char* Removed;
};

SpecialTexts SpecialWords(SpecialKind kind) {
    switch (kind) {
        case SpecialKind::Link:
            return {TrNoop("A symbolic link, not followed, left as it is."),
                    TrNoop("A symbolic link, not followed; its name was erased and removed."),
                    TrNoop("A symbolic link, not followed; its name was removed.")};
        case SpecialKind::Pipe:
            return {TrNoop("A named pipe, not opened, left as it is."),
                    TrNoop("A named pipe, not opened; its name was erased and removed."),
                    TrNoop("A named pipe, not opened; its name was removed.")};
        case SpecialKind::Socket:
            return {TrNoop("A socket, not opened, left as it is."),
                    TrNoop("A socket, not opened; its name was erased and removed."),
                    TrNoop("A socket, not opened; its name was removed.")};
        // Device leaves the switch for the return below it, which also gives every path through
        // the function a value.
        case SpecialKind::Device:
            break;
    }
    return {TrNoop("A device, not opened, left as it is."),
            TrNoop("A device, not opened; its name was erased and removed."),
            TrNoop("A device, not opened; its name was removed.")};
}

// The text for a name removed without overwriting: erasedText where its name was replaced by
// random ones first, else removedText, which makes no such claim, and the note that says so.
std::string ErasedText(const char* erasedText, const char* removedText, const ErasedName& erased) {
    // For a removed folder this gives "Folder deleted, its name erased." when NameErased is set,
    // else "Folder deleted." followed by the note.
    if (erased.NameErased) {
        return Tr(erasedText);
    }
    return Tr(removedText) + " " + Tr(kNameNotErasedNote);
}

std::string RefusalText(const JobEvent& event) {
    switch (event.Refusal) {
        case JobRefusal::FolderNotFile:
            return Tr("That is a folder, not a file.");
        case JobRefusal::UnsafeStorage:
            return Tr("Not overwritten: the old contents would survive on this storage.");
        case JobRefusal::NotOverwritten:
            return Tr(
                "Not deleted: this name was added or replaced after the overwrite, so it "
                "stays.");
        // These two refusals have no fixed sentence; the event's own words are returned as they
        // are.
        case JobRefusal::FileCheck:
        case JobRefusal::Walk:
            break;
    }
    return event.Words;
}

// Rebuilds just enough of a TargetFile for DeletedText from what the event carries. A non-empty
// LinkedFile marks a target reached through a link and becomes the final path; otherwise the final
// path is the path itself. The other fields keep their defaults.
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
            return Tr(SpecialWords(event.Special).Left);
        case JobEventKind::MetAgain:
            return Tr(
                "Already overwritten: this file was named more than once (directly, through "
                "a folder or by another name).");
        case JobEventKind::FolderStays:
            return Tr("The folder stays: something inside it was left.");
        case JobEventKind::WorkingFolderStays:
            return Tr("The folder stays: it is the program's working folder or holds it.");
        case JobEventKind::SpecialRemoved: {
            const SpecialTexts texts = SpecialWords(event.Special);
            return ErasedText(texts.Erased, texts.Removed, event.Erased);
        }
        case JobEventKind::FolderRemoved:
            return ErasedText(TrNoop("Folder deleted, its name erased."), TrNoop("Folder deleted."),
                              event.Erased);
        case JobEventKind::NotMadeWritable:
            // TRANSLATORS: %1 is the system's reason.
            return Args(Tr("Could not make the file writable: %1"), {event.Words});
        case JobEventKind::FileDeleted:
            return DeletedFileText(event);
        case JobEventKind::EmptyFileDeleted:
            return ErasedText(TrNoop("The empty file was deleted, its name erased."),
                              TrNoop("The empty file was deleted."), event.Erased);
        case JobEventKind::FileErased:
            return ErasedText(TrNoop("File deleted, its name erased."), TrNoop("File deleted."),
                              event.Erased);
        case JobEventKind::OtherNameRemoved: {
            // One sentence serves both cases because it says nothing of erasing. Only the note
            // tells them apart, added when the name was not erased.
            const char* removed =
                TrNoop("This other name of a file already overwritten was removed.");
            return ErasedText(removed, removed, event.Erased);
        }
        case JobEventKind::Refused:
            return RefusalText(event);
        case JobEventKind::NameNotRemoved:
            // Without a stored failure the line is empty, since there is no reason to word.
            return event.Failure ? DeletionFailureText(*event.Failure) : std::string();
        case JobEventKind::StoppedDeleting:
            // The one count is given both as the pass reached and as the total, so an event with
            // Passes 3 is worded as pass 3 of 3.
            return StoppedText(StopPoint::Deleting, event.Passes, event.Passes);
        // The first three kinds bring their finished text in Words, returned without a further Tr.
        // NotDeleted is listed only to complete the switch, as JobEventLines handles it before
        // coming here.
        case JobEventKind::TargetNote:
        case JobEventKind::StorageWarning:
        case JobEventKind::PlacementWarning:
        case JobEventKind::NotDeleted:
            break;
    }
    return event.Words;
}

}  // namespace

// Each kind is named and there is no default, so a compiler that checks switches over enums can
// point out a new kind left unsorted. Until it is sorted, such a kind would come out as an error.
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
        // These kinds leave the switch for the return after it and are shown as errors, among them
        // a stop during deletion.
        case JobEventKind::Refused:
        case JobEventKind::NotDeleted:
        case JobEventKind::NameNotRemoved:
        case JobEventKind::StoppedDeleting:
            break;
    }
    return JobLine::Error;
}

// Gives one line for every kind but NotDeleted, which gives two: what became of the file, then the
// reason.
std::vector<std::string> JobEventLines(const JobEvent& event) {
    if (event.Kind != JobEventKind::NotDeleted) {
        return {EventText(event)};
    }
    // The first line depends on whether the file had already been emptied. The second is an empty
    // string when no failure is stored, so this kind yields two elements either way and a caller
    // must expect a blank one.
    return {Tr(event.Erased.Emptied ? kEmptiedNotDeletedText : kNotDeletedText),
            event.Failure ? DeletionFailureText(*event.Failure) : std::string()};
}

}  // namespace velloran
