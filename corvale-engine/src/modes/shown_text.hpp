#pragma once

// The start of a settings or list value that a screen shows in a box or on a line. A value can
// run to its file's cap; a screen shows a few dozen of its characters, and the text layout would
// otherwise copy the whole decoding and lay it out, several times the file's bytes, on the first
// frame and again whenever the text changes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "corvale/core/encoding.hpp"

namespace corvale::modes {

// The most bytes of such a value that a screen lays out.
inline constexpr std::size_t kShownValueBytes = 4096;

// The value's decoding, or its start of at most `limit` bytes ending where a character ends: the
// raw bytes themselves when `plain` (no byte above 0x7F), else decoded as its list decodes it
// (with the file's encoding when decided, on its own otherwise), into `scratch`. Valid while
// both live.
std::string_view shown_start(std::string_view raw, bool plain, std::optional<TextEncoding> encoding, std::size_t limit,
                             std::string& scratch);

}  // namespace corvale::modes
