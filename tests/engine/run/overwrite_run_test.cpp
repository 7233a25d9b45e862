/*
 * Tests a whole overwrite run against fake file services and a recording view, so that file calls,
 * progress reports and messages can be checked in order. A test adds a file, may arrange a
 * failure, a change or a stop through the fakes, then calls OverwriteFile, mostly by way of RunFor
 * or Run. The run reads the length, opens the file once for writing, and for each pass checks the
 * file, writes it in chunks and flushes it. The last tests compare the bytes with those of a
 * single-threaded fill and count the threads left behind.
 */
#include "velloran/run/overwrite_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "support/engine_test_support.h"
#include "support/fake_file_services.h"
#include "support/recording_view.h"
#include "velloran/fill/fill_buffer.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/target/file_texts.h"

namespace velloran {
namespace {

using testing::FakeFileServices;
using testing::FileCall;
using testing::FileOp;
using testing::RecordingView;

constexpr const char* kPath = "/data/old notes.txt";
// Differs from 0x00 and 0xFF, so a byte that a run of zeros or ones never reached can be told from
// one it wrote.
constexpr std::uint8_t kOld = 0x5A;
// Used for the run's random source and again for the fill it is compared with, which must make the
// same draws.
constexpr std::uint64_t kSeed = 99;

class OverwriteRunTest : public ::testing::Test {
protected:
    // Has to come before RunFor, which puts target_ into the request.
    void AddFile(std::size_t length) {
        target_ = files_.AddFile(kPath, std::vector<std::uint8_t>(length, kOld));
    }

    // The description is left empty; the closing text names the pattern all the same. The
    // request's last field, which asks for the reading back, is left at its default.
    RunResult RunFor(std::int32_t passes, std::int32_t pattern) {
        const OverwriteRequest request{target_, passes, pattern, custom_, ""};
        RunContext context{view_, files_, random_, NumberFormat{",", "."}, &stop_};
        return OverwriteFile(request, context);
    }

    bool Run(std::int32_t passes, std::int32_t pattern) {
        return RunFor(passes, pattern).Completed();
    }

    // The offset and size of each write in call order, with the passes one after the other.
    std::vector<std::pair<std::int64_t, std::size_t>> WritePlaces() const {
        std::vector<std::pair<std::int64_t, std::size_t>> places;
        for (const FileCall& write : files_.Writes()) {
            places.emplace_back(write.Offset, write.Size);
        }
        return places;
    }

