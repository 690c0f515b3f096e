#include "corvale/archive/mft.hpp"

#include <string>

#include "corvale/core/error.hpp"

namespace corvale {
namespace {

constexpr std::size_t kSizeOffset = 41;
constexpr std::size_t kBitsOffset = 57;
constexpr std::uint32_t kMaxGlyphSize = 256;
constexpr std::uint32_t kGlyphsPerRow = 192;

// Header digits are not validated: a stray byte simply yields a large value that the range
// checks then reject.
std::uint32_t digit(std::uint8_t b) { return static_cast<std::uint8_t>(b - 0x30); }

}  // namespace

namespace mft {

std::optional<std::uint32_t> glyph_number(std::uint8_t lead, std::uint8_t trail) {
    std::uint32_t row = 0;
    if (lead >= 0x81 && lead <= 0x9F) {
        row = lead - 0x81u;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        row = lead - 0xE0u + 31u;
    } else {
        return std::nullopt;
    }
    if (trail < 0x3F) return std::nullopt;
    // Trail 0xFF gives column 192, which is column 0 of the next row; fonts are laid out so.
    return row * kGlyphsPerRow + (trail - 0x3Fu);
}

}  // namespace mft

Result<MftFont> MftFont::parse(ByteView bytes) {
    if (bytes.size() < kHeaderSize) {
        return fail(EngineError::invalid_format(
            "mft", "file too small: " + std::to_string(bytes.size()) + " bytes"));
    }
    const std::uint32_t size = digit(bytes[kSizeOffset]) * 100 + digit(bytes[kSizeOffset + 1]) * 10 +
                               digit(bytes[kSizeOffset + 2]);
    if (size < 1 || size > kMaxGlyphSize) {
        return fail(EngineError::invalid_format("mft", "invalid font size: " + std::to_string(size)));
    }
    const std::uint32_t bits = digit(bytes[kBitsOffset]);
    if (bits != 2 && bits != 4 && bits != 8) {
        return fail(EngineError::invalid_format("mft", "invalid bpp: " + std::to_string(bits)));
    }
    MftFont font;
    font.size = size;
    font.bits_per_pixel = bits;
    font.pitch = (size + 7) / 8 * 8;
    font.glyph_data.assign(bytes.begin() + kHeaderSize, bytes.end());
    return font;
}

std::optional<Bytes> MftFont::glyph(const MftFont& font, std::uint8_t lead, std::uint8_t trail) {
    const auto number = mft::glyph_number(lead, trail);
    if (!number) return std::nullopt;
    const std::uint32_t bits = font.bits_per_pixel;
    // A font not made by parse (default-constructed, or edited) must not send us out of bounds.
    if ((bits != 2 && bits != 4 && bits != 8) || font.size < 1 || font.size > kMaxGlyphSize ||
        font.pitch < font.size || font.pitch % 8 != 0 || font.pitch > kMaxGlyphSize) {
        return std::nullopt;
    }
    const std::uint64_t glyph_bytes = font.bytes_per_glyph();
    const std::uint64_t start = std::uint64_t{*number} * glyph_bytes;
    if (start + glyph_bytes > font.glyph_data.size()) return std::nullopt;
    const std::uint8_t* cell = font.glyph_data.data() + start;

    // The cell is pitch / k bands of pitch bytes; byte x of band j holds column x of rows
    // j*k .. j*k+k-1, the top row in the lowest bits.
    const std::uint32_t pitch = font.pitch;
    const std::uint32_t rows_per_band = 8 / bits;
    const std::uint32_t mask = (1u << bits) - 1;
    const std::uint32_t scale = 255 / mask;  // 85, 17 or 1: full coverage becomes 255
    const std::uint32_t out_side = font.size;

    Bytes out(std::size_t{out_side} * out_side, 0);
    for (std::uint32_t band = 0; band < pitch / rows_per_band; ++band) {
        for (std::uint32_t x = 0; x < out_side; ++x) {
            const std::uint32_t packed = cell[std::size_t{band} * pitch + x];
            for (std::uint32_t sub = 0; sub < rows_per_band; ++sub) {
                const std::uint32_t y = band * rows_per_band + sub;
                if (y >= out_side) break;
                const std::uint32_t value = (packed >> (sub * bits)) & mask;
                out[std::size_t{y} * out_side + x] = static_cast<std::uint8_t>(value * scale);
            }
        }
    }
    return out;
}

}  // namespace corvale
