#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include "corvale/text/font.hpp"
#include "font_internal.hpp"

namespace corvale {

namespace {

// Signed-area accumulation: every edge leaves in each pixel of its row the signed area it
// bounds there, and a row's running sum is the pixel's coverage v, written as
// round(min(|v|, 1) x 255). Points are in pixels, y down, the grid's top-left at (0, 0);
// whatever lies outside the grid is cut off.
class CoverageGrid {
public:
    struct Point {
        double x;
        double y;
    };

    CoverageGrid(std::uint32_t width, std::uint32_t rows)
        : width_(width), rows_(rows), stride_(std::size_t{width} + 2),
          area_(stride_ * rows, 0.0) {}

    void line(Point p0, Point p1) {
        if (!(std::isfinite(p0.x) && std::isfinite(p0.y) && std::isfinite(p1.x) && std::isfinite(p1.y)))
            return;
        if (p0.y == p1.y) return;
        double dir = 1.0;
        if (p0.y > p1.y) {
            std::swap(p0, p1);
            dir = -1.0;
        }
        const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
        const double y_begin = std::max(p0.y, 0.0);
        const double y_end = std::min(p1.y, static_cast<double>(rows_));
        if (y_begin >= y_end) return;
        const auto x_at = [&](double y) { return p0.x + (y - p0.y) * dxdy; };
        for (auto row = static_cast<std::size_t>(std::floor(y_begin));
             row < rows_ && static_cast<double>(row) < y_end; ++row) {
            const double ya = std::max(static_cast<double>(row), y_begin);
            const double yb = std::min(static_cast<double>(row) + 1.0, y_end);
            if (yb <= ya) continue;
            // Split the piece where it crosses the grid's left and right edges, so that each
            // part can be clamped into the grid without changing what it covers inside.
            double cuts[4] = {ya, 0, 0, yb};
            std::size_t count = 1;
            if (dxdy != 0.0) {
                for (double edge : {0.0, static_cast<double>(width_)}) {
                    const double y = p0.y + (edge - p0.x) / dxdy;
                    if (y > ya && y < yb) cuts[count++] = y;
                }
                if (count == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
            }
            cuts[count] = yb;
            for (std::size_t i = 0; i < count; ++i)
                accumulate(row, x_at(cuts[i]), x_at(cuts[i + 1]), (cuts[i + 1] - cuts[i]) * dir);
        }
    }

    void quad(Point p0, Point p1, Point p2) {
        const double dx = p0.x - 2 * p1.x + p2.x;
        const double dy = p0.y - 2 * p1.y + p2.y;
        // Flattened to within a tenth of a pixel.
        const std::size_t n = pieces(std::sqrt((dx * dx + dy * dy)) / 0.4);
        Point from = p0;
        for (std::size_t i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(n);
            const double u = 1 - t;
            const Point to{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                           u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
            line(from, to);
            from = to;
        }
    }

    void cubic(Point p0, Point p1, Point p2, Point p3) {
        const auto deviation = [](Point a, Point b, Point c) {
            const double dx = a.x - 2 * b.x + c.x;
            const double dy = a.y - 2 * b.y + c.y;
            return std::sqrt(dx * dx + dy * dy);
        };
        const double m = std::max(deviation(p0, p1, p2), deviation(p1, p2, p3));
        const std::size_t n = pieces(m * 7.5);
        Point from = p0;
        for (std::size_t i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(n);
            const double u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            const Point to{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                           a * p0.y + b * p1.y + c * p2.y + d * p3.y};
            line(from, to);
            from = to;
        }
    }

    void write(std::uint8_t* target, std::size_t pitch) const {
        for (std::size_t row = 0; row < rows_; ++row) {
            const double* area = area_.data() + row * stride_;
            std::uint8_t* out = target + row * pitch;
            double sum = 0;
            for (std::size_t col = 0; col < width_; ++col) {
                sum += area[col];
                out[col] = static_cast<std::uint8_t>(std::lround(std::min(std::fabs(sum), 1.0) * 255.0));
            }
        }
    }

private:
    // Segments for a curve whose flattening error shrinks with the square of their number.
    static std::size_t pieces(double squared) {
        if (!(squared > 1.0)) return 1;
        return static_cast<std::size_t>(std::min(std::ceil(std::sqrt(squared)), 256.0));
    }

    // One piece of an edge inside a single row, from x0 to x1, of signed height d.
    void accumulate(std::size_t row, double x0, double x1, double d) {
        const double w = static_cast<double>(width_);
        x0 = std::clamp(x0, 0.0, w);
        x1 = std::clamp(x1, 0.0, w);
        double* area = area_.data() + row * stride_;
        const double mid = 0.5 * (x0 + x1);
        if (x0 > x1) std::swap(x0, x1);
        const double x0_floor = std::floor(x0);
        const auto x0i = static_cast<std::size_t>(x0_floor);
        const double x1_ceil = std::ceil(x1);
        const auto x1i = static_cast<std::size_t>(x1_ceil);
        if (x1i <= x0i + 1) {
            const double xm = mid - x0_floor;
            area[x0i] += d - d * xm;
            area[x0i + 1] += d * xm;
            return;
        }
        const double s = 1.0 / (x1 - x0);
        const double x0f = x0 - x0_floor;
        const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
        const double x1f = x1 - x1_ceil + 1;
        const double am = 0.5 * s * x1f * x1f;
        area[x0i] += d * a0;
        if (x1i == x0i + 2) {
            area[x0i + 1] += d * (1 - a0 - am);
        } else {
            const double a1 = s * (1.5 - x0f);
            area[x0i + 1] += d * (a1 - a0);
            for (std::size_t x = x0i + 2; x + 1 < x1i; ++x) area[x] += d * s;
            const double a2 = a1 + static_cast<double>(x1i - x0i - 3) * s;
            area[x1i - 1] += d * (1 - a2 - am);
        }
        area[x1i] += d * am;
    }

    std::size_t width_;
    std::size_t rows_;
    std::size_t stride_;
    std::vector<double> area_;
};

}  // namespace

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

    CoverageGrid grid(width, rows);
    struct Walk {
        CoverageGrid* grid;
        double scale;
        double left;
        double top;
        CoverageGrid::Point pen;
        CoverageGrid::Point place(const FT_Vector* v) const {
            return {static_cast<double>(v->x) * scale - left, -static_cast<double>(v->y) * scale - top};
        }
    } walk{&grid, scale, static_cast<double>(left), static_cast<double>(top), {0, 0}};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        w->pen = w->place(to);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        const auto p = w->place(to);
        w->grid->line(w->pen, p);
        w->pen = p;
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        const auto p = w->place(to);
        w->grid->quad(w->pen, w->place(control), p);
        w->pen = p;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        const auto p = w->place(to);
        w->grid->cubic(w->pen, w->place(c1), w->place(c2), p);
        w->pen = p;
        return 0;
    };
    // Contours are closed by the walk itself. A malformed outline that stops it half-way keeps
    // what was accumulated, which is at worst a partly drawn glyph.
    FT_Outline_Decompose(const_cast<FT_Outline*>(loaded), &funcs, &walk);
    grid.write(target, pitch);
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