    FakeFileServices files_;
    TargetFile target_;
    // The request's custom bytes.
    std::vector<std::uint8_t> custom_;
    RandomSource random_{kSeed};
    RecordingView view_;
    StopRequest stop_;
};

TEST_F(OverwriteRunTest, TwoPassesOverAHundredThousandBytes) {
    AddFile(100000);
    ASSERT_TRUE(Run(2, PatternZeros));

    // The file splits into chunks of 65,536 and 34,464 bytes, and the percentage is of both passes
    // together: 65,536 of 200,000 is 32.8%, shown as 33%, and 165,536 is 82.8%, shown as 83%.
    EXPECT_EQ(view_.Statuses, (std::vector<std::string>{
                                  "Pass 1 of 2  -  33%",
                                  "Pass 1 of 2  -  50%",
                                  "Pass 2 of 2  -  83%",
                                  "Pass 2 of 2  -  100%",
                                  "Done. Overwrote 100,000 bytes x 2 pass(es) with zeros (0x00).",
                              }));
    // Four values come from the four chunks; the fifth, a second 1.0, comes with the closing text.
    EXPECT_EQ(view_.Progress,
              (std::vector<double>{65536 / 200000.0, 0.5, 165536 / 200000.0, 1.0, 1.0}));
    // The passes whose every byte is written, as the stop question tells them: a pass counts once
    // its last chunk is written.
    std::vector<std::int64_t> passesWritten;
    for (const RunProgress& step : view_.Steps) {
        EXPECT_EQ(step.Phase, RunPhase::Writing);
        EXPECT_EQ(step.Passes, 2);
        passesWritten.push_back(step.PassesWritten);
    }
    // The third value is still 1 because pass 2 has then written only its first chunk.
    EXPECT_EQ(passesWritten, (std::vector<std::int64_t>{0, 1, 1, 2}));
    EXPECT_EQ(WritePlaces(), (std::vector<std::pair<std::int64_t, std::size_t>>{
                                 {0, 65536}, {65536, 34464}, {0, 65536}, {65536, 34464}}));
    EXPECT_EQ(view_.Calls.front(), "SetBusy(true)");
    EXPECT_EQ(view_.Calls.back(), "SetBusy(false)");
    EXPECT_EQ(std::count(view_.Calls.begin(), view_.Calls.end(), "PumpEvents"), 4);
    EXPECT_TRUE(view_.Failures.empty());
    EXPECT_EQ(files_.Content(kPath), std::vector<std::uint8_t>(100000, 0));
    EXPECT_EQ(files_.OpenHandles(), 0);
}

// Reporting before pumping lets the events handled in the pump find the new progress already in
// the view. After the first chunk 65,536 of 100,000 bytes are written, which shows as 66%.
TEST_F(OverwriteRunTest, EveryChunkIsReportedThenPumped) {
    AddFile(100000);
    ASSERT_TRUE(Run(1, PatternOnes));
    EXPECT_EQ(view_.Calls,
              (std::vector<std::string>{
                  "SetBusy(true)", "ShowProgress(Pass 1 of 1  -  66%)", "PumpEvents",
                  "ShowProgress(Pass 1 of 1  -  100%)", "PumpEvents",
                  "ShowEnd(Done. Overwrote 100,000 bytes x 1 pass(es) with ones (0xff).)",
                  "SetBusy(false)"}));
}

TEST_F(OverwriteRunTest, OneOpenForTheRunEachPassCheckedAndFlushed) {
    AddFile(70000);
    ASSERT_TRUE(Run(2, PatternZeros));
    using enum FileOp;
    // The first three calls only learn the length. After that a single handle for writing serves
    // both passes, and IdentityAt and Length come before each pass and once more after the last,
    // so two passes need three checks. The flush has to precede DropCachedPages, because pages not
    // yet written out cannot simply leave the cache. The 70,000 bytes make two writes a pass.
    EXPECT_EQ(
        files_.Ops(),
        (std::vector<FileOp>{OpenForReading, Length, Close, OpenForWriting, IdentityAt, Length,
                             WriteAt, WriteAt, Flush, DropCachedPages, IdentityAt, Length, WriteAt,
                             WriteAt, Flush, DropCachedPages, IdentityAt, Length, Close}));
}

struct ChunkBorderCase {
    const char* name;
    std::size_t length;
    std::vector<std::pair<std::int64_t, std::size_t>> writes;
    std::vector<std::string> statuses;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const ChunkBorderCase& row, std::ostream* out) {
    *out << row.name;
}

class OverwriteRunEdgeTest : public OverwriteRunTest,
                             public ::testing::WithParamInterface<ChunkBorderCase> {};

TEST_P(OverwriteRunEdgeTest, ChunkBordersAtTheEdges) {
    const ChunkBorderCase& row = GetParam();
    AddFile(row.length);
    ASSERT_TRUE(Run(1, PatternZeros));
    EXPECT_EQ(WritePlaces(), row.writes);
    EXPECT_EQ(view_.Statuses, row.statuses);
    EXPECT_EQ(files_.Content(kPath), std::vector<std::uint8_t>(row.length, 0));
}

// 65,536 of 65,537 bytes is 99.998%, which rounds to 100%, so the last row shows 100% twice. The
// row of exactly one chunk guards against an extra write of no bytes at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteRunEdgeTest,
    ::testing::Values(
        ChunkBorderCase{
            "OneByte",
            1,
            {{0, 1}},
            {"Pass 1 of 1  -  100%", "Done. Overwrote 1 bytes x 1 pass(es) with zeros (0x00)."}},
        ChunkBorderCase{"ExactlyOneChunk",
                        65536,
                        {{0, 65536}},
                        {"Pass 1 of 1  -  100%",
                         "Done. Overwrote 65,536 bytes x 1 pass(es) with zeros (0x00)."}},
        ChunkBorderCase{"OneChunkAndAByte",
                        65537,
                        {{0, 65536}, {65536, 1}},
                        {"Pass 1 of 1  -  100%", "Pass 1 of 1  -  100%",
                         "Done. Overwrote 65,537 bytes x 1 pass(es) with zeros (0x00)."}}),
    [](const auto& row) { return std::string(row.param.name); });

struct PatternBytesCase {
    const char* name;
    std::int32_t pattern;
    std::vector<std::uint8_t> custom;
    // Takes the byte's offset in the file and its value, and says whether the pattern could have
    // put it there.
    std::function<bool(std::size_t, std::uint8_t)> fits;
    bool samePasses;
    // Whether the first two chunks of a pass hold the same bytes: a random pattern that filled
    // one chunk and wrote it all over the file would pass every other column.
    bool chunksAlike;
};
// GoogleTest finds this by the argument's type; without it a row would print as the raw bytes of
// the struct.
void PrintTo(const PatternBytesCase& row, std::ostream* out) {
    *out << row.name;
}

class OverwriteRunPatternTest : public OverwriteRunTest,
                                public ::testing::WithParamInterface<PatternBytesCase> {};

TEST_P(OverwriteRunPatternTest, EveryPatternKeepsTheLengthAndWritesItsBytes) {
    const PatternBytesCase& row = GetParam();
    // Three whole chunks and a short one: enough for two whole chunks to be compared, with a
    // length that is not a multiple of the chunk.
    constexpr std::size_t kLength = 3 * 65536 + 100;
    AddFile(kLength);
    custom_ = row.custom;
    ASSERT_TRUE(Run(2, row.pattern));
    const auto& passes = files_.PassSnapshots();
    ASSERT_EQ(passes.size(), 2u);
    for (const auto& content : passes) {
        ASSERT_EQ(content.size(), kLength);
        for (std::size_t i = 0; i < kLength; ++i) {
            ASSERT_TRUE(row.fits(i, content[i])) << "byte " << i;
        }
    }
    EXPECT_EQ(passes[0] == passes[1], row.samePasses);
    const auto first = passes[0].begin();
    EXPECT_EQ(std::equal(first, first + ChunkSize, first + ChunkSize), row.chunksAlike);
}

// Any byte fits the RandomBytes row, so of its columns only the last two can catch a wrong fill.
// The CustomText row has unlike chunks although its passes agree: 65,536 leaves 1 when divided by
// 3, so the second chunk starts with 'b'.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteRunPatternTest,
    ::testing::Values(
        PatternBytesCase{
            "Zeros", PatternZeros, {}, [](auto, auto b) { return b == 0x00; }, true, true},
        PatternBytesCase{
            "Ones", PatternOnes, {}, [](auto, auto b) { return b == 0xFF; }, true, true},
        PatternBytesCase{
            "RandomBytes", PatternRandomBytes, {}, [](auto, auto) { return true; }, false, false},
        PatternBytesCase{"LettersAndDigits",
                         PatternRandomAlphanumeric,
                         {},
                         [](auto, auto b) {
                             return std::string_view(
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "abcdefghijklmnopqrstuvwxyz0123456789")
                                        .find(static_cast<char>(b)) != std::string_view::npos;
                         },
                         false,
                         false},
        PatternBytesCase{"Digits",
                         PatternRandomDigits,
                         {},
                         [](auto, auto b) { return b >= '0' && b <= '9'; },
                         false,
                         false},
        PatternBytesCase{"CustomByte",
                         PatternCustomByte,
                         {0xAA},
                         [](auto, auto b) { return b == 0xAA; },
                         true,
                         true},
        PatternBytesCase{"CustomText",
                         PatternCustomText,
                         {'a', 'b', 'c'},
                         [](auto i, auto b) { return b == "abc"[i % 3]; },
                         true,
                         false}),
    [](const auto& row) { return std::string(row.param.name); });

