#pragma once

// Where a picture named by the script or a screen lives in the game's file system.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvale {

class Vars;
struct StoryState;

// A name with a folder part keeps it (adding ".dwq" unless it ends so); a bare name of two or
// more bytes goes under "dwq\" in the folder named by its first two bytes, a shorter one
// directly under "dwq\". White space around the name is ignored.
//
// The folder's two bytes are counted as the game's Shift_JIS names count them, so a folder of
// two full-width characters' worth is one character and one of half-width ones two. Where the
// two bytes would end inside a character, the folder ends before it, keeping at least the
// first character whatever its size.
std::string resolve_picture_path(std::string_view name);
// The same path appended to `out`, with no copy of the name on the way.
void append_picture_path(std::string& out, std::string_view name);

// The path of the picture variation that a layer's control variable chooses: with a value x > 1
// in that variable, the name "{name}__{x}"; otherwise the name itself. Only layers 0 to 31 have
// control variables; a variable number outside the value array chooses nothing.
std::string resolve_picture_variation(const StoryState& story, std::int32_t layer, std::string_view name,
                                      const Vars& vars);

}  // namespace corvale
