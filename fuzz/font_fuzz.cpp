// Game fonts (TrueType, OpenType and collections): parsing through the font reader, then
// measuring and rasterising a spread of characters at a few sizes.
#include <cstddef>
#include <cstdint>

#include "corvale/text/font.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvale::TextRenderer renderer(24);
    if (!renderer.add_game_font(corvale::Bytes(data, data + size))) return 0;
    const char32_t characters[] = {U'A', U' ', U'1', U'W', 0x0430, 0x03B1, U'「', U'漢', 0x3000,
                                   0xFF76, 0x2026, 0xE000};
    for (std::uint32_t font_size : {4u, 24u, 72u}) {
        for (char32_t c : characters) {
            const std::int32_t advance = renderer.glyph_advance(c, font_size, 0);
            const auto glyph = renderer.rasterize_glyph(c, font_size);
            check(glyph->advance == advance);
            check(glyph->width >= 1 && glyph->width <= corvale::font::kMaxCellSize);
            check(glyph->height >= font_size && glyph->height <= corvale::font::kMaxCellSize);
            check(glyph->coverage.size() == std::size_t{glyph->width} * glyph->height);
        }
    }
    return 0;
}
