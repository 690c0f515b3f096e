#include <algorithm>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include "corvale/text/font.hpp"
#include "font_internal.hpp"

namespace corvale {

// Each face owns its own FreeType library: faces outlive any one renderer and are shared by
// reference count, and a library per face keeps them independent of one another.
struct FontFace::Reader {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~Reader() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // Loads the glyph's unscaled, unhinted outline into the face's slot.
    const FT_Outline* load_outline(std::uint32_t glyph_id) const {
        if (!face || !FT_IS_SCALABLE(face)) return nullptr;
        if (FT_Load_Glyph(face, glyph_id,
                          FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                              FT_LOAD_IGNORE_TRANSFORM) != 0)
            return nullptr;
        const FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0 ||
            slot->outline.n_contours <= 0)
            return nullptr;
        return &slot->outline;
    }
};

// Builds faces; a friend so that the constructor can stay private.
class FontFaceLoader {
public:
    static Result<std::shared_ptr<const FontFace>> load(Bytes bytes, bool custom) {
        const bool collection = bytes.size() > 3 && std::memcmp(bytes.data(), "ttcf", 4) == 0;
        const auto failure = [collection, custom] {
            if (collection)
                return EngineError::invalid_format(
                    "ttc", custom ? "failed to parse custom TrueType Collection font bytes"
                                  : "failed to parse TrueType Collection font bytes");
            return EngineError::invalid_format(
                "ttf", custom ? "failed to parse custom TrueType/OpenType font bytes"
                              : "failed to parse TrueType/OpenType font bytes");
        };
        auto reader = std::make_unique<FontFace::Reader>();
        if (FT_Init_FreeType(&reader->library) != 0) {
            reader->library = nullptr;
            return fail(failure());
        }
        if (bytes.empty()) return fail(failure());
        // The face reads the caller's buffer in place; `bytes` moves into the FontFace below
        // without reallocating, so the pointer stays valid.
        const FT_Byte* data = bytes.data();
        const auto size = static_cast<FT_Long>(bytes.size());
        if (FT_New_Memory_Face(reader->library, data, size, 0, &reader->face) != 0) {
            reader->face = nullptr;
            return fail(failure());
        }
        // Only sfnt fonts (TrueType, OpenType and their collections) are fonts here; FreeType
        // would also take Type 1, PCF and other formats that no game ships.
        if (!FT_IS_SFNT(reader->face)) return fail(failure());
        std::shared_ptr<FontFace> face(new FontFace(std::move(bytes), std::move(reader)));
        return std::shared_ptr<const FontFace>(std::move(face));
    }
};

FontFace::FontFace(Bytes bytes, std::unique_ptr<Reader> reader)
    : bytes_(std::move(bytes)), reader_(std::move(reader)) {
    const FT_Face face = reader_->face;
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) units_per_em_ = face->units_per_EM;
    ascent_ = face->ascender;
    descent_ = face->descender;
}

FontFace::~FontFace() = default;

std::uint32_t FontFace::glyph_id(char32_t code_point) const {
    return FT_Get_Char_Index(reader_->face, code_point);
}

std::uint32_t FontFace::advance(std::uint32_t glyph_id) const {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(reader_->face, glyph_id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0)
        return 0;
    return advance > 0 ? static_cast<std::uint32_t>(std::min<FT_Fixed>(advance, 0xFFFF)) : 0;
}

std::optional<FontFace::Bounds> FontFace::outline_bounds(std::uint32_t glyph_id) const {
    const FT_Outline* outline = reader_->load_outline(glyph_id);
    if (!outline) return std::nullopt;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    const auto clamp = [](FT_Pos v) {
        return static_cast<std::int32_t>(std::clamp<FT_Pos>(v, INT32_MIN, INT32_MAX));
    };
    return Bounds{clamp(box.xMin), clamp(box.yMin), clamp(box.xMax), clamp(box.yMax)};
}

bool FontFace::render_outline(std::uint32_t glyph_id, double scale, std::int32_t left,
                              std::int32_t top, std::uint8_t* target, std::uint32_t width,
                              std::uint32_t rows, std::uint32_t pitch) const {
    const FT_Outline* loaded = reader_->load_outline(glyph_id);
    if (!loaded) return false;
    if (width == 0 || rows == 0) return true;
    // The slot's outline is ours until the next load, so it is moved into place directly.
    // FreeType's bitmap rows run top-down with y up: a downward y becomes rows - y. Points far
    // off the grid are pulled in so that the rasteriser's fixed-point arithmetic cannot
    // overflow; whatever lies that far out is cut off anyway.
    constexpr double kLimit = 1 << 20;
    FT_Outline outline = *loaded;
    for (int i = 0; i < outline.n_points; ++i) {  // n_points is unsigned in newer FreeType
        FT_Vector& p = outline.points[i];
        const double x = std::clamp(static_cast<double>(p.x) * scale - left, -kLimit, kLimit);
        const double y_down = std::clamp(-static_cast<double>(p.y) * scale - top, -kLimit, kLimit);
        p.x = static_cast<FT_Pos>(std::lround(x * 64.0));
        p.y = static_cast<FT_Pos>(std::lround((static_cast<double>(rows) - y_down) * 64.0));
    }
    FT_Bitmap bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.rows = rows;
    bitmap.width = width;
    bitmap.pitch = static_cast<int>(pitch);
    bitmap.buffer = target;
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(reader_->library, &outline, &bitmap);
    return true;
}

namespace font {

Result<std::shared_ptr<const FontFace>> parse_font_bytes(Bytes bytes) {
    return FontFaceLoader::load(std::move(bytes), false);
}

Result<std::shared_ptr<const FontFace>> parse_custom_font_bytes(Bytes bytes) {
    return FontFaceLoader::load(std::move(bytes), true);
}

}  // namespace font
}  // namespace corvale