// 65,535 is a multiple of 3, so the first chunk ends on an 'a' and the second, a single byte, has
// to go on with 'b'. A fill that began the text anew in each chunk would write 'a' there.
TEST_F(OverwriteRunTest, CustomTextStaysAlignedToTheFilesFirstByte) {
    AddFile(65537);
    custom_ = {'a', 'b', 'c'};
    ASSERT_TRUE(Run(1, PatternCustomText));
    const auto& content = files_.Content(kPath);
    EXPECT_EQ(std::string(content.begin(), content.begin() + 6), "abcabc");
    EXPECT_EQ(content[65535], 'a');
    EXPECT_EQ(content[65536], 'b');
}

// Such a run does not count as completed, and the file is never opened for writing. The 1.0 comes
// with the closing text, as no chunk reported anything.
TEST_F(OverwriteRunTest, AnEmptyFileIsReadButNeitherWrittenNorReported) {
    AddFile(0);
    EXPECT_FALSE(Run(3, PatternZeros));
    EXPECT_EQ(view_.Calls, (std::vector<std::string>{
                               "SetBusy(true)", "ShowEnd(File is empty - nothing to overwrite.)",
                               "SetBusy(false)"}));
    EXPECT_EQ(view_.Progress, std::vector<double>{1.0});
    EXPECT_TRUE(files_.Writes().empty());
    EXPECT_EQ(files_.Calls().size(), 3u);  // open for reading, length, close
}

