/*
 * Turns the facts gathered about a file's storage into a verdict: whether an overwrite lands on
 * the blocks that held the old contents, for what reason, and an explanation in translated words.
 * ClassifyStorage is the way in. It has ClassifyOwn judge the file's own file system, where the
 * first matching test decides, then judges each backing image in the same way and keeps the worst
 * answer. The code makes no system calls and keeps no state between calls; it works from the facts
 * passed in and the table behind FileSystemNamed.
 */
#include "velloran/storage/storage_verdict.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "velloran/storage/file_systems.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

// The kind the table gives a file system's name; unknown names have none.
std::optional<FileSystemKind> KindOf(std::string_view name) {
    const FileSystemInfo* info = FileSystemNamed(name);
    // An empty optional equals no kind, so an unknown name fails every comparison with a kind in
    // the callers and needs no check of its own.
    return info ? std::optional(info->Kind) : std::nullopt;
}

// Compares whole options: "data=journal" is not found in a list that holds only "data=ordered". An
// empty list gives false.
bool HasOption(const StorageFacts& facts, std::string_view option) {
    return std::find(facts.MountOptions.begin(), facts.MountOptions.end(), option) !=
           facts.MountOptions.end();
}

// What reason means for the old contents, in words; fs is the file system's name, fit to show.
std::string ReasonText(StorageReason reason, const std::string& fs) {
    // The reasons whose sentence names the file system go through Args, which fills in the name
    // after translation, so the translated text stays one fixed sentence.
    switch (reason) {
        case StorageReason::OverwritesInPlace:
            return Args(Tr("The file system that holds the file (%1) writes each pass over the "
                           "blocks that held the old contents."),
                        {fs});
        case StorageReason::CopyOnWrite:
            return Args(Tr("The file system that holds the file (%1) writes changed data to new "
                           "blocks (copy-on-write). The old contents stay in the blocks the file "
                           "used before, until the file system happens to reuse them, so "
                           "overwriting the file does not remove them."),
                        {fs});
        case StorageReason::LogStructured:
            return Args(Tr("The file system that holds the file (%1) writes every change to a new "
                           "place on the disk (log-structured). The old contents stay where they "
                           "were until the file system cleans up, so overwriting the file does "
                           "not remove them."),
                        {fs});
        case StorageReason::DataJournal:
            return Tr(
                "The file system journals file data as well as its own records: what is "
                "written to the file also goes to the journal, where copies of the old "
                "contents can stay after the overwrite.");
        case StorageReason::SharedBlocks:
            return Tr(
                "Some of the file's blocks are shared with another file or a snapshot. The "
                "file system writes the new data to new blocks and the other copy keeps the "
                "old contents.");
        case StorageReason::InlineData:
            return Tr(
                "The file is small enough that the file system keeps it inside its own "
                "records, which are written anew or copied to a journal rather than "
                "overwritten where they lie; copies of the old contents can stay on the "
                "disk.");
        case StorageReason::OverlayLowerLayer:
            return Tr(
                "The file comes from a lower, read-only layer of an overlay. Writing to it "
                "changes a copy in the upper layer; the original in the lower layer keeps "
                "the old contents.");
        case StorageReason::OverlayLayersUnknown:
            return Tr(
                "The file is on an overlay whose layers Velloran could not look at. A copy "
                "of the file may sit in a lower layer, which an overwrite does not reach.");
        case StorageReason::MemoryWithSwap:
            return Args(Tr("The file is held in memory (%1) and swap is in use: parts of it may "
                           "have been written to the swap area, where the old contents stay."),
                        {fs});
        case StorageReason::NetworkFileSystem:
            return Args(Tr("The file is on a network file system (%1). Velloran cannot see how the "
                           "other machine stores it: it may keep snapshots, backups or other "
                           "copies of the old contents."),
                        {fs});
        case StorageReason::UserSpaceFileSystem:
            return Args(Tr("The file is on a FUSE file system (%1), run by a program that Velloran "
                           "cannot see into; it may store the data elsewhere and keep copies of "
                           "the old contents."),
                        {fs});
        case StorageReason::FlashStorage:
            return Tr(
                "The file is on flash storage (an SSD, a memory card or a USB stick). The "
                "drive spreads its writes over its cells (wear levelling) and may keep the "
                "old contents in cells that no file system can reach. Only the drive's own "
                "secure erase, or full-disk encryption set up before the data was written, "
                "reaches them.");
        case StorageReason::UnknownFileSystem:
            break;
    }
    // An empty name would leave a hole in the second sentence, so it gets one without a name.
    return fs.empty() ? Tr("Velloran could not find out which file system holds the file, so it "
                           "cannot tell whether the old contents will survive.")
                      : Args(Tr("Velloran does not know how the %1 file system stores changes, so "
                                "it cannot tell whether the old contents will survive."),
                             {fs});
}

// Takes answer and reason as given and does not check that they fit each other; that is up to the
// caller.
StorageVerdict Verdict(StorageAnswer answer, StorageReason reason, const StorageFacts& facts) {
    // A crafted mount could carry control characters in the name.
    std::string text = ReasonText(reason, ShownName(facts.FileSystem));
    // Old copies that the file system has let go of lie in its free blocks (a journal is
    // written over as new data passes through it), where a wipe of the free space reaches them.
    if (reason == StorageReason::CopyOnWrite || reason == StorageReason::LogStructured ||
        reason == StorageReason::DataJournal) {
        // Other reasons get no such advice: with shared blocks or a lower overlay layer, for
        // instance, the old copy is still in use and so is not free space. The joining space stays
        // outside the translated text.
        text +=
            " " + Tr("Wiping the free space after deleting the file (File > Wipe free space..., "
                     "or velloran-cli --free-space) overwrites the copies that the file "
                     "system has let go of.");
    }
    return {answer, reason, std::move(text)};
}

