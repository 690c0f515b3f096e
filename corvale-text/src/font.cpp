/*
 * Turns characters into coverage bitmaps and widths. rasterize_glyph draws a character from the
 * bitmap font if it can, else from an outline face, else from a built-in 8 by 8 pattern.
 * glyph_advance goes through the same choice without drawing, and measure_text adds up its
 * answers, so a change to one path has to be made in the other too. Both keep their results in
 * maps keyed by code point and pixel size. Changing the fonts or the text scale goes through
 * clear_glyph_caches, which empties the maps and takes a new appearance number.
 */
#include "corvale/text/font.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"
#include "font_internal.hpp"

namespace corvale {
namespace {

// Characters whose width comes from the font (narrow scripts and half-width katakana); every
// other character is a full-width cell of the text size.
bool has_font_width(char32_t c) {
    return c <= 0x7F || (c >= 0xA0 && c <= 0x4FF) || (c >= 0xFF61 && c <= 0xFF9F);
}

// The half-width characters among them; the rest of that range falls back to a full cell.
bool is_half_width(char32_t c) { return c <= 0x7F || (c >= 0xFF61 && c <= 0xFF9F); }

// Odd sizes round down (25 gives 12), and the result never drops below 4, so at size 4 a
// half-width cell is as wide as a full one.
std::int64_t half_size(std::uint32_t size) { return std::max<std::int64_t>(size / 2, 4); }

// Float to integer as the layout rules want it: truncating, saturating, NaN as 0.
std::int64_t to_int(double value) {
    // NaN has to be caught first: std::clamp would pass it through, and casting it to an integer
    // is undefined.
    if (std::isnan(value)) return 0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // The result is 64 bits wide but kept to the 32-bit range, so callers can add and subtract a
    // few of these without overflow.
    return static_cast<std::int64_t>(std::clamp(value, kMin, kMax));
}

// Callers add in 64 bits and narrow here at the end, so an extreme spacing sticks at the limit
// instead of wrapping.
std::int32_t saturate32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// pixel_height is the span from ascent to descent in pixels, which may differ from the text size.
struct FaceScale {
    double pixel_height;
    double k;  // pixels per font unit
};

// A face whose ascent and descent do not span a positive height has no usable scale; it gets
// a scale of 0, so its advances fall back to the built-in widths and its glyphs stay empty
// rather than dividing by zero or turning upside down.
FaceScale face_scale(const FontFace& face, std::uint32_t size) {
    // The descent is subtracted, so one below the baseline is expected to be negative. Widening
    // first keeps the difference from overflowing.
    const std::int64_t height = std::int64_t{face.ascent()} - face.descent();
    const auto upem = face.units_per_em();
    double pixel_height = size;
    // With units per em known, k comes to size / upem: size 24, 1000 units, ascent 1000 and
    // descent -200 give a pixel height of 28.8 and k = 0.024. Without them the whole span is
    // fitted to the size, so k would be 24 / 1200 = 0.02.
    if (upem && *upem > 0 && height > 0)
        pixel_height = static_cast<double>(size) * static_cast<double>(height) / *upem;
    const double k = height > 0 ? pixel_height / static_cast<double>(height) : 0.0;
    return {pixel_height, k};
}

// narrow_pad is the blank space in pixels left of the ink; outline_glyph uses it in place of the
// outline's own left edge.
struct CellAdvance {
    std::int32_t advance;
    std::optional<std::int32_t> narrow_pad;  // set when the glyph was narrowed
};

// The advance of a character of the font-width ranges. Measuring and drawing both come here,
// so the width a line is wrapped with is the width it is drawn with.
CellAdvance font_width_advance(const FontFace& face, char32_t c, std::uint32_t size,
                               const FaceScale& scale) {
    // Narrowing is tried first because glyph_metrics answers only for glyphs that qualify; the
    // rest keep their scaled advance below.
    if (auto metrics = font::glyph_metrics(face, c, size, scale.pixel_height))
        return {metrics->advance, metrics->left_pad};
    const double a = static_cast<double>(face.advance(face.glyph_id(c))) * scale.k;
    // A face with scale 0 ends up here, as does a glyph with no advance of its own.
    if (!(std::isfinite(a) && a > 0))
        return {static_cast<std::int32_t>(is_half_width(c) ? half_size(size) : size), std::nullopt};
    // A space is rounded and held between a quarter of the size (at least 3) and the full size: at
    // size 24, 5.2 becomes 6. Other characters round up, so 12.3 becomes 13, with twice the size
    // as the ceiling.
    double value;
    if (c == 0x20)
        value = std::clamp(std::round(a), std::max(size * 0.25, 3.0), static_cast<double>(size));
    else
        value = std::clamp(std::ceil(a), 1.0, 2.0 * size);
    return {saturate32(to_int(value)), std::nullopt};
}

using Pattern = std::array<std::uint8_t, 8>;

// Each byte is one row from the top, its highest bit the leftmost pixel. Upper and lower case
// share a shape. A character not listed, full-width forms included, returns nothing and gets a
// hashed pattern from builtin_glyph.
std::optional<Pattern> builtin_pattern(char32_t c) {
    static constexpr Pattern kDigits[10] = {
        {0x3C, 0x66, 0x6E, 0x76, 0x66, 0x66, 0x3C, 0x00}, {0x18, 0x38, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00},
        {0x3C, 0x66, 0x06, 0x1C, 0x30, 0x60, 0x7E, 0x00}, {0x3C, 0x66, 0x06, 0x1C, 0x06, 0x66, 0x3C, 0x00},
        {0x0C, 0x1C, 0x3C, 0x6C, 0x7E, 0x0C, 0x0C, 0x00}, {0x7E, 0x60, 0x7C, 0x06, 0x06, 0x66, 0x3C, 0x00},
        {0x3C, 0x60, 0x7C, 0x66, 0x66, 0x66, 0x3C, 0x00}, {0x7E, 0x06, 0x0C, 0x18, 0x18, 0x18, 0x18, 0x00},
        {0x3C, 0x66, 0x66, 0x3C, 0x66, 0x66, 0x3C, 0x00}, {0x3C, 0x66, 0x66, 0x3E, 0x06, 0x0C, 0x38, 0x00},
    };
    if (c >= U'0' && c <= U'9') return kDigits[c - U'0'];
    if (c >= 0xFF10 && c <= 0xFF19) return kDigits[c - 0xFF10];
    switch (c) {
        case U'!': case 0xFF01: return Pattern{0x18, 0x18, 0x18, 0x18, 0x18, 0x00, 0x18, 0x00};
        case U'?': case 0xFF1F: return Pattern{0x3C, 0x66, 0x06, 0x0C, 0x18, 0x00, 0x18, 0x00};
        case U'A': case U'a': case 0xFF21: case 0xFF41:
            return Pattern{0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00};
        case U'B': case U'b': case 0xFF22: case 0xFF42:
            return Pattern{0x7C, 0x66, 0x66, 0x7C, 0x66, 0x66, 0x7C, 0x00};
        case U'C': case U'c': case 0xFF23: case 0xFF43:
            return Pattern{0x3C, 0x66, 0x60, 0x60, 0x60, 0x66, 0x3C, 0x00};
        case U'E': case U'e': return Pattern{0x7E, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x7E, 0x00};
        case U'H': case U'h': return Pattern{0x66, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x00};
        case U'L': case U'l': return Pattern{0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x7E, 0x00};
        case U'O': case U'o': return Pattern{0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x00};
        case 0x3001: return Pattern{0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x30, 0x10};
        case 0x3002: return Pattern{0x00, 0x00, 0x00, 0x00, 0x70, 0x50, 0x70, 0x00};
        case 0x30FB: return Pattern{0x00, 0x00, 0x18, 0x3C, 0x3C, 0x18, 0x00, 0x00};
        default: return std::nullopt;
    }
}

// A stable box-like pattern of its own for every character without a built-in one.
Pattern hashed_pattern(char32_t c) {
    // Unsigned multiplication wraps in a defined way, so a character gets the same shape on every
    // run.
    const std::uint32_t h = static_cast<std::uint32_t>(c) * 3635633u;
    // The mask keeps both outer columns blank, and a row that would come out empty becomes a bar,
    // so the shape has no gaps.
    const auto f = [h](std::uint32_t m) -> std::uint8_t {
        const std::uint8_t v = static_cast<std::uint8_t>(((h + m) >> 16) & 0x7E);
        return v == 0 ? 0x3C : v;
    };
    // The top row always has its four middle pixels set; the hash decides only the ones on either
    // side of them. The last row stays blank as spacing.
    return Pattern{static_cast<std::uint8_t>(0x3C | ((h >> 16) & 0x42)),
                   f(3635641u), f(7271282u), f(2518315u), f(6153956u), f(1400989u), f(5036630u),
                   0x00};
}

// Used when select_font finds no face at all. The widths chosen here must equal those
// glyph_advance gives in that case.
GlyphBitmap builtin_glyph(char32_t c, std::uint32_t size) {
    GlyphBitmap glyph;
    // Both spaces are blank cells of the full size, even the ASCII one; glyph_advance makes the
    // same exception for 0x20.
    if (c == 0x20 || c == 0x3000) {
        glyph.width = glyph.height = size;
        glyph.advance = static_cast<std::int32_t>(size);
        glyph.coverage.assign(std::size_t{size} * size, 0);
        return glyph;
    }
    std::uint32_t width;
    switch (c) {
        case 0x3001: case 0x3002: case 0x30FB:
            width = size;
            break;
        case U'E': case U'e': case U'H': case U'h': case U'L': case U'l': case U'O': case U'o':
            width = static_cast<std::uint32_t>(half_size(size));
            break;
        default:
            // Characters from 0xA0 to 0x4FF have a font width but are not half-width, so without a
            // face they take a full cell.
            width = is_half_width(c) ? static_cast<std::uint32_t>(half_size(size)) : size;
            break;
    }
    const Pattern pattern = builtin_pattern(c).value_or(hashed_pattern(c));
    glyph.coverage = font::glyph_from_pattern(pattern, width, size);
    glyph.width = width;
    glyph.height = size;
    glyph.advance = static_cast<std::int32_t>(width);
    return glyph;
}

// All of these lie outside the font-width ranges, so outline_glyph sets them in full cells. There
// a bracket with an advance under three quarters of the size is shifted right by what is missing:
// 12 pixels for an advance of 12 at size 24.
bool is_opening_bracket(char32_t c) {
    switch (c) {
        case 0x3008: case 0x300A: case 0x300C: case 0x300E: case 0x3010: case 0x3014:
        case 0xFF08: case 0xFF3B: case 0xFF5B: case 0x2018: case 0x201C:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace font {

// Finds glyphs that fill a whole cell but have little ink set well in from the left, and gives
// them a tighter cell. At size 24 and k = 0.024, advance 1000 with ink from 260 to 740 units gives
// left 6, ink 12 and pad 1, so the advance drops from 24 to 14. Anything else returns nothing.
std::optional<GlyphMetrics> glyph_metrics(const FontFace& face, char32_t code_point,
                                          std::uint32_t size, double pixel_height) {
    const std::int64_t height = std::int64_t{face.ascent()} - face.descent();
    if (height <= 0) return std::nullopt;
    const double k = pixel_height / static_cast<double>(height);
    const std::uint32_t glyph = face.glyph_id(code_point);
    const double a = static_cast<double>(face.advance(glyph)) * k;
    // Only advances of at least 95% of the size qualify, which leaves proportional glyphs as the
    // font designed them.
    if (!std::isfinite(a) || a < 0.95 * size) return std::nullopt;
    const auto bounds = face.outline_bounds(glyph);
    if (!bounds) return std::nullopt;
    const std::int64_t left = to_int(std::floor(bounds->x_min * k));
    if (static_cast<double>(left) < 0.1 * size) return std::nullopt;
    // The left edge is rounded down and the right edge up, so the ink width covers partly filled
    // pixels on both sides.
    const std::int64_t ink = std::max<std::int64_t>(to_int(std::ceil(bounds->x_max * k)) - left, 0);
    if (ink <= 0 || static_cast<double>(ink) >= 0.85 * size) return std::nullopt;
    const std::int64_t pad = std::max<std::int64_t>(to_int(std::round(0.06 * size)), 1);
    // The cap at the old advance keeps narrowing from widening a glyph: at size 72, ink 61 and
    // pads of 4 make 69, while the advance may be just 68.4.
    const double advance = std::clamp(std::ceil(static_cast<double>(ink + 2 * pad)), 1.0, a);
    return GlyphMetrics{saturate32(pad), saturate32(to_int(advance))};
}

// Scales the 8 by 8 pattern to the cell by picking the nearest source pixel, with no smoothing:
// coverage is either 0 or 255. An empty width or height gives an empty result and never reaches
// the divisions.
std::vector<std::uint8_t> glyph_from_pattern(const std::array<std::uint8_t, 8>& pattern,
                                             std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> coverage(std::size_t{width} * height, 0);
    for (std::uint32_t r = 0; r < height; ++r) {
        // At height 24 each pattern row fills three pixel rows. The product is taken in 64 bits so
        // that a large height can't overflow it.
        const std::uint8_t row = pattern[std::min<std::uint64_t>(std::uint64_t{r} * 8 / height, 7)];
        for (std::uint32_t c = 0; c < width; ++c) {
            const auto bit = 7 - std::min<std::uint64_t>(std::uint64_t{c} * 8 / width, 7);
            if ((row >> bit) & 1) coverage[std::size_t{r} * width + c] = 255;
        }
    }
    return coverage;
}

}  // namespace font

namespace {

// One counter serves all renderers, so two of them never hold the same number, and counting starts
// at 1. Relaxed order is enough because only uniqueness matters.
std::uint64_t next_appearance() {
    static std::atomic<std::uint64_t> appearances{0};
    return appearances.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

TextRenderer::TextRenderer(std::uint32_t default_size)
    : default_size_(std::clamp<std::uint32_t>(default_size, 6, 72)), appearance_(next_appearance()) {}

// The bytes are parsed before anything changes. The caches must go afterwards because the new face
// may now supply characters that were drawn from another one.
Status TextRenderer::add_game_font(Bytes bytes) {
    auto face = CORVALE_TRY(font::parse_font_bytes(std::move(bytes)));
    game_fonts_.push_back(std::move(face));
    clear_glyph_caches();
    return {};
}

// Faces are searched in the order they were added, so an earlier one wins when two have the same
// character.
Status TextRenderer::add_system_font(Bytes bytes) {
    auto face = CORVALE_TRY(font::parse_font_bytes(std::move(bytes)));
    system_fonts_.push_back(std::move(face));
    clear_glyph_caches();
    return {};
}

// Passing no bytes removes the custom font; otherwise the new one replaces it.
Status TextRenderer::set_custom_font(std::optional<Bytes> bytes) {
    if (!bytes) {
        custom_font_.reset();
    } else {
        custom_font_ = CORVALE_TRY(font::parse_custom_font_bytes(std::move(*bytes)));
    }
    clear_glyph_caches();
    return {};
}

// Setting the same value again keeps the caches and the appearance number.
void TextRenderer::set_force_custom_font(bool force) {
    if (force == force_custom_font_) return;
    force_custom_font_ = force;
    clear_glyph_caches();
}

Status TextRenderer::load_mft_font(ByteView bytes) {
    install_mft_font(CORVALE_TRY(MftFont::parse(bytes)));
    return {};
}

// clear_glyph_caches leaves bitmap_font_draws_ alone, since its answers depend on the bitmap font
// only. It therefore has to be reset here, where that font is replaced.
void TextRenderer::install_mft_font(MftFont font) {
    bitmap_font_ = std::move(font);
    bitmap_font_draws_.fill(0);
    clear_glyph_caches();
}

// An infinite or NaN scale counts as 1, and others are held to 0.75 to 2. Changes too small to
// matter are ignored to spare the caches.
void TextRenderer::set_text_scale(float scale) {
    const float value = std::isfinite(scale) ? std::clamp(scale, 0.75f, 2.0f) : 1.0f;
    if (std::fabs(value - text_scale_) > 0.0001f) {
        text_scale_ = value;
        clear_glyph_caches();
    }
}

// The maps have to be emptied together: an old advance beside a new glyph would wrap lines at
// widths other than those drawn.
void TextRenderer::clear_glyph_caches() {
    appearance_ = next_appearance();
    glyph_cache_.clear();
    advance_cache_.clear();
    special_glyphs_.clear();
}

// The usual order is game fonts, custom font, system fonts. When the custom font is forced it
// comes first and the game fonts are passed over. The pointer is borrowed from the renderer's own
// lists, so it must not be kept across a font change.
const FontFace* TextRenderer::select_font(char32_t code_point) const {
    // Glyph 0 is the font's missing-glyph box, so it counts as not having the character.
    const auto has = [code_point](const std::shared_ptr<const FontFace>& face) {
        return face && face->glyph_id(code_point) != 0;
    };
    const auto first_with = [&](const std::vector<std::shared_ptr<const FontFace>>& list)
        -> const FontFace* {
        for (const auto& face : list)
            if (has(face)) return face.get();
        return nullptr;
    };
    const bool forced = force_custom_font_ && custom_font_;
    if (forced) {
        if (has(custom_font_)) return custom_font_.get();
        if (const FontFace* face = first_with(system_fonts_)) return face;
    } else {
        if (const FontFace* face = first_with(game_fonts_)) return face;
        if (has(custom_font_)) return custom_font_.get();
        if (const FontFace* face = first_with(system_fonts_)) return face;
    }
    // Nobody has it: draw the substitute font's missing-glyph box rather than nothing.
    if (!forced && !game_fonts_.empty()) return game_fonts_.front().get();
    // A forced custom font always ends here. Because any loaded face will do as a substitute, the
    // built-in patterns appear only when there is none.
    if (custom_font_) return custom_font_.get();
    if (!system_fonts_.empty()) return system_fonts_.front().get();
    return nullptr;
}

std::int32_t TextRenderer::glyph_advance(char32_t code_point, std::uint32_t size,
                                         std::int32_t spacing) const {
    // The same answer as the advance of the glyph rasterize_glyph draws, character for
    // character, so that lines are wrapped with the widths they are drawn with.
    size = std::clamp<std::uint32_t>(size, 4, 72);
    if (!has_font_width(code_point)) return saturate32(std::int64_t{size} + spacing);
    // Every laid-out glyph is measured on every frame, and a font-width character may consult
    // the face's outline, so the answers are kept until the fonts change.
    const std::uint64_t key = (std::uint64_t{code_point} << 32) | size;
    // Spacing is not part of the key; it is added after the lookup, so one entry serves every
    // spacing.
    if (auto hit = advance_cache_.find(key); hit != advance_cache_.end())
        return saturate32(std::int64_t{hit->second} + spacing);
    // The full size is right for a bitmap-font glyph and for built-in glyphs that fill a cell, the
    // space among them. The branches below handle the other cases.
    std::int32_t advance = static_cast<std::int32_t>(size);
    if (!bitmap_font_draws(code_point)) {
        if (const FontFace* face = select_font(code_point))
            advance = font_width_advance(*face, code_point, size, face_scale(*face, size)).advance;
        else if (is_half_width(code_point) && code_point != 0x20)
            advance = static_cast<std::int32_t>(half_size(size));
    }
    if (advance_cache_.size() >= kGlyphCacheLimit) advance_cache_.clear();
    advance_cache_.emplace(key, advance);
    return saturate32(std::int64_t{advance} + spacing);
}

// Each entry of the table is 0 for not yet asked, 1 for no and 2 for yes, with index 0 standing
// for 0xA0. Whether the font has a glyph does not depend on the size, so it is asked at the
// smallest one. Testing bitmap_font_active first means that forcing the custom font needs no reset
// of the table.
bool TextRenderer::bitmap_font_draws(char32_t code_point) const {
    if (code_point < 0xA0 || code_point > 0x4FF || !bitmap_font_active()) return false;
    std::uint8_t& known = bitmap_font_draws_[code_point - 0xA0];
    if (known == 0) known = bitmap_font_glyph(code_point, 4) ? 2 : 1;
    return known == 2;
}

// Gives the width of a single line: a line break is measured like any other character.
std::int32_t TextRenderer::measure_text(std::string_view utf8, std::uint32_t size,
                                        std::int32_t spacing) const {
    if (size == 0) size = default_size_;
    size = std::clamp<std::uint32_t>(size, 6, 72);
    // The scale is applied after the first clamp and the result clamped again: 24 at scale 1.5
    // becomes 36, but 60 becomes 72 rather than 90.
    if (std::fabs(text_scale_ - 1.0f) > 0.0001f) {
        const double scaled = std::round(static_cast<double>(size) * text_scale_);
        size = static_cast<std::uint32_t>(std::clamp(scaled, 6.0, 72.0));
    }
    std::int64_t width = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // utf8::next moves pos on, which is what ends the loop. The sum is clamped at every step,
        // so a very long text or extreme spacing can't overflow it.
        width += glyph_advance(utf8::next(utf8, pos), size, spacing);
        width = std::clamp<std::int64_t>(width, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max());
    }
    return saturate32(width);
}

// The size is taken as final pixels: neither the default size nor the text scale is applied here.
// The shared pointer keeps a glyph alive for its holder after the cache is emptied.
std::shared_ptr<const GlyphBitmap> TextRenderer::rasterize_glyph(char32_t code_point,
                                                                 std::uint32_t size) {
    size = std::clamp<std::uint32_t>(size, 4, 72);
    const std::uint64_t key = (std::uint64_t{code_point} << 32) | size;
    if (auto hit = glyph_cache_.find(key); hit != glyph_cache_.end()) return hit->second;
    auto glyph = std::make_shared<const GlyphBitmap>(make_glyph(code_point, size));
    // Emptying the whole map at the limit bounds memory without per-entry bookkeeping.
    if (glyph_cache_.size() >= kGlyphCacheLimit) glyph_cache_.clear();
    glyph_cache_.emplace(key, glyph);
    return glyph;
}

// Forcing silences the bitmap font only while a custom font is loaded.
bool TextRenderer::bitmap_font_active() const {
    return bitmap_font_.has_value() && !(force_custom_font_ && custom_font_);
}

// The order here has to match glyph_advance. A character the bitmap font lacks falls through to
// the outline faces.
GlyphBitmap TextRenderer::make_glyph(char32_t code_point, std::uint32_t size) const {
    if (bitmap_font_active()) {
        if (auto glyph = bitmap_font_glyph(code_point, size)) return std::move(*glyph);
    }
    if (const FontFace* face = select_font(code_point)) return outline_glyph(*face, code_point, size);
    return builtin_glyph(code_point, size);
}

// Callers check bitmap_font_active first, because bitmap_font_ is dereferenced here without a
// test.
std::optional<GlyphBitmap> TextRenderer::bitmap_font_glyph(char32_t code_point,
                                                           std::uint32_t size) const {
    std::string utf8_char;
    utf8::append(utf8_char, code_point);
    const Bytes sjis = encoding::encode_sjis(utf8_char);
    // The font is looked up by two-byte Shift-JIS codes, so ASCII and half-width katakana, which
    // take one byte, are left to the other fonts.
    if (sjis.size() < 2) return std::nullopt;
    const std::uint8_t lead = sjis[0];
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) return std::nullopt;
    const auto source = bitmap_font_->glyph(lead, sjis[1]);
    const std::uint32_t g = bitmap_font_->size;
    // The sampling below indexes a full g by g square, so a glyph of any other length is refused.
    if (!source || g == 0 || source->size() != std::size_t{g} * g) return std::nullopt;

    GlyphBitmap glyph;
    glyph.width = glyph.height = size;
    glyph.advance = static_cast<std::int32_t>(size);
    if (g == size) {
        glyph.coverage = *source;
        return glyph;
    }
    // Resizes by nearest pixel: from 24 to 36, target rows 0 and 1 both read source row 0, and row
    // 35 reads row 23. The source index stays below g because r is below size.
    glyph.coverage.resize(std::size_t{size} * size);
    for (std::uint32_t r = 0; r < size; ++r) {
        const std::size_t sr = std::uint64_t{r} * g / size;
        for (std::uint32_t c = 0; c < size; ++c) {
            const std::size_t sc = std::uint64_t{c} * g / size;
            glyph.coverage[std::size_t{r} * size + c] = (*source)[sr * g + sc];
        }
    }
    return glyph;
}

// Scales the outline, places its ink box in a cell at least as high as the text size, and renders
// it there. The advance is settled separately from the bitmap's width, which may be larger when
// ink hangs over.
GlyphBitmap TextRenderer::outline_glyph(const FontFace& face, char32_t c,
                                        std::uint32_t size) const {
    const std::uint32_t glyph_id = face.glyph_id(c);
    const FaceScale scale = face_scale(face, size);
    const double k = scale.k;
    const double a = static_cast<double>(face.advance(glyph_id)) * k;
    const bool font_width = has_font_width(c);
    const std::int64_t s = size;

    std::int64_t advance = s;
    std::optional<std::int32_t> narrow_pad;
    if (font_width) {
        const CellAdvance cell = font_width_advance(face, c, size, scale);
        advance = cell.advance;
        narrow_pad = cell.narrow_pad;
    }

    GlyphBitmap glyph;
    glyph.advance = saturate32(advance);
    const auto bounds = face.outline_bounds(glyph_id);
    // A glyph without an outline, such as a space, becomes a blank cell. Its bitmap width is
    // limited, but the advance keeps its own value.
    if (!bounds) {
        glyph.width = static_cast<std::uint32_t>(
            font_width ? std::clamp<std::int64_t>(advance, 1, font::kMaxCellSize) : s);
        glyph.height = size;
        glyph.coverage.assign(std::size_t{glyph.width} * glyph.height, 0);
        return glyph;
    }

    // Ink box in pixels, y down from the baseline.
    const std::int64_t left = to_int(std::floor(bounds->x_min * k));
    // Font units grow upward and pixels downward, so y_max gives the top edge with its sign
    // turned. At k = 0.024, y_max 800 gives -20 and y_min -100 gives 3, an ink height of 23.
    const std::int64_t top = to_int(std::floor(-static_cast<double>(bounds->y_max) * k));
    const std::int64_t ink_w = std::max<std::int64_t>(to_int(std::ceil(bounds->x_max * k)) - left, 0);
    const std::int64_t ink_h =
        std::max<std::int64_t>(to_int(std::ceil(-static_cast<double>(bounds->y_min) * k)) - top, 0);

    std::int64_t x_off = narrow_pad ? *narrow_pad : left;
    // Opening brackets drawn by a proportional font hug the text that follows them.
    if (is_opening_bracket(c) && a < 0.75 * size) x_off += to_int(std::round(size - a));

    // The baseline sits at the ascent but no lower than 86% of the size, leaving room for
    // descenders. With size 24, ascent 880 and k = 0.024 it is 20.64, so a top of -20 puts the ink
    // at row 1.
    const double baseline = std::min(face.ascent() * k, 0.86 * size);
    std::int64_t y_off = to_int(std::round(baseline + static_cast<double>(top)));
    // Ink reaching below the cell is moved up first. If it is taller than the cell it starts at
    // row 0, and the height grows below to hold it.
    if (ink_h + y_off > s) y_off = s - ink_h;
    y_off = std::max<std::int64_t>(y_off, 0);

    std::int64_t width;
    // A font-width cell grows to the right to hold its ink. A full-width one first moves the ink
    // left, so ink 22 at offset 4 in a 24-pixel cell goes to offset 2, and widens only if that is
    // not enough.
    if (font_width) {
        x_off = std::max<std::int64_t>(x_off, 0);
        width = std::max({ink_w + x_off, advance, std::int64_t{1}});
    } else {
        if (ink_w + x_off > s) x_off = s - ink_w;
        x_off = std::max<std::int64_t>(x_off, 0);
        width = std::max(s, ink_w + x_off);
    }
    width = std::min<std::int64_t>(width, font::kMaxCellSize);
    const std::int64_t height = std::min<std::int64_t>(std::max(s, ink_h + y_off), font::kMaxCellSize);

    glyph.width = static_cast<std::uint32_t>(width);
    glyph.height = static_cast<std::uint32_t>(height);
    glyph.coverage.assign(static_cast<std::size_t>(width * height), 0);
    // Only the part of the ink grid that lands inside the cell is rasterised.
    const std::int64_t grid_w = std::min(ink_w, width - x_off);
    const std::int64_t grid_h = std::min(ink_h, height - y_off);
    // The cap on the cell can leave no room for ink, and a negative count would turn huge in the
    // unsigned casts below.
    if (grid_w > 0 && grid_h > 0) {
        // The pointer is the ink's top-left pixel inside the cell, and the last argument is the
        // cell's width as the step from row to row. left and top tell the face which part of the
        // outline that pixel stands for.
        face.render_outline(glyph_id, k, static_cast<std::int32_t>(left),
                            static_cast<std::int32_t>(top),
                            glyph.coverage.data() + y_off * width + x_off,
                            static_cast<std::uint32_t>(grid_w), static_cast<std::uint32_t>(grid_h),
                            static_cast<std::uint32_t>(width));
    }
    return glyph;
}

}  // namespace corvale