TEST_F(OverwriteRunTest, LengthsBeyondFourGibibytesAreCoveredCompletely) {
    // Just past what 32 bits hold: a length cut to 32 bits would be 3. In chunks of 65,536 bytes
    // that makes 65,536 whole writes and one of 3 bytes.
    constexpr std::int64_t kLength = (std::int64_t{1} << 32) + 3;
    target_ = files_.AddSizedFile(kPath, kLength);
    ASSERT_TRUE(Run(1, PatternZeros));
    std::int64_t next = 0;
    for (const FileCall& write : files_.Writes()) {
        // Each write has to begin where the last one ended, which rules out both gaps and
        // overlaps.
        ASSERT_EQ(write.Offset, next);
        next += static_cast<std::int64_t>(write.Size);
    }
    EXPECT_EQ(next, kLength);
    EXPECT_EQ(files_.Writes().back().Size, 3u);
    EXPECT_EQ(view_.Statuses.back(),
              "Done. Overwrote 4,294,967,299 bytes x 1 pass(es) with zeros (0x00).");
}

// A failure at any step: the message first (while the run is still busy), then the file closed,
// the busy state left, the bar cleared and "Failed."; whatever was written stays.
struct FailureCase {
    const char* name;
    FileOp op;
    // Counts the calls of this one operation over the whole run, from 1. Length call 1 reads the
    // length at the start, call 2 is the check before pass 1 and call 3 the one before pass 2.
    int callNumber;
    std::size_t writesKept;
    // The failure message's second line: where the run was, the call and its offset, the reason.
    std::string place;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class OverwriteRunFailureTest : public OverwriteRunTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OverwriteRunFailureTest, TakesTheFailurePath) {
    const FailureCase& failure = GetParam();
    AddFile(100000);
    files_.FailOn(failure.op, failure.callNumber, EIO);
    bool busyDuringMessage = false;
    int handlesDuringMessage = 0;
    // Runs while the message is being shown and notes the state at that moment, which is gone by
    // the time the run returns.
    view_.OnFailure = [&] {
        busyDuringMessage = view_.Busy;
        handlesDuringMessage = files_.OpenHandles();
    };

    const RunResult result = RunFor(2, PatternOnes);

    EXPECT_EQ(result.Ending, RunEnding::Failed);
    EXPECT_EQ(result.Error, "Input/output error");
    ASSERT_EQ(view_.Failures,
              std::vector<std::string>{"Could not overwrite the file:\n" + failure.place});
    ASSERT_EQ(view_.FailureEvents.size(), 1u);
    EXPECT_EQ(view_.FailureEvents[0].Path, kPath);
    EXPECT_EQ(view_.FailureEvents[0].Errno, EIO);
    EXPECT_EQ(result.Failure.Errno, EIO);
    EXPECT_EQ(result.Failure.Offset, view_.FailureEvents[0].Offset);
    EXPECT_TRUE(busyDuringMessage);
    const std::vector<std::string> ending(view_.Calls.end() - 3, view_.Calls.end());
    EXPECT_EQ(ending,
              (std::vector<std::string>{"ShowFailure", "ShowEnd(Failed.)", "SetBusy(false)"}));
    EXPECT_EQ(view_.Progress.back(), 0.0);
    EXPECT_EQ(files_.OpenHandles(), 0);
    // While writing, the file is still open when the message shows; it is closed after.
    if (failure.op == FileOp::WriteAt || failure.op == FileOp::Flush ||
        (failure.op == FileOp::Length && failure.callNumber > 1)) {
        EXPECT_EQ(handlesDuringMessage, 1);
    }

    // Writes that happened before the failure stay in the file, which keeps its length.
    const auto& content = files_.Content(kPath);
    ASSERT_EQ(content.size(), 100000u);
    // Two writes already cover the file, and those of pass 2 put the same 0xFF over it, so 2, 3
    // and 4 writes all leave 100,000 bytes of ones.
    const std::size_t written = failure.writesKept == 0   ? 0
                                : failure.writesKept == 1 ? 65536
                                                          : 100000;
    EXPECT_EQ(std::count(content.begin(), content.end(), 0xFF),
              static_cast<std::ptrdiff_t>(written));
}

