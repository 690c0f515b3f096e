#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/script/program.hpp"

namespace corvale {

// The story's loaded scripts, kept so that a script that jumps to itself (or back to one it
// came from) costs no file read and no parse on every pass. Programs are immutable once loaded
// and shared, so a kept one is exactly what a new load would give: game files do not change
// while the engine runs. Bounded in count and in bytes (the sizes of the script files); the
// least recently used program goes first, and one larger than the whole byte bound is not kept.
class ScriptCache {
public:
    static constexpr std::size_t kMaxPrograms = 32;
    static constexpr std::uint64_t kMaxBytes = 64ull * 1024 * 1024;

    // The program kept under this script name, if any (names are compared exactly).
    vm::ScriptProgramRef find(std::string_view name);
    void insert(std::string_view name, vm::ScriptProgramRef program, std::uint64_t bytes);

    std::size_t size() const { return entries_.size(); }
    std::uint64_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::string name;
        vm::ScriptProgramRef program;
        std::uint64_t bytes = 0;
        std::uint64_t last_use = 0;
    };
    void evict_one();

    std::vector<Entry> entries_;
    std::uint64_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace corvale
