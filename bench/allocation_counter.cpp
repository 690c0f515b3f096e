#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace corvale::bench {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace corvale::bench

// Counting replacements of the global allocation functions; GCC cannot see that the pair
// matches and would warn about free() on memory from operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    corvale::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
