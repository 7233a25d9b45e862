/*
 * Fills slabs with the bytes of every pass on a thread of its own and hands them out as chunks in
 * order. Produce and NextChunk share a ring of slabs: filledCount_ and takenCount_, both guarded
 * by mutex_, say whose turn a slab is, and changed_ wakes the side that waits. An exception during
 * filling travels in its slab and is rethrown by NextChunk.
 */
#include "velloran/chunk_producer.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace velloran {

ChunkProducer::ChunkProducer(std::int64_t length, std::int32_t passes, std::int32_t pattern,
                             std::int32_t chunkSize, FillSources& sources)
    : length_(length),
      passes_(passes),
      pattern_(pattern),
      chunkSize_(chunkSize),
      lentSources_(sources),
      sources_(sources),
      slabs_(kSlabCount),
      thread_() {
    assert(length > 0 && passes > 0 && chunkSize > 0 && kSlabSize % chunkSize == 0);
    for (Slab& slab : slabs_) {
        slab.Bytes.resize(kSlabSize);
    }
    // Started last, because Produce uses the slabs at once and they must have their full size by
    // then.
    thread_ = std::thread([this] { Produce(); });
}

ChunkProducer::~ChunkProducer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // Only after the join, since the thread draws from sources_ until it ends.
    lentSources_.Random = sources_.Random;
}

void ChunkProducer::Produce() noexcept {
    std::uint64_t index = 0;
    for (std::int64_t pass = 0; pass < passes_; ++pass) {
        for (std::int64_t offset = 0; offset < length_;) {
            {
                std::unique_lock lock(mutex_);
                // index counts slabs over all passes, so the thread waits while every slab is
                // filled and not yet given back.
                changed_.wait(lock, [&] { return stopping_ || index - takenCount_ < kSlabCount; });
                if (stopping_) {
                    return;
                }
            }
            // The slab is this thread's alone until it is counted as filled.
            Slab& slab = slabs_[index % kSlabCount];
            const auto n =
                static_cast<std::int32_t>(std::min<std::int64_t>(kSlabSize, length_ - offset));
            try {
                FillBuffer(slab.Bytes, n, pattern_, offset, sources_);
                slab.Filled = n;
            } catch (...) {
                slab.Error = std::current_exception();
            }
            const bool failed = slab.Error != nullptr;
            {
                const std::lock_guard lock(mutex_);
                // A failed slab is counted too; otherwise NextChunk would wait forever instead of
                // rethrowing its error.
                filledCount_ = ++index;
            }
            changed_.notify_all();
            if (failed) {
                return;
            }
            offset += n;
        }
    }
}

std::span<const std::uint8_t> ChunkProducer::NextChunk() {
    if (failed_) {
        throw std::logic_error("The chunk producer has stopped after an error.");
    }
    // A slab goes back only on the call after its last chunk, so a returned span holds until the
    // next call.
    if (holdingSlab_ && readingAt_ == slabs_[readingSlab_ % kSlabCount].Filled) {
        // Used up: the thread may fill it again.
        {
            const std::lock_guard lock(mutex_);
            takenCount_ = ++readingSlab_;
        }
        changed_.notify_all();
        holdingSlab_ = false;
    }
    if (!holdingSlab_) {
        // Rounded up, as each pass starts a new slab: kSlabSize + 1 bytes in 3 passes make 6
        // slabs.
        const auto slabsPerPass = static_cast<std::uint64_t>((length_ + kSlabSize - 1) / kSlabSize);
        if (readingSlab_ == slabsPerPass * static_cast<std::uint64_t>(passes_)) {
            throw std::logic_error("The run has no more chunks.");
        }
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return filledCount_ > readingSlab_; });
        }
        holdingSlab_ = true;
        readingAt_ = 0;
        if (const std::exception_ptr error = slabs_[readingSlab_ % kSlabCount].Error) {
            failed_ = true;
            std::rethrow_exception(error);
        }
    }
    const Slab& slab = slabs_[readingSlab_ % kSlabCount];
    // Shorter than chunkSize_ only at the end of a pass, because kSlabSize is a multiple of it.
    const std::int32_t n = std::min(chunkSize_, slab.Filled - readingAt_);
    const std::span<const std::uint8_t> chunk(slab.Bytes.data() + readingAt_,
                                              static_cast<std::size_t>(n));
    readingAt_ += n;
    return chunk;
}

}  // namespace velloran
