#include "corvale/core/large_pages.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvale::large_pages {

Inner inner_range(std::uintptr_t address, std::size_t bytes) {
    constexpr std::uintptr_t kMask = kHugePage - 1;
    // Computed without overflow for any range the address space can hold.
    const std::uintptr_t last = address + bytes;
    if (last < address || address > UINTPTR_MAX - kMask) return {};
    const std::uintptr_t begin = (address + kMask) & ~kMask;
    const std::uintptr_t end = last & ~kMask;
    if (end <= begin) return {};
    return {begin, end};
}

void advise(const void* data, std::size_t bytes) {
    if (bytes < kMinAdvisedBytes) return;
    const Inner inner = inner_range(reinterpret_cast<std::uintptr_t>(data), bytes);
    if (inner.size() == 0) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The result is not looked at: a refusal (no huge pages in this kernel) leaves 4 KiB pages.
    (void)::madvise(reinterpret_cast<void*>(inner.begin), inner.size(), MADV_HUGEPAGE);
#endif
}

}  // namespace corvale::large_pages
