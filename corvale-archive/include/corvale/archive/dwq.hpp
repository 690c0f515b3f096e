#pragma once

#include <cstddef>
#include <cstdint>

#include "corvale/core/bytes.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/core/result.hpp"

namespace corvale::dwq {

// Input limits, for containers and plain PNG, JPEG and BMP files alike. Containers are checked
// before any pixel memory is taken; plain files as soon as their header has been read.
inline constexpr std::int64_t kMaxSide = 16384;
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;
// The largest picture file read (Vfs::read's cap for pictures): an uncompressed 32-bit picture
// at the pixel limit with its 8-bit mask and room for headers.
inline constexpr std::uint64_t kMaxFileBytes = 5 * static_cast<std::uint64_t>(kMaxPixels) + (std::uint64_t{1} << 20);

// How much of a picture file `check_head` looks at: room for a JPEG's metadata blocks before its
// frame header.
inline constexpr std::size_t kHeadBytes = std::size_t{64} << 10;

// The size a picture's header states, checked against the limits above before the rest of the
// file is read (a gate for Vfs::read). Passes what it cannot size from the head (a JPEG whose
// frame header lies further in, an unknown format): `decode` checks those again.
Status check_head(ByteView head);

// Decodes a ".dwq" container (64-byte header, then a BMP, packed-row, JPEG or PNG payload with an
// optional mask) or a plain PNG, JPEG or BMP file into 0x00RRGGBB pixels with an optional mask.
// Errors: InvalidFormat with the kind "dwq" (header), "dwq/bmp", "dwq/jpeg", "dwq/png",
// "dwq/mask" (payload parts) or "dwq/image" (plain files).
Result<Picture> decode(ByteView bytes);

// The visible rectangle of a masked picture: the non-zero part of the mask widened by one pixel
// up and to the left (and right, away from the edge), always down to the last row. A mask with
// nothing visible gives the empty rectangle (0, 0, 0, 0).
Rect mask_rect(const std::uint8_t* mask, std::uint32_t width, std::uint32_t height);

}  // namespace corvale::dwq