// The order of the tests is the rule here. Those that prove the old contents can stay come before
// those that only leave doubt, and InPlace is reached only when all of them have failed. A file
// with shared blocks on an overlay whose layers are unknown thus gets NotInPlace, not CannotTell.
// Facts left unset count as false, except InLowerLayer, whose absence has a test of its own.
StorageVerdict ClassifyOwn(const StorageFacts& facts) {
    using enum StorageAnswer;
    using enum StorageReason;
    const std::string_view fs = facts.FileSystem;
    const std::optional<FileSystemKind> kind = KindOf(fs);
    // Looked up besides the kind because the journal test needs CanJournalData; null for an
    // unknown name.
    const FileSystemInfo* info = FileSystemNamed(fs);

    // Comes first because a write then goes to a copy in the upper layer, whatever the file system
    // would do with it.
    if (facts.OnOverlay && facts.InLowerLayer.value_or(false)) {
        return Verdict(NotInPlace, OverlayLowerLayer, facts);
    }
    // btrfs writes in place the files that have copy-on-write turned off (chattr +C).
    const bool copyOnWriteOff = fs == "btrfs" && facts.NoCopyOnWrite.value_or(false);
    // A btrfs file with copy-on-write off goes on to the later tests, since shared blocks or
    // inline data can still keep its old contents.
    if (kind == FileSystemKind::CopyOnWrite && !copyOnWriteOff) {
        return Verdict(NotInPlace, CopyOnWrite, facts);
    }
    if (kind == FileSystemKind::LogStructured) {
        return Verdict(NotInPlace, LogStructured, facts);
    }
    // Either the file's own fact or the mount option is enough, but both are ignored where the
    // table says that the file system cannot journal data. The null check must stay in front of
    // the member access.
    if (info != nullptr && info->CanJournalData &&
        (facts.JournalsData.value_or(false) || HasOption(facts, "data=journal"))) {
        return Verdict(NotInPlace, DataJournal, facts);
    }
    if (facts.SharedBlocks.value_or(false)) {
        return Verdict(NotInPlace, SharedBlocks, facts);
    }
    if (facts.InlineData.value_or(false)) {
        return Verdict(NotInPlace, InlineData, facts);
    }
    // Tests the name, not the Memory kind, because not every memory file system can be swapped
    // out: ramfs pages never are. The noswap option keeps tmpfs out of swap as well.
    if (fs == "tmpfs" && facts.SwapActive && !HasOption(facts, "noswap")) {
        return Verdict(NotInPlace, MemoryWithSwap, facts);
    }
    if (kind == FileSystemKind::Network) {
        return Verdict(CannotTell, NetworkFileSystem, facts);
    }
    if (kind == FileSystemKind::UserSpace) {
        return Verdict(CannotTell, UserSpaceFileSystem, facts);
    }
    // InLowerLayer has three states: true was answered above, unset ends here, and false lets the
    // file be judged by its file system alone.
    if (facts.OnOverlay && !facts.InLowerLayer) {
        return Verdict(CannotTell, OverlayLayersUnknown, facts);
    }
    // copyOnWriteOff is named here because such a file still has the CopyOnWrite kind. Flash is
    // considered only at this point, so it weakens an InPlace answer to CannotTell and never hides
    // a more definite reason.
    if (kind == FileSystemKind::InPlace || kind == FileSystemKind::Memory || copyOnWriteOff) {
        return facts.OnFlash.value_or(false) ? Verdict(CannotTell, FlashStorage, facts)
                                             : Verdict(InPlace, OverwritesInPlace, facts);
    }
    return Verdict(CannotTell, UnknownFileSystem, facts);
}

// Only the order of the numbers matters. Spelling it out keeps the ranking independent of the
// order in which the enum declares its values.
int Severity(StorageAnswer answer) {
    switch (answer) {
        case StorageAnswer::NotInPlace:
            return 2;
        case StorageAnswer::CannotTell:
            return 1;
        case StorageAnswer::InPlace:
            break;
    }
    return 0;
}

}  // namespace

StorageVerdict ClassifyStorage(const StorageFacts& facts) {
    StorageVerdict verdict = ClassifyOwn(facts);
    // The image file under a loop device keeps what the image's blocks held, whatever the file
    // system inside it does: the worse of the two answers stands.
    for (const StorageFacts& image : facts.BackingFiles) {
        // The recursion covers an image that itself lies in another image, and ends at facts
        // without backing files.
        StorageVerdict below = ClassifyStorage(image);
        // Strictly greater, so a tie keeps the earlier explanation: CannotTell (1) for the file
        // gives way to NotInPlace (2) for the image, but not to another CannotTell.
        if (Severity(below.Answer) > Severity(verdict.Answer)) {
            // Added once for each level the answer climbs, so a verdict from two images down
            // begins with this sentence twice.
            below.Explanation = Tr("The file system that holds the file lies in an image file on "
                                   "other storage (a loop device).") +
                                " " + below.Explanation;
            verdict = std::move(below);
        }
    }
    return verdict;
}

// False for a name the table does not know, as well as for every kind other than Memory.
bool KeepsNoExtentMap(std::string_view fileSystem) {
    return KindOf(fileSystem) == FileSystemKind::Memory;
}

}  // namespace velloran