// The rows follow the run's order of calls. Up to the opening for writing the message names no
// pass; from the first check on it does, and the last length check and the final close still count
// as pass 2 of 2. Only a write gives its offset, with the digits grouped by the run's number
// format.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, OverwriteRunFailureTest,
    ::testing::Values(
        FailureCase{"OpenForReading", FileOp::OpenForReading, 1, 0, "open: Input/output error"},
        FailureCase{"Length", FileOp::Length, 1, 0, "fstat: Input/output error"},
        FailureCase{"CloseAfterReading", FileOp::Close, 1, 0, "close: Input/output error"},
        FailureCase{"OpenForWriting", FileOp::OpenForWriting, 1, 0, "open: Input/output error"},
        FailureCase{"LengthCheckBeforePass1", FileOp::Length, 2, 0,
                    "Pass 1 of 2: fstat: Input/output error"},
        FailureCase{"FirstWrite", FileOp::WriteAt, 1, 0,
                    "Pass 1 of 2: write at offset 0: Input/output error"},
        FailureCase{"TailWriteOfPass1", FileOp::WriteAt, 2, 1,
                    "Pass 1 of 2: write at offset 65,536: Input/output error"},
        FailureCase{"FlushOfPass1", FileOp::Flush, 1, 2,
                    "Pass 1 of 2: fdatasync: Input/output error"},
        FailureCase{"LengthCheckBeforePass2", FileOp::Length, 3, 2,
                    "Pass 2 of 2: fstat: Input/output error"},
        FailureCase{"WriteInTheMiddleOfPass2", FileOp::WriteAt, 3, 2,
                    "Pass 2 of 2: write at offset 0: Input/output error"},
        FailureCase{"TailWriteOfPass2", FileOp::WriteAt, 4, 3,
                    "Pass 2 of 2: write at offset 65,536: Input/output error"},
        FailureCase{"FlushOfPass2", FileOp::Flush, 2, 4,
                    "Pass 2 of 2: fdatasync: Input/output error"},
        FailureCase{"LengthCheckAtTheEnd", FileOp::Length, 4, 4,
                    "Pass 2 of 2: fstat: Input/output error"},
        FailureCase{"FinalClose", FileOp::Close, 2, 4, "Pass 2 of 2: close: Input/output error"}),
    [](const auto& row) { return std::string(row.param.name); });

struct WindowOrFillFailureCase {
    const char* name;
    // Sets the failure up on the run's view or the request's custom bytes.
    std::function<void(RecordingView&, std::vector<std::uint8_t>&)> arrange;
    std::int32_t passes, pattern;
    // The message's text after its first line: what was thrown, led by the pass if one had begun.
    std::string quoted;
};
void PrintTo(const WindowOrFillFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class OverwriteRunOtherFailureTest : public OverwriteRunTest,
                                     public ::testing::WithParamInterface<WindowOrFillFailureCase> {
};

TEST_P(OverwriteRunOtherFailureTest, AFailingWindowOrFillTakesTheFailurePathToo) {
    const WindowOrFillFailureCase& row = GetParam();
    AddFile(1000);
    row.arrange(view_, custom_);
    EXPECT_FALSE(Run(row.passes, row.pattern));
    ASSERT_EQ(view_.Failures.size(), 1u);
    EXPECT_EQ(view_.Failures[0], "Could not overwrite the file:\n" + row.quoted);
    EXPECT_EQ(view_.Statuses.back(), "Failed.");
    EXPECT_FALSE(view_.Busy);
    EXPECT_EQ(files_.OpenHandles(), 0);
}

// The first row throws from the pump after a chunk, so its message names the pass. The second
// fails before any pass has begun and names none.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteRunOtherFailureTest,
    ::testing::Values(WindowOrFillFailureCase{"StatusLineThrows",
                                              [](RecordingView& view, auto&) {
                                                  view.OnPump = [] {
                                                      throw std::runtime_error(
                                                          "The window is gone.");
                                                  };
                                              },
                                              1, PatternZeros, "Pass 1 of 1: The window is gone."},
                      WindowOrFillFailureCase{
                          "NoCustomByte", [](auto&, auto& custom) { custom.clear(); }, 1,
                          PatternCustomByte, "There is no custom byte to fill with."}),
    [](const auto& row) { return std::string(row.param.name); });

// Another program or user changes the file system between pass 1 and pass 2. The run writes only
// through the descriptor it opened on the checked file, so nothing else is touched; and it must
// not go on to say "Done." about a name that now leads elsewhere or a file with bytes it never
// covered.
constexpr const char* kOther = "/data/other.txt";

