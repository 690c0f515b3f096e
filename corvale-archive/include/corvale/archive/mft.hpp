#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

// A game's own bitmap font (".mft"): one square glyph for every double-byte Shift_JIS
// character, 2, 4 or 8 bits of coverage per pixel.
//
// File: a 64-byte header (glyph size as three ASCII digits at 41, bits per pixel as one digit
// at 57) followed by the glyph cells. Limits: size 1 to 256 pixels, so one cell is at most
// 256 x 256 bytes; the glyph data is never larger than the file.
struct MftFont {
    static constexpr std::size_t kHeaderSize = 64;

    Bytes glyph_data;             // the bytes after the header
    std::uint32_t size = 0;       // glyph size in pixels, 1 to 256
    std::uint32_t bits_per_pixel = 0;  // 2, 4 or 8
    std::uint32_t pitch = 0;      // cell side: size rounded up to a multiple of 8

    // InvalidFormat "mft" on a short file, a size outside 1..256 or a bits digit not 2, 4, 8.
    static Result<MftFont> parse(ByteView bytes);

    // Coverage (0 empty to 255 full) of size x size pixels, row by row, for a Shift_JIS pair
    // (lead byte first); none when the font has no glyph for it. Never fails.
    static std::optional<Bytes> glyph(const MftFont& font, std::uint8_t lead, std::uint8_t trail);
    std::optional<Bytes> glyph(std::uint8_t lead, std::uint8_t trail) const {
        return glyph(*this, lead, trail);
    }

    std::uint64_t bytes_per_glyph() const {
        return std::uint64_t{pitch} * pitch * bits_per_pixel / 8;
    }
};

namespace mft {

// The glyph number of a Shift_JIS pair (row * 192 + column), or none when the pair lies
// outside the rows a font holds (leads 0x81-0x9F and 0xE0-0xEF, trails from 0x3F).
std::optional<std::uint32_t> glyph_number(std::uint8_t lead, std::uint8_t trail);

}  // namespace mft
}  // namespace corvale
