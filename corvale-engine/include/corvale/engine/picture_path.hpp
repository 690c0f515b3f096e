#pragma once

// Where a picture named by the script or a screen lives in the game's file system.

#include <string>
#include <string_view>

namespace corvale {

// A name with a folder part keeps it (adding ".dwq" unless it ends so); a bare name of two or
// more bytes goes under "dwq\" in the folder named by its first two bytes, a shorter one
// directly under "dwq\". White space around the name is ignored.
std::string resolve_picture_path(std::string_view name);

}  // namespace corvale
