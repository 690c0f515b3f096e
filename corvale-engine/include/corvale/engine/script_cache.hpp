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
// and shared. Each is kept with the version of the file it was read from (`Vfs::version`): a
// writer who edits a script and restarts the game must see the edited one, so a program is
// handed out only while its file is unchanged. Bounded in count and in bytes (the sizes of the
// script files); the least recently used program goes first, and one larger than the whole byte
// bound is not kept.
class ScriptCache {
public:
    static constexpr std::size_t kMaxPrograms = 32;
    static constexpr std::uint64_t kMaxBytes = 64ull * 1024 * 1024;

    // The program kept under this script name (names are compared exactly) when it was read from
    // this version of its file; a program of another version is dropped.
    vm::ScriptProgramRef find(std::string_view name, std::string_view version);
    void insert(std::string_view name, std::string_view version, vm::ScriptProgramRef program, std::uint64_t bytes);

    std::size_t size() const { return entries_.size(); }
    std::uint64_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::string name;
        std::string version;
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
