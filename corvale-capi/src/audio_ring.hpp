#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace corvale::capi {

// The sample queue between the ticking thread and the host's audio thread: interleaved 16-bit
// stereo, first in first out, with a lock of its own. Writers drop the oldest samples once the
// queue would pass its capacity, so a host that stops pulling never makes it grow.
class AudioRing {
public:
    static constexpr std::size_t kCapacity = 192000;  // two seconds at 48 kHz

    AudioRing();

    std::size_t size() const;
    void clear();
    // Appends, dropping whole stereo frames from the front first when the queue would overflow.
    void write(std::span<const std::int16_t> samples);
    // Moves up to `out.size()` samples (rounded down to whole frames) into `out`; returns how many.
    std::size_t pull(std::span<std::int16_t> out);
    // Drops up to `max_samples` (rounded down to whole frames) from the front; returns how many.
    std::size_t discard(std::size_t max_samples);

private:
    void drop_front_locked(std::size_t count);
    void push_back_locked(std::span<const std::int16_t> samples);
    // Copies the oldest `count` queued samples (count <= size_) to `out`, in order.
    void copy_out_locked(std::int16_t* out, std::size_t count) const;

    mutable std::mutex lock_;
    std::vector<std::int16_t> storage_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace corvale::capi
