#include "velloran/fill/chunk_producer.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace velloran {

namespace {

// Blocks every signal in the calling thread for its life, so that a thread started meanwhile
// inherits the block. Signals (Ctrl+C to velloran-cli, say) then always reach the thread that runs
// the view, as the program's handlers expect, never the filling thread.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous_);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

std::uint64_t SlabsPerPass(std::int64_t length) {
    return static_cast<std::uint64_t>((length + ChunkProducer::kSlabSize - 1) /
                                      ChunkProducer::kSlabSize);
}

}  // namespace

ChunkProducer::ChunkProducer(std::int64_t length, std::int32_t passes, std::int32_t pattern,
                             std::int32_t chunkSize, FillSources& sources)
    : length_(length),
      passes_(passes),
      pattern_(pattern),
      chunkSize_(chunkSize),
      lentSources_(sources),
      sources_(sources),
      slabs_(kSlabCount),
      slabTotal_(SlabsPerPass(length) * static_cast<std::uint64_t>(passes)),
      thread_() {
    assert(length > 0 && passes > 0 && chunkSize > 0 && kSlabSize % chunkSize == 0);
    for (Slab& slab : slabs_) {
        slab.Bytes.resize(kSlabSize);
    }
    const AllSignalsBlocked blocked;
    thread_ = std::thread([this] { Produce(); });
}

ChunkProducer::~ChunkProducer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    lentSources_.Random = sources_.Random;
}

void ChunkProducer::FillSlab(std::uint64_t index) noexcept {
    Slab& slab = slabs_[index % kSlabCount];
    const std::uint64_t perPass = SlabsPerPass(length_);
    const auto offset = static_cast<std::int64_t>(index % perPass) * kSlabSize;
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(kSlabSize, length_ - offset));
    try {
        FillBuffer(slab.Bytes, n, pattern_, offset, sources_);
        slab.Filled = n;
    } catch (...) {
        slab.Error = std::current_exception();
    }
}

void ChunkProducer::FinishFilling() {
    filling_ = false;
    fillFailed_ = slabs_[filledCount_ % kSlabCount].Error != nullptr;
    ++filledCount_;
    changed_.notify_all();
}

void ChunkProducer::Produce() noexcept {
    std::unique_lock lock(mutex_);
    // Once the ring is full the thread sleeps until half of it is free again, so that it is woken
    // once per half ring rather than once per slab.
    bool waitingForHalf = false;
    while (true) {
        changed_.wait(lock, [&] {
            if (stopping_ || fillFailed_ || filledCount_ == slabTotal_) {
                return true;
            }
            const std::uint64_t held = filledCount_ - takenCount_;
            if (held == kSlabCount) {
                waitingForHalf = true;
            } else if (held <= kSlabCount / 2) {
                waitingForHalf = false;
            }
            return !filling_ && !waitingForHalf;
        });
        if (stopping_ || fillFailed_ || filledCount_ == slabTotal_) {
            return;
        }
        FillNextSlab(lock);
    }
}

void ChunkProducer::FillNextSlab(std::unique_lock<std::mutex>& lock) {
    filling_ = true;
    const std::uint64_t index = filledCount_;
    lock.unlock();
    FillSlab(index);
    lock.lock();
    FinishFilling();
}

std::span<const std::uint8_t> ChunkProducer::NextChunk() {
    if (failed_) {
        throw std::logic_error("The chunk producer has stopped after an error.");
    }
    if (holdingSlab_ && readingAt_ == slabs_[readingSlab_ % kSlabCount].Filled) {
        // Used up: it may be filled again.
        {
            const std::lock_guard lock(mutex_);
            takenCount_ = ++readingSlab_;
            if (filledCount_ - takenCount_ == kSlabCount / 2) {
                changed_.notify_all();
            }
        }
        holdingSlab_ = false;
    }
    if (!holdingSlab_) {
        if (readingSlab_ == slabTotal_) {
            throw std::logic_error("The run has no more chunks.");
        }
        std::unique_lock lock(mutex_);
        while (filledCount_ <= readingSlab_) {
            if (filling_) {
                changed_.wait(lock);
                continue;
            }
            // The thread has not begun the slab needed next (it holds none of the ring, so
            // there is room): fill it here rather than wait for the thread to be scheduled.
            FillNextSlab(lock);
        }
        lock.unlock();
        holdingSlab_ = true;
        readingAt_ = 0;
        if (const std::exception_ptr error = slabs_[readingSlab_ % kSlabCount].Error) {
            failed_ = true;
            std::rethrow_exception(error);
        }
    }
    const Slab& slab = slabs_[readingSlab_ % kSlabCount];
    const std::int32_t n = std::min(chunkSize_, slab.Filled - readingAt_);
    const std::span<const std::uint8_t> chunk(slab.Bytes.data() + readingAt_,
                                              static_cast<std::size_t>(n));
    readingAt_ += n;
    return chunk;
}

}  // namespace velloran
