#pragma once

#include <memory>

#include "corvale/text/font.hpp"

namespace corvale::font {

// As parse_font_bytes, with the error messages of the user's custom font.
Result<std::shared_ptr<const FontFace>> parse_custom_font_bytes(Bytes bytes);

// As blit_glyph, without marking the cell dirty: for drawing that marks one area for a run of
// glyphs (a glyph a rectangle makes the change list long and each addition slow).
void blend_glyph(Framebuffer& frame, std::int32_t x, std::int32_t y, const GlyphBitmap& glyph,
                 std::uint32_t colour, std::optional<RevealFade> fade);

}  // namespace corvale::font