struct ChangeCase {
    const char* name;
    std::function<void(FakeFileServices&)> change;
    std::string_view reason;
    // Another program may be behind the change, so the message advises closing it.
    bool otherProgram;
};
void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class OverwriteRunChangeTest : public OverwriteRunTest,
                               public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(OverwriteRunChangeTest, AChangeBetweenPassesEndsTheRunAndTouchesNothingElse) {
    const ChangeCase& row = GetParam();
    // Neither the ones being written nor the old content, so a stray write to the other file would
    // show.
    const std::vector<std::uint8_t> otherContent(3000, 0x33);
    AddFile(100000);
    files_.AddFile(kOther, otherContent);
    // The count of flushes singles out the gap after pass 1 was flushed and before pass 2 makes
    // its checks.
    files_.AfterFlush = [&](int flush) {
        if (flush == 1) {
            row.change(files_);
        }
    };

    EXPECT_EQ(RunFor(3, PatternOnes).Ending, RunEnding::Failed);

    ASSERT_EQ(view_.Failures.size(), 1u);
    EXPECT_EQ(view_.Failures[0],
              "Could not overwrite the file:\nPass 2 of 3: " + std::string(row.reason) +
                  (row.otherProgram ? "\n\nIf the file is open in another program (for example "
                                      "the browser), close it and try again."
                                    : ""));
    EXPECT_EQ(view_.Statuses.back(), "Failed.");
    // 100,000 bytes take two writes a pass, and pass 2 has to end at its checks before it writes.
    EXPECT_EQ(files_.Writes().size(), 2u) << "only pass 1 was written";
    EXPECT_EQ(files_.OpenHandles(), 0);
    // In the row that renames it onto kPath this name is gone, so there is nothing left to
    // compare.
    if (files_.Exists(kOther)) {
        EXPECT_EQ(files_.Content(kOther), otherContent);
    }
}

