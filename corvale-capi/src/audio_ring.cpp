/*
 * Holds the queued samples in one circular vector: head_ is the index of the oldest sample, size_
 * the number queued, and positions wrap modulo the storage size. The public methods take lock_
 * themselves and the _locked helpers rely on that, because one thread cannot take a std::mutex
 * twice. Writing makes room at the front before it appends, and pulling copies samples out before
 * it drops them.
 */
#include "audio_ring.hpp"

#include <algorithm>

namespace corvale::capi {

AudioRing::AudioRing() : storage_(kCapacity) {}

std::size_t AudioRing::size() const {
    std::lock_guard guard(lock_);
    return size_;
}

void AudioRing::clear() {
    std::lock_guard guard(lock_);
    head_ = 0;
    size_ = 0;
}

void AudioRing::drop_front_locked(std::size_t count) {
    count = std::min(count, size_);
    head_ = (head_ + count) % storage_.size();
    size_ -= count;
    // Restarting an empty queue at index 0 lets the next write land as a single run.
    if (size_ == 0) head_ = 0;
}

void AudioRing::push_back_locked(std::span<const std::int16_t> samples) {
    if (size_ + samples.size() > storage_.size()) {
        // Only a single write larger than the capacity gets here: linearise into a bigger store.
        std::vector<std::int16_t> grown(size_ + samples.size());
        // Must run before storage_ is replaced, since it reads through the old head_ and the old
        // size.
        copy_out_locked(grown.data(), size_);
        storage_ = std::move(grown);
        head_ = 0;
    }
    // At most two runs: up to the end of the storage, then from its start.
    const std::size_t tail = (head_ + size_) % storage_.size();
    const std::size_t first = std::min(samples.size(), storage_.size() - tail);
    std::copy_n(samples.data(), first, storage_.data() + tail);
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(), storage_.begin());
    size_ += samples.size();
}

void AudioRing::copy_out_locked(std::int16_t* out, std::size_t count) const {
    const std::size_t first = std::min(count, storage_.size() - head_);
    std::copy_n(storage_.data() + head_, first, out);
    std::copy_n(storage_.data(), count - first, out + first);
}

void AudioRing::write(std::span<const std::int16_t> samples) {
    if (samples.empty()) return;
    std::lock_guard guard(lock_);
    const std::size_t total = size_ + samples.size();
    if (total > kCapacity) {
        // Rounds the excess up to an even count so left and right stay paired. With 191000 queued
        // and 2000 arriving, total is 193000, 193000 - 191999 = 1001, and clearing the low bit
        // gives 1000; the queue then ends at exactly 192000.
        const std::size_t overflow = (total - (kCapacity - 1)) & ~static_cast<std::size_t>(1);
        drop_front_locked(std::min(size_, overflow));
    }
    push_back_locked(samples);
}

std::size_t AudioRing::pull(std::span<std::int16_t> out) {
    std::lock_guard guard(lock_);
    const std::size_t count = std::min(size_, out.size()) & ~static_cast<std::size_t>(1);
    copy_out_locked(out.data(), count);
    drop_front_locked(count);
    return count;
}

std::size_t AudioRing::discard(std::size_t max_samples) {
    std::lock_guard guard(lock_);
    const std::size_t count = std::min(size_, max_samples) & ~static_cast<std::size_t>(1);
    drop_front_locked(count);
    return count;
}

}  // namespace corvale::capi
