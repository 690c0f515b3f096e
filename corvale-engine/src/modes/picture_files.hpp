#pragma once

// Reading the pictures the screens name, shared by the screen groups: each group gives its own
// candidate paths of a name, and the walk over them, the reads and the records of what was
// missed are the same for all.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/picture.hpp"

namespace corvale {

class Vfs;

namespace picture_files {

// A name as the screens look it up: white space around it (full-width spaces too) and any run
// of ".dwq" / ".DWQ" endings dropped.
std::string_view stem(std::string_view raw);

// One candidate path of a name: `head`, the name, `tail`; or, with `resolved`, where the
// script's own rule puts the name (append_picture_path).
struct PathShape {
    std::string_view head;
    std::string_view tail;
    bool resolved = false;
};
// The name in a folder, with the pictures' extension.
constexpr PathShape in_folder(std::string_view head) { return {head, ".dwq", false}; }
inline constexpr PathShape kScriptPath{{}, {}, true};
inline constexpr PathShape kAsGiven{{}, {}, false};
// A screen group's candidate paths in the order they are tried: `bare` for a name without a
// folder part, `nested` for one with ('\\' or '/').
struct Folders {
    std::span<const PathShape> bare;
    std::span<const PathShape> nested;
};

// Calls visit(path) with each candidate path of a raw name in order until it returns true. The
// paths are built one at a time in one buffer: a name as long as a whole settings file is then
// copied once, not once a candidate.
void visit_paths(const Folders& folders, std::string_view raw, const std::function<bool(const std::string&)>& visit);
// The candidate paths of a raw name, in order; empty when nothing is left of the name.
std::vector<std::string> paths(const Folders& folders, std::string_view raw);
// The candidates a load reads: those that lead to a file or pack entry that no earlier
// candidate leads to, and those that lead nowhere (read to be recorded as missing).
std::vector<std::string> reads(const Vfs& vfs, const Folders& folders, std::string_view raw);
// The first candidate of a raw name that reads and decodes; a file that does not decode does
// not end the search. None when none does.
std::optional<Picture> load(const Vfs& vfs, const Folders& folders, std::string_view raw);
// The same search into `target` (see read_into): false with `target` as it was when no
// candidate leads to a file; false and `target` empty when files were found but none decoded.
bool load_into(const Vfs& vfs, const Folders& folders, std::string_view raw, Picture& target);

}  // namespace picture_files
}  // namespace corvale