// The first four rows change what the path leads to, which the look-up of the identity finds even
// though the run still holds its handle on the first file. The last two keep the same file and
// change only its length, to 100,001 or 50,000 bytes against the 100,000 known from the start.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteRunChangeTest,
    ::testing::Values(
        ChangeCase{"LinkPutInItsPlace", [](auto& f) { f.PutLink(kPath); }, kFileReplacedReason,
                   false},
        ChangeCase{"FifoPutInItsPlace", [](auto& f) { f.PutFifo(kPath); }, kFileReplacedReason,
                   false},
        ChangeCase{"AnotherFileRenamedOntoThePath", [](auto& f) { f.Rename(kOther, kPath); },
                   kFileReplacedReason, false},
        ChangeCase{"TheFileRenamedAway", [](auto& f) { f.Rename(kPath, "/data/elsewhere"); },
                   kFileReplacedReason, false},
        ChangeCase{"BytesAppended", [](auto& f) { f.Resize(kPath, 100001); }, kFileResizedReason,
                   true},
        ChangeCase{"Truncated", [](auto& f) { f.Resize(kPath, 50000); }, kFileResizedReason, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A path that leads nowhere now was moved away; a look-up that fails for another reason is no
// sign of that, and is reported as what it is.
TEST_F(OverwriteRunTest, ALookUpThatFailsBetweenPassesIsReportedAsItself) {
    AddFile(100000);
    // Call 1 is the check before pass 1, so the second is the one before pass 2.
    files_.FailOn(FileOp::IdentityAt, 2, EACCES);

    const RunResult result = RunFor(2, PatternOnes);

    EXPECT_EQ(result.Ending, RunEnding::Failed);
    EXPECT_EQ(result.Error, std::strerror(EACCES));
    EXPECT_EQ(files_.Writes().size(), 2u) << "only pass 1 was written";
}

TEST_F(OverwriteRunTest, AStopRequestEndsThePassAfterTheChunkWithWhatWasWrittenFlushed) {
    AddFile(3 * 65536);
    view_.OnPump = [&] {
        if (files_.Writes().size() == 4) {  // pass 2, first chunk
            stop_.Request();
        }
    };

    const RunResult result = RunFor(2, PatternOnes);

    EXPECT_EQ(result.Ending, RunEnding::Stopped);
    EXPECT_EQ(result.Pass, 2);
    EXPECT_EQ(files_.Writes().size(), 4u);
    const std::vector<FileOp> ops = files_.Ops();
    // The stopped pass is still flushed and its pages dropped, but the checks of identity and
    // length that end a completed run are left out.
    EXPECT_EQ(std::vector<FileOp>(ops.end() - 4, ops.end()),
              (std::vector<FileOp>{FileOp::WriteAt, FileOp::Flush, FileOp::DropCachedPages,
                                   FileOp::Close}));
    EXPECT_EQ(files_.OpenHandles(), 0);
    // The bar stays where the run got to; no failure, no closing text.
    EXPECT_EQ(view_.Progress.back(), 4.0 / 6.0);
    EXPECT_EQ(view_.Statuses.back(), "Stopped.");
    EXPECT_EQ(view_.Calls.back(), "SetBusy(false)");
    EXPECT_TRUE(view_.Failures.empty());
}

// What a stop leaves is told by the passes complete: none while the first is under way, all of
// them once only the reading back is left, which a stop ends too.
TEST_F(OverwriteRunTest, AStopSaysHowManyPassesWereComplete) {
    const struct {
        const char* name;
        // With 3 chunks a pass, 3 writes end pass 1, and 6 end both and leave only the reading
        // back.
        std::size_t stopAfterWrites;
        bool verify;
        // The pass the run was in when it stopped. After exactly 3 writes it is still 1, as pass 2
        // has not begun.
        std::int64_t pass;
        std::int64_t complete;
    } rows[] = {
        {"in the first pass", 1, false, 1, 0},
        {"at the end of the first pass", 3, false, 1, 1},
        {"in the second pass", 4, false, 2, 1},
        {"while reading back", 6, true, 2, 2},
    };
    for (const auto& row : rows) {
        // Fresh for each row, because a request made on stop or the writes counted in one row
        // would end the next run too early.
        FakeFileServices files;
        RecordingView view;
        StopRequest stop;
        const TargetFile target = files.AddFile(kPath, std::vector<std::uint8_t>(3 * 65536, kOld));
        view.OnPump = [&] {
            if (files.Writes().size() >= row.stopAfterWrites) {
                stop.Request();
            }
        };
        const OverwriteRequest request{target, 2, PatternOnes, custom_, "", row.verify};
        RunContext context{view, files, random_, NumberFormat{",", "."}, &stop};
        const RunResult result = OverwriteFile(request, context);
        EXPECT_EQ(result.Ending, RunEnding::Stopped) << row.name;
        EXPECT_EQ(result.Pass, row.pass) << row.name;
        EXPECT_EQ(result.PassesComplete, row.complete) << row.name;
        EXPECT_FALSE(result.Verified) << row.name;
        EXPECT_EQ(view.Statuses.back(), "Stopped.") << row.name;
        EXPECT_EQ(files.OpenHandles(), 0) << row.name;
    }
}

TEST_F(OverwriteRunTest, AStopDuringTheLastChunkIsTooLateToMatter) {
    // 1,000 bytes are a single chunk, so the request arrives in the pump after the only write,
    // with no work left to end. Had the run been asked to read back, the same stop would end it,
    // as the last row of the test above shows.
    AddFile(1000);
    view_.OnPump = [&] { stop_.Request(); };
    EXPECT_EQ(RunFor(1, PatternZeros).Ending, RunEnding::Completed);
    EXPECT_EQ(view_.Statuses.back(), "Done. Overwrote 1,000 bytes x 1 pass(es) with zeros (0x00).");
}

// The threads of this process, to see that a run leaves none of its own behind.
std::size_t ThreadCount() {
    // Linux keeps one entry here for each thread of the process.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST_F(OverwriteRunTest, WriteBackStartsOnEveryWholeStretchAndEachFlushedPassLeavesTheCache) {
    // 8 MiB, or 128 chunks. The file holds two such stretches and 100,000 bytes more, a rest too
    // short to have its write-back started early, which leaves it to the flush.
    constexpr std::int64_t kStretch = 8 * 1024 * 1024;
    target_ = files_.AddSizedFile(kPath, 2 * kStretch + 100000);
    ASSERT_TRUE(Run(2, PatternZeros));
    std::vector<std::string> hints;
    for (const FileCall& call : files_.Calls()) {
        if (call.Op == FileOp::StartWriteBack) {
            hints.push_back("StartWriteBack(" + std::to_string(call.Offset) + ", " +
                            std::to_string(call.Size) + ")");
        } else if (call.Op == FileOp::Flush || call.Op == FileOp::DropCachedPages) {
            hints.push_back(testing::ToString(call.Op));
        }
    }
    const std::vector<std::string> pass = {"StartWriteBack(0, 8388608)",
                                           "StartWriteBack(8388608, 8388608)", "Flush",
                                           "DropCachedPages"};
    std::vector<std::string> expected = pass;
    expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(hints, expected);
}

struct PatternRow {
    const char* name;
    std::int32_t pattern;
};
void PrintTo(const PatternRow& row, std::ostream* out) {
    *out << row.name;
}

class OverwriteRunBytesTest : public OverwriteRunTest,
                              public ::testing::WithParamInterface<PatternRow> {};

TEST_P(OverwriteRunBytesTest, AreThoseOfOneThreadFillingChunkByChunk) {
    const std::int32_t pattern = GetParam().pattern;
    // Not a multiple of a chunk, of what the filling thread hands over, or of a write-back
    // stretch.
    constexpr std::size_t kLength = 9 * 65536 + 12345;
    constexpr std::int32_t kPasses = 3;
    // Six bytes of text against a chunk of 65,536 leave 4 over, so the text has to run on across
    // chunk borders.
    custom_ = pattern == PatternCustomByte
                  ? std::vector<std::uint8_t>{0x3C}
                  : std::vector<std::uint8_t>{'w', 'i', 'p', 'e', 'd', ' '};
    // Seeded like random_, but drawn from on this thread only, to serve as the reference.
    FillSources alone = testing::SeededFillSources(kSeed, custom_);
    AddFile(kLength);
    const auto caller = std::this_thread::get_id();
    int pumpsElsewhere = 0;
    // Adds 1 for each pump that arrives on a thread other than the one that started the run; a
    // window is commonly bound to one thread.
    view_.OnPump = [&] { pumpsElsewhere += std::this_thread::get_id() != caller; };
    const std::size_t threads = ThreadCount();

    ASSERT_TRUE(Run(kPasses, pattern));

    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(pumpsElsewhere, 0);
    // Nine whole chunks and one of 12,345 bytes. Each pass reports all ten, and the closing text
    // adds the 1 in the counts below: 3 x 10 + 1 = 31.
    constexpr std::size_t kChunks = 10;
    EXPECT_EQ(view_.Statuses.size(), kPasses * kChunks + 1);
    EXPECT_EQ(view_.Progress.size(), kPasses * kChunks + 1);
    ASSERT_EQ(files_.PassSnapshots().size(), static_cast<std::size_t>(kPasses));
    std::vector<std::uint8_t> chunk(ChunkSize);
    // Goes pass by pass and from offset 0 upwards, because the reference draws its random bytes in
    // that order and any other would give different ones.
    for (std::int32_t pass = 0; pass < kPasses; ++pass) {
        std::vector<std::uint8_t> expected;
        for (std::size_t offset = 0; offset < kLength; offset += ChunkSize) {
            const auto n =
                static_cast<std::int32_t>(std::min<std::size_t>(ChunkSize, kLength - offset));
            FillBuffer(chunk, n, pattern, static_cast<std::int64_t>(offset), alone);
            expected.insert(expected.end(), chunk.begin(), chunk.begin() + n);
        }
        EXPECT_TRUE(files_.PassSnapshots()[static_cast<std::size_t>(pass)] == expected)
            << "pass " << pass + 1;
    }
    // A later run goes on with the draws where one thread would have left them.
    EXPECT_EQ(random_.NextDraw(), alone.Random.NextDraw());
}

INSTANTIATE_TEST_SUITE_P(
    EveryPattern, OverwriteRunBytesTest,
    ::testing::Values(PatternRow{"Zeros", PatternZeros}, PatternRow{"Ones", PatternOnes},
                      PatternRow{"RandomBytes", PatternRandomBytes},
                      PatternRow{"RandomAlphanumeric", PatternRandomAlphanumeric},
                      PatternRow{"RandomDigits", PatternRandomDigits},
                      PatternRow{"CustomByte", PatternCustomByte},
                      PatternRow{"CustomText", PatternCustomText}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(OverwriteRunTest, AFailureOrStopInARandomPassEndsTheFillingThreadBeforeAnythingElse) {
    // Far short of the 40 chunks in a pass, so there is still much left to fill when the run ends.
    constexpr int kWritesBeforeTheEnd = 7;
    const struct {
        const char* name;
        std::function<void()> arrange;
        RunEnding ending;
    } rows[] = {
        {"a write fails",
         [&] { files_.FailOn(FileOp::WriteAt, kWritesBeforeTheEnd, "Input/output error"); },
         RunEnding::Failed},
        {"a stop is requested",
         [&] {
             view_.OnPump = [&] {
                 if (files_.Writes().size() == kWritesBeforeTheEnd) {
                     stop_.Request();
                 }
             };
         },
         RunEnding::Stopped},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The hooks and failures of the row before go with the old objects, which is why the
        // arranging has to come after these resets.
        files_ = FakeFileServices();
        view_ = RecordingView();
        stop_.Reset();
        AddFile(40 * 65536);
        row.arrange();
        const std::size_t threads = ThreadCount();
        std::size_t threadsWhenShown = 0;
        // Counted while the message is shown, so a filling thread that ended only afterwards would
        // be seen.
        view_.OnFailure = [&] { threadsWhenShown = ThreadCount(); };

        EXPECT_EQ(RunFor(2, PatternRandomBytes).Ending, row.ending);

        EXPECT_EQ(ThreadCount(), threads);
        // A stop shows no failure, so the hook never ran and the count is still 0.
        if (row.ending == RunEnding::Failed) {
            EXPECT_EQ(threadsWhenShown, threads);
        }
        // The write that fails is recorded as well, so both rows count 7.
        EXPECT_EQ(files_.Writes().size(), static_cast<std::size_t>(kWritesBeforeTheEnd));
        EXPECT_EQ(files_.OpenHandles(), 0);
    }
}

}  // namespace
}  // namespace velloran
