#pragma once

// Reading the pictures the screens name, shared by the screen groups: each group walks its own
// candidate paths of a name, and each path is read the same way.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "corvale/core/picture.hpp"

namespace corvale {

class Vfs;

namespace picture_files {

// The picture at `path`, or none when no file is there or it is no picture this engine decodes.
// The header's size is checked first: a picture past the decoder's limits costs a small read.
std::optional<Picture> read(const Vfs& vfs, std::string_view path);
// The same read into `target`, which is released once the file's bytes are read and before they
// are decoded, so that an old picture and its replacement never take memory together. False
// with `target` untouched when there is no file; false with `target` empty when it did not decode.
bool read_into(const Vfs& vfs, std::string_view path, Picture& target);

// A name as the screens look it up: white space around it (full-width spaces too) and any run
// of ".dwq" / ".DWQ" endings dropped.
std::string_view stem(std::string_view raw);

// A stem longer than the Vfs's name limit stands in every path built around it, so none of them
// can be found; all a search for it leaves is a missing-name record of each path's start and
// length. `text` is the stem's start and end with what lies between dropped (a separator kept if
// only that part had one): the paths built from it the same way start as the real ones do, have
// a separator exactly when they do, and are `dropped` bytes shorter.
struct ShortStandIn {
    std::string text;
    std::size_t dropped = 0;
};
// None for a stem within the limit, or one that ends in more than a little white space: those
// are looked up as they are.
std::optional<ShortStandIn> stand_in(std::string_view stem);

// Records the path built from a stand-in as missing, as a read of the real path would.
void note_missing(const Vfs& vfs, const ShortStandIn& name, std::string_view path);

}  // namespace picture_files
}  // namespace corvale
