#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale::large_pages {

// The size of a transparent huge page on x86-64 (and of the usual arm64 kernels).
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The whole huge pages inside `bytes` bytes from `address`: [begin, end), empty (begin == end)
// when the range holds none. Only these may be advised: a huge page reaching outside the buffer
// would take in memory of other blocks, which the kernel then backs by 2 MiB too.
struct Inner {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};
Inner inner_range(std::uintptr_t address, std::size_t bytes);

// Buffers smaller than this are left to 4 KiB pages: a picture or a text of a few megabytes gains
// little, and a huge page fault may first have to gather 2 MiB of free memory, which costs more
// than the faults it saves on a buffer of a page or two.
inline constexpr std::size_t kMinAdvisedBytes = 4 * kHugePage;

// Asks the kernel to back the whole huge pages of a buffer by huge pages when it first touches
// them. A first write to fresh memory otherwise takes a fault every 4 KiB, which on a
// virtualised machine costs several times writing the bytes themselves; a buffer the size of a
// game file is filled at a fraction of that with 2 MiB pages. It is only advice: a kernel
// without them, or one that refuses, leaves the buffer as it was. It must come before the
// buffer's first touch, and only for buffers that are filled through, as an untouched part of a
// huge page is taken in with the touched one.
void advise(const void* data, std::size_t bytes);

// The same for a vector or string: room for `n` elements, advised when it is large, before the
// caller fills it. A container already that large is left as it is (its pages may be in use).
template <typename Container>
void reserve(Container& container, std::size_t n) {
    if (n <= container.capacity()) return;
    container.reserve(n);
    advise(container.data(), container.capacity() * sizeof(*container.data()));
}

// `resize(n)` and `assign(n, value)` with the room advised first: both write every element,
// which is the first touch.
template <typename Container>
void resize(Container& container, std::size_t n) {
    reserve(container, n);
    container.resize(n);
}

template <typename Container, typename Value>
void assign(Container& container, std::size_t n, const Value& value) {
    reserve(container, n);
    container.assign(n, value);
}

// `shrink_to_fit()` into room advised before the copy, its first touch: a large buffer filled
// part way is moved into one of its size without a fault every 4 KiB.
template <typename Container>
void shrink_to_fit(Container& container) {
    if (container.size() == container.capacity()) return;
    Container fitted;
    reserve(fitted, container.size());
    fitted.assign(container.begin(), container.end());
    container.swap(fitted);
}

}  // namespace corvale::large_pages
