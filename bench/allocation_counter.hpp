#pragma once

// The heap allocations a benchmark program makes, counted by its replacements of the global
// allocation functions (allocation_counter.cpp, linked into the programs that report "allocs").

#include <atomic>
#include <cstdint>

namespace corvale::bench {

extern std::atomic<std::uint64_t> g_allocations;

}  // namespace corvale::bench
