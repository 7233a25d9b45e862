#pragma once

// Filling the chunks of a run on a second thread while the caller writes the ones before them.
//
// The run's bytes are filled in file order, pass after pass, a slab of several chunks at a time,
// into a small ring of slabs; the caller takes them back one chunk at a time. Filling a slab with
// one FillBuffer call gives the same bytes, and takes the same draws, as filling its chunks one by
// one, so the run writes exactly what a single thread would have. Slabs rather than single chunks
// are handed over because each hand-off may wake a thread: at 64 KiB the waking eats much of what
// the second thread gains.
//
// On a busy machine the second thread may wait long for a processor. So when the caller needs a
// slab that the thread has not begun, the caller fills it itself instead of waiting: slabs are
// still filled one at a time and in order, whichever thread fills them, and the run is never
// slower than one thread by more than the hand-offs.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "velloran/fill/fill_buffer.h"

namespace velloran {

class ChunkProducer {
public:
    // Bytes handed over at a time: a whole number of chunks, so that the caller's chunks start
    // where a single thread's would.
    static constexpr std::int32_t kSlabSize = 256 * 1024;
    // Slabs in the ring (2 MiB): enough that a stall of either thread (a slow write, the
    // window's events, a busy processor) does not stop the other at once, and that the filling
    // thread, which sleeps from a full ring until half of it is free, fills several at a wake.
    static constexpr std::size_t kSlabCount = 8;

    // Starts the thread, which fills passes passes of length bytes each with pattern, in chunks of
    // chunkSize bytes. It works on its own copy of sources; the random source's state is handed
    // back to sources when the producer is destroyed, so that a later run goes on with the
    // sequence as after a single-threaded run. Preconditions: length > 0, passes > 0, chunkSize
    // > 0 and divides kSlabSize. Throws std::system_error when no thread can be started.
    ChunkProducer(std::int64_t length, std::int32_t passes, std::int32_t pattern,
                  std::int32_t chunkSize, FillSources& sources);

    // Stops the thread, waits for it and hands the random state back. Never throws.
    ~ChunkProducer();

    ChunkProducer(const ChunkProducer&) = delete;
    ChunkProducer& operator=(const ChunkProducer&) = delete;

    // The bytes of the next chunk of the run: chunkSize bytes, or what is left of the pass.
    // Waits while the thread fills them; fills them itself when the thread has not begun them.
    // The span stays valid until the next call or the
    // producer's end. Rethrows, once, what FillBuffer threw while filling this chunk's slab;
    // after that, and after the run's last chunk, throws std::logic_error.
    std::span<const std::uint8_t> NextChunk();

private:
    struct Slab {
        std::vector<std::uint8_t> Bytes;
        std::int32_t Filled = 0;
        std::exception_ptr Error;
    };

    void Produce() noexcept;
    // Fills slab number index (counted over the whole run) from the sources. Only the thread
    // that set filling_ calls it.
    void FillSlab(std::uint64_t index) noexcept;
    // Fills the next slab with the lock released, so that the other thread may take chunks
    // meanwhile, then counts it as filled. Expects the lock held and no slab being filled.
    void FillNextSlab(std::unique_lock<std::mutex>& lock);
    // Counts the slab being filled as filled and wakes whoever waits for it. Expects the lock.
    void FinishFilling();

    const std::int64_t length_;
    const std::int64_t passes_;
    const std::int32_t pattern_;
    const std::int32_t chunkSize_;
    FillSources& lentSources_;
    FillSources sources_;
    std::vector<Slab> slabs_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // The slabs of the whole run.
    const std::uint64_t slabTotal_;
    // Slabs filled and slabs handed back so far, counted over the whole run; slab i lives in
    // slabs_[i % kSlabCount]. While filling_ is set one thread is filling slab filledCount_, and
    // only it touches sources_. A failed fill ends the filling. Guarded by mutex_.
    std::uint64_t filledCount_ = 0;
    std::uint64_t takenCount_ = 0;
    bool filling_ = false;
    bool fillFailed_ = false;
    bool stopping_ = false;

    // The caller's place: the slab it reads and the next chunk's start within it.
    std::uint64_t readingSlab_ = 0;
    std::int32_t readingAt_ = 0;
    bool holdingSlab_ = false;
    bool failed_ = false;

    // Last, so that it starts after everything it uses is built.
    std::thread thread_;
};

}  // namespace velloran
