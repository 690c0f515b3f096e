/*
 * Draws one frame of a transition between two pictures, picked by a type number. SimpleWipe::draw
 * checks the sizes, places both pictures, copies one of them whole outside the course, and
 * otherwise builds a Wipe that run_variant hands to the matching function. Those functions either
 * copy and mix rows themselves or work out edges or runs per row and let the wipe:: helpers
 * compose them. Backward types reuse the forward code with the pictures exchanged and the count
 * mirrored. The random generator and its tables live in SimpleWipe and outlast the frame; draw
 * fills the tables before any variant runs.
 */
#include "corvale/effect/simple_wipe.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "shards.hpp"
#include "wipe_compose.hpp"

namespace corvale {

namespace {

using wipe::BandEntry;
using wipe::frame_row;
using wipe::Point;
using wipe::Source;

constexpr double kPi = std::numbers::pi;

constexpr const auto& kShardPoints = wipe::SHARD_POINTS;
constexpr const auto& kShards = wipe::SHARDS;

// One entry per strip of reels, which uses at most five. The factor there is 2 * speed + 1, an odd
// number, so a strip travels an odd number of picture lengths and changes from the old picture to
// the new one.
constexpr std::array<std::int32_t, 5> kReelSpeeds{2, 3, 5, 4, 1};
// Movement as x and y per direction of push, indexed by type - 61. Positive y is down, so the
// first entry moves the old picture down while the new one follows from above.
constexpr std::array<Point, 4> kPushDirections{{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A real value to an integer: + 0.5, truncated, saturated; NaN gives 0.
std::int64_t round_half(double v) {
    if (std::isnan(v)) return 0;
    // Truncation goes towards zero, so halves and negatives are not symmetric: 2.5 gives 3, while
    // -1.2 becomes -0.7 and gives 0. The limits below are needed because converting a double
    // outside the 64-bit range is undefined.
    v += 0.5;
    if (v >= 9.0e18) return static_cast<std::int64_t>(9.0e18);
    if (v <= -9.0e18) return static_cast<std::int64_t>(-9.0e18);
    return static_cast<std::int64_t>(v);
}

std::int64_t trunc64(double v) {
    // Tested before the clamp, because std::clamp passes NaN through and converting it to an
    // integer is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

double sin_deg(std::int64_t degrees) { return std::sin(static_cast<double>(degrees % 360) * kPi / 180.0); }

// One frame of a variant: the frame, both pictures, count and total after the dispatcher's
// reversal. Per-row tables are built in `runs`, `bounds` and `bands`.
struct Wipe {
    Framebuffer& fb;
    Source old_src;
    Source new_src;
    // draw builds a Wipe only for 1 <= count < total, so c stays within 1 to T - 1, also after the
    // reversal, and T is at least 2. The divisions by T in the variants rely on that.
    std::int64_t c;
    std::int64_t T;
    SimpleWipe& state;
    std::int32_t W;
    std::int32_t H;
    // The layout depends on the user: k run lengths per row after runs_table, one boundary entry
    // per row in hard_or_soft, or one source row number per screen row in falling_rows.
    std::vector<std::int32_t> table;
    std::vector<BandEntry> bands;

    void copy_row(std::int32_t y, const Source& src, std::int32_t src_row) {
        std::memcpy(frame_row(fb, y), src.row(src_row), static_cast<std::size_t>(W) * sizeof(std::uint32_t));
    }
    void copy_whole(const Source& src) {
        for (std::int32_t y = 0; y < H; ++y) copy_row(y, src, y);
    }
    // Source row y drawn at screen row y + shift (x shifted too), uncovered pixels untouched.
    void put(const Source& src, std::int64_t x, std::int64_t y) {
        for (std::int32_t row = 0; row < H; ++row) {
            const std::int64_t from = row - y;
            if (from < 0 || from >= H) continue;
            // Clips the row to the frame and moves the source start by the same amount. With W =
            // 640 and x = -100, lo is 0 and hi is 540, and copying starts at source column 100.
            const std::int64_t lo = std::max<std::int64_t>(x, 0), hi = std::min<std::int64_t>(x + W, W);
            if (hi <= lo) continue;
            std::memcpy(frame_row(fb, row) + lo, src.row(static_cast<std::int32_t>(from)) + (lo - x),
                        static_cast<std::size_t>(hi - lo) * sizeof(std::uint32_t));
        }
    }
    // Must come before set_runs, which works out k again from the table size. Rows that are not
    // set keep runs of length zero.
    void runs_table(std::size_t k) { table.assign(static_cast<std::size_t>(H) * k, 0); }
    // Passing more values than the k given to runs_table would spill into the next row's runs. The
    // clamp keeps 64-bit lengths from wrapping in the 32-bit table.
    void set_runs(std::int32_t y, std::initializer_list<std::int64_t> values) {
        std::size_t i = 0;
        const std::size_t k = table.size() / static_cast<std::size_t>(H);
        for (std::int64_t v : values) table[static_cast<std::size_t>(y) * k + i++] = clamp32(v);
    }
    // Expects one edge column per row, H in all, and the edges may lie left of 0 or right of W.
    // Band 0 gives a sharp edge through row_split; any other width gives a blended strip whose
    // step comes from band_step.
    void hard_or_soft(std::span<const std::int64_t> bounds, std::int32_t band, bool lead_old = false) {
        if (band == 0) {
            table.resize(static_cast<std::size_t>(H));
            for (std::int32_t y = 0; y < H; ++y) table[static_cast<std::size_t>(y)] = wipe::boundary_entry(bounds[static_cast<std::size_t>(y)], W);
            wipe::row_split(fb, old_src, new_src, table, lead_old);
        } else {
            const std::int32_t step = wipe::band_step(band);
            bands.resize(static_cast<std::size_t>(H));
            for (std::int32_t y = 0; y < H; ++y)
                bands[static_cast<std::size_t>(y)] = wipe::band_entry(bounds[static_cast<std::size_t>(y)], W, band, step);
            wipe::row_band(fb, old_src, new_src, step, bands, lead_old);
        }
    }
};

void cross_fade(Wipe& w) {
    // The mix moves in whole percents, so long courses repeat it: with T = 200, frames 2 and 3
    // both give 1.
    const std::int32_t q = static_cast<std::int32_t>(w.c * 100 / w.T);
    // Each picture's percent becomes its own weight, as the two-picture mix of the blitter does:
    // where q x 256 / 100 is not whole the weights add up to 255 (q = 33: 171 and 84), so the
    // mix is one level darker than either picture, and white over white shows 0xFEFEFE.
    const auto old_weight = static_cast<std::uint32_t>(blitter::percent_weight(100 - q));
    const auto new_weight = static_cast<std::uint32_t>(blitter::percent_weight(q));
    for (std::int32_t y = 0; y < w.H; ++y)
        wipe::kernels::cross_mix_row(frame_row(w.fb, y), w.old_src.row(y), w.new_src.row(y),
                                     static_cast<std::size_t>(w.W), old_weight, new_weight);
}

// The slats' transition widths: P per 32-pixel column (0 old, 16 new whole).
std::vector<std::int32_t> slat_widths(std::int64_t C, std::int64_t c, std::int64_t T) {
    std::vector<std::int32_t> widths(static_cast<std::size_t>(std::max<std::int64_t>(C, 0)), 0);
    // A front s runs over the C slats plus 16 more, each slat one step behind its left neighbour.
    // With C = 20 and T = 36, frame 10 gives s = 10 and widths 11, 10, down to 2 for the first ten
    // slats. Frame 20 gives five slats of 16, then 15 down to 1. The extra 16 let the last slats
    // finish.
    const std::int64_t s = c * (C + 16) / T;
    const std::int64_t full = std::clamp<std::int64_t>(s - 15, 0, C);
    for (std::int64_t i = 0; i < full; ++i) widths[static_cast<std::size_t>(i)] = 16;
    const std::int64_t moving = C - full - std::max<std::int64_t>(C - s, 0);
    std::int64_t P = std::min<std::int64_t>(s + 1, 15);
    for (std::int64_t i = 0; i < moving && full + i < C; ++i) {
        widths[static_cast<std::size_t>(full + i)] = static_cast<std::int32_t>(std::max<std::int64_t>(P, 0));
        P = P < 2 ? 0 : P - 1;
    }
    return widths;
}

void vertical_slats(Wipe& w) {
    // Dividing down counts whole 32-pixel columns only, so the two copies of up to 16 pixels at x
    // and x + 16 stay inside the row.
    const std::vector<std::int32_t> widths = slat_widths(w.W / 32, w.c, w.T);
    for (std::int32_t y = 0; y < w.H; ++y) {
        std::uint32_t* dst = frame_row(w.fb, y);
        const std::uint32_t* o = w.old_src.row(y);
        const std::uint32_t* n = w.new_src.row(y);
        std::memcpy(dst, o, static_cast<std::size_t>(w.W) * sizeof(std::uint32_t));
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::int32_t P = widths[i];
            if (P <= 0) continue;
            const std::size_t x = i * 32;
            std::memcpy(dst + x, n + x, static_cast<std::size_t>(P) * sizeof(std::uint32_t));
            std::memcpy(dst + x + 16, n + x + 16, static_cast<std::size_t>(P) * sizeof(std::uint32_t));
        }
    }
}

void horizontal_slats(Wipe& w) {
    // Rounded up because every row looks up its group: with H = 100, row 99 needs index 3, so four
    // groups must exist.
    const std::vector<std::int32_t> widths = slat_widths((w.H + 31) / 32, w.c, w.T);
    for (std::int32_t y = 0; y < w.H; ++y) {
        const std::int32_t P = widths[static_cast<std::size_t>(y / 32)];
        w.copy_row(y, (y % 16) < P ? w.new_src : w.old_src, y);
    }
}

void comb(Wipe& w) {
    const std::int64_t half = w.H / 2;
    const std::int64_t e = w.c * half / w.T;
    for (std::int32_t y = 0; y < w.H; ++y) {
        const std::int64_t k = y / 2;
        // Even rows turn new from the bottom up, odd rows from the top down. With H = 480 at a
        // quarter of the course, e is 60: even rows from 360 on and odd rows up to 119 are new. In
        // an odd height the last row has k == half and would turn at once; the k < half test below
        // keeps it old.
        const bool fresh = (y % 2 == 0) ? k >= half - e : k < e;
        w.copy_row(y, (fresh && k < half) ? w.new_src : w.old_src, y);
    }
}

void diagonal(Wipe& w, bool push) {
    // n is how many old pixels remain at the left of a row, one fewer per row down. For 640 x 480
    // at half course i is 560, so row 0 keeps 560 and row 479 keeps 81. With push the right-hand
    // end of the old row is shown there, as if shoved out to the left.
    const std::int64_t i = (static_cast<std::int64_t>(w.W) + w.H) * (w.T - w.c) / w.T;
    for (std::int32_t y = 0; y < w.H; ++y) {
        const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(i - y, 0, w.W));
        std::uint32_t* dst = frame_row(w.fb, y);
        const std::uint32_t* o = w.old_src.row(y);
        std::memcpy(dst, push ? o + (w.W - n) : o, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
        std::memcpy(dst + n, w.new_src.row(y), static_cast<std::size_t>(w.W - n) * sizeof(std::uint32_t));
    }
}

void circle(Wipe& w, bool by_rows) {
    const std::int64_t hw = w.W / 2, hh = w.H / 2;
    // K is the distance from the centre to a corner, 400 for 640 x 480, and the radius R grows
    // towards K + 1 so that the circle reaches the corners.
    const auto K = static_cast<std::int64_t>(std::sqrt(static_cast<double>(hh * hh + hw * hw)));
    const std::int64_t R = w.c * (K + 1) / w.T;
    w.runs_table(4);
    for (std::int32_t y = 0; y < w.H; ++y) {
        // This is R squared minus the squared distance of the row from the centre, in factored
        // form. Below 1 the circle misses the row, which stays old. With R = 200 the centre row
        // gives q = 40000 and Q = 200, hence 120 old, 400 new and 120 old pixels for W = 640.
        const std::int64_t q = (R + hh - y) * (R - hh + y);
        if (q < 1) {
            // The four runs alternate old, new, old, new from the left, so a full first run is an
            // all-old row and a full second run an all-new one.
            w.set_runs(y, {w.W, 0, 0, 0});
            continue;
        }
        const std::int64_t Q = trunc64(std::sqrt(static_cast<double>(q)) + 0.5);
        if (by_rows) {
            const std::int64_t N = std::min(Q, hw);
            w.set_runs(y, {hw - N, 2 * N, w.W - hw - N, 0});
        } else if (Q < hw) {
            w.set_runs(y, {hw - Q, 2 * Q, w.W - hw - Q, 0});
        } else {
            w.set_runs(y, {0, w.W, 0, 0});
        }
    }
    wipe::row_runs(w.fb, w.old_src, w.new_src, 4, w.table, false);
}

// A hand turns clockwise from twelve o'clock and leaves the new picture behind it. Rows above,
// below and on the centre are handled apart, and the quarter of the turn decides which side of the
// row the hand cuts.
void clock(Wipe& w) {
    const std::int64_t cx = w.W / 2, cy = w.H / 2;
    const std::int64_t right = w.W - cx;
    const double angle = 2.0 * kPi * static_cast<double>(w.c) / static_cast<double>(w.T);
    const std::int64_t quarter = w.T;  // angle / (pi / 2) compared exactly: 4c against T
    // The quarter is chosen with integers, since the tangent grows without bound near a quarter
    // and three quarters, and a rounded angle could land on the wrong side.
    const std::int64_t q4 = 4 * w.c;
    // Distance from the centre column to the hand on a row d away from the centre. At an eighth of
    // the course the angle is 45 degrees, so a row 100 above the centre has 100 new pixels right
    // of it. The clamp catches the huge tangents near a quarter.
    const auto offset = [](std::int64_t d, double a, std::int64_t limit) {
        return std::clamp<std::int64_t>(trunc64(static_cast<double>(d) * std::tan(a) + 0.5), 0, limit);
    };
    w.runs_table(4);
    for (std::int32_t y = 0; y < w.H; ++y) {
        const std::int64_t d = std::abs(y - cy);
        if (y < cy) {
            if (q4 <= quarter) {
                w.set_runs(y, {cx, q4 == quarter ? right : offset(d, angle, right), w.W, 0});
            } else if (q4 <= 3 * quarter) {
                w.set_runs(y, {cx, right, 0, 0});
            } else {
                const std::int64_t off = offset(d, 2.0 * kPi - angle, cx);
                // In the last quarter the old picture is left only as a wedge of off pixels just
                // left of the centre, with new pixels on both sides.
                w.set_runs(y, {0, cx - off, off, right});
            }
        } else if (y > cy) {
            if (q4 <= quarter) {
                w.set_runs(y, {w.W, 0, 0, 0});
            } else if (2 * w.c <= w.T) {
                const std::int64_t off = offset(d, kPi - angle, right);
                w.set_runs(y, {cx + off, right - off, 0, 0});
            } else if (q4 <= 3 * quarter) {
                const std::int64_t off = q4 == 3 * quarter ? cx : offset(d, angle - kPi, cx);
                w.set_runs(y, {cx - off, off + right, 0, 0});
            } else {
                w.set_runs(y, {0, w.W, 0, 0});
            }
        } else {
            // The centre row: the right half once the hand passed a quarter, the left after three.
            if (q4 <= quarter) {
                w.set_runs(y, {w.W, 0, 0, 0});
            } else if (q4 <= 3 * quarter) {
                w.set_runs(y, {cx, right, 0, 0});
            } else {
                w.set_runs(y, {0, w.W, 0, 0});
            }
        }
    }
    wipe::row_runs(w.fb, w.old_src, w.new_src, 4, w.table, false);
}

// r counts the part of the way still to go, and the new picture moves in over a resting old one:
// from above, the right, below or the left for directions 0 to 3. For types 14 to 17 the pictures
// are already exchanged, so the same code makes the old one slide out.
void slide(Wipe& w, std::int32_t direction) {
    const std::int64_t r = std::clamp<std::int64_t>(w.T - w.c, 0, w.T);
    const std::int64_t dx = r * w.W / w.T, dy = r * w.H / w.T;
    switch (direction) {
        case 0:
            // Old rows are written just where the new picture does not reach, since put leaves
            // uncovered pixels as they were.
            for (std::int64_t y = w.H - dy; y < w.H; ++y) w.copy_row(static_cast<std::int32_t>(y), w.old_src, static_cast<std::int32_t>(y));
            w.put(w.new_src, 0, -dy);
            break;
        case 1:
            w.copy_whole(w.old_src);
            w.put(w.new_src, dx, 0);
            break;
        case 2:
            for (std::int64_t y = 0; y < dy; ++y) w.copy_row(static_cast<std::int32_t>(y), w.old_src, static_cast<std::int32_t>(y));
            w.put(w.new_src, 0, dy);
            break;
        default:
            w.copy_whole(w.old_src);
            w.put(w.new_src, -dx, 0);
            break;
    }
}

void split(Wipe& w, std::int32_t axis) {
    const std::int64_t r = std::clamp<std::int64_t>(w.T - w.c, 0, w.T);
    if (axis == 0) {
        // The halves of the new picture come in from opposite edges and meet in the middle. With H
        // = 480 at a quarter of the course s is 180: rows 0 to 59 show new rows 180 to 239, and
        // rows 420 to 479 show 240 to 299. Exchanged pictures make it the old one parting.
        const std::int64_t h = w.H / 2, s = r * h / w.T;
        for (std::int32_t y = 0; y < w.H; ++y) {
            if (y < h - s) w.copy_row(y, w.new_src, static_cast<std::int32_t>(y + s));
            else if (y >= h + s) w.copy_row(y, w.new_src, static_cast<std::int32_t>(y - s));
            else w.copy_row(y, w.old_src, y);
        }
        return;
    }
    const std::int64_t h = w.W / 2, s = r * h / w.T;
    for (std::int32_t y = 0; y < w.H; ++y) {
        std::uint32_t* dst = frame_row(w.fb, y);
        const std::uint32_t* n = w.new_src.row(y);
        std::memcpy(dst, w.old_src.row(y), static_cast<std::size_t>(w.W) * sizeof(std::uint32_t));
        const std::int64_t left = std::max<std::int64_t>(h - s, 0);
        std::memcpy(dst, n + s, static_cast<std::size_t>(left) * sizeof(std::uint32_t));
        const std::int64_t from = std::min<std::int64_t>(h + s, w.W);
        std::memcpy(dst + from, n + (from - s), static_cast<std::size_t>(w.W - from) * sizeof(std::uint32_t));
    }
}

void smear(Wipe& w) {
    // The course has two passes of W pixels. In the first the left s columns repeat old column s -
    // 1; in the second the new picture appears up to column d and its column d is stretched to the
    // right edge. For W = 640, a quarter gives s = 320 and three quarters gives d = 320.
    const std::int64_t s = std::clamp<std::int64_t>(w.c * 2 * w.W / w.T, 0, 2 * static_cast<std::int64_t>(w.W));
    for (std::int32_t y = 0; y < w.H; ++y) {
        std::uint32_t* dst = frame_row(w.fb, y);
        if (s < w.W) {
            const std::uint32_t* o = w.old_src.row(y);
            std::memcpy(dst, o, static_cast<std::size_t>(w.W) * sizeof(std::uint32_t));
            // With s = 0 there is no column s - 1 to repeat.
            if (s > 0) std::fill(dst, dst + s, o[s - 1]);
        } else {
            const std::int64_t d = s - w.W;
            const std::uint32_t* n = w.new_src.row(y);
            std::memcpy(dst, n, static_cast<std::size_t>(w.W) * sizeof(std::uint32_t));
            if (d < w.W) std::fill(dst + d, dst + w.W, n[d]);
        }
    }
}

void bounce(Wipe& w, bool falls_out) {
    const std::int64_t T = w.T, c = w.c, H = w.H;
    // The fall takes 9/17 of the course, the first rebound 6/17 and the second the rest. The lower
    // limit of 1 matters on short courses: T = 2 makes 12 / 17 = 0, and u is also a divisor.
    const std::int64_t u = std::max<std::int64_t>(T * 9 / 17, 1), v = std::max<std::int64_t>(T * 6 / 17, 1);
    const std::int64_t D = u + v;
    const std::int64_t E = T - D < 1 ? D : T;
    // One acceleration serves all three arcs. A rebound starting at u * G / 3 lands after 2u / 3
    // frames and peaks at H / 9, the next at H / 81. With T = 170 and H = 480, u is 90 and the
    // first peak, about 53 rows, comes at frame 120.
    const double G = 2.0 * static_cast<double>(H) / (static_cast<double>(u) * static_cast<double>(u));
    double o = 0;
    if (c < u) {
        const double f = static_cast<double>(c) / static_cast<double>(u);
        o = (1.0 - f * f) * static_cast<double>(H);
    } else if (c < D) {
        const double k = static_cast<double>(c - u);
        o = -G / 2 * k * k + static_cast<double>(u) * G / 3 * k;
    } else if (c < E) {
        const double k = static_cast<double>(c - D);
        o = -G / 2 * k * k + static_cast<double>(u) * G / 9 * k;
    }
    // off is the height of the moving picture above its resting place. When the old picture falls
    // out, the same number is how much of it still shows at the bottom.
    const std::int64_t off = std::clamp<std::int64_t>(round_half(o), 0, H);
    if (!falls_out) {
        for (std::int64_t y = H - off; y < H; ++y) w.copy_row(static_cast<std::int32_t>(y), w.old_src, static_cast<std::int32_t>(y));
        w.put(w.new_src, 0, -off);
    } else {
        for (std::int64_t y = 0; y < H - off; ++y) w.copy_row(static_cast<std::int32_t>(y), w.new_src, static_cast<std::int32_t>(y));
        w.put(w.old_src, 0, H - off);
    }
}

void ragged(Wipe& w, std::int32_t band) {
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(w.H));
    const std::int64_t W = w.W;
    for (std::int32_t y = 0; y < w.H; ++y) {
        // Both random numbers belong to the row and come from a table kept between frames, so the
        // torn outline holds its shape instead of flickering.
        const std::int64_t r1 = w.state.height_table[2 * static_cast<std::size_t>(y)];
        const std::int64_t r2 = w.state.height_table[2 * static_cast<std::size_t>(y) + 1];
        const std::int64_t v = band + W * r1 / 32768;
        // The edge starts v pixels left of the frame and ends at W or beyond, so no row is left
        // unfinished. With W = 640, band 0, r1 = 16384 and r2 = 0, v is 320 and the edge stands at
        // 160 halfway through.
        bounds[static_cast<std::size_t>(y)] = w.c * (W + W * r2 / 65536 + v) / w.T - v;
    }
    w.hard_or_soft(bounds, band);
}

void sine_edge(Wipe& w, std::int32_t band) {
    const std::int64_t c = w.c, W = w.W;
    // The mean edge runs from -0.15 W to 1.15 W, -96 to 736 for W = 640. The three amplitudes add
    // up to at most 0.15 W and are halved below, so the swing of 48 pixels stays inside that
    // margin at both ends.
    const double E = static_cast<double>(W * c * 13 / (w.T * 10) - W * 3 / 20);
    const double A1 = (sin_deg(35 * c) + 1.5) / 2.5 * static_cast<double>(W) * 0.08;
    const double A2 = (sin_deg(53 * c) + 1.5) / 2.5 * static_cast<double>(W) * 0.05;
    const double A3 = (sin_deg(21 * c) + 1.5) / 2.5 * static_cast<double>(W) * 0.02;
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(w.H));
    for (std::int64_t y = 0; y < w.H; ++y) {
        // The phases advance with the frame number, not with c / T, so the ripples run equally
        // fast whatever the length of the course.
        const double b = E + 0.5 * (A1 * sin_deg(17 * c + 2 * y) + A2 * sin_deg(17 * c + 3 * y + 70) +
                                    A3 * sin_deg(17 * c + 7 * y + 250));
        bounds[static_cast<std::size_t>(y)] = round_half(b);
    }
    w.hard_or_soft(bounds, band);
}

void wave(Wipe& w, std::uint32_t fill) {
    const std::int64_t half = w.T / 2;
    // The sideways swing grows until the middle and shrinks again; the picture changes at the
    // middle, where the distortion is greatest. With W = 640 and T = 100, frame 25 gives 288
    // pixels.
    const double A = w.c >= w.T ? 0.0
                                : 0.9 * w.W * static_cast<double>(w.c < half ? w.c : w.T - w.c) /
                                      static_cast<double>(half + (w.T < 2 ? 1 : 0));
    const Source& src = w.c < half ? w.old_src : w.new_src;
    for (std::int32_t y = 0; y < w.H; ++y) {
        // Four full waves fit in the height, and the pattern moves by 10 rows per frame.
        const double phase = 2.0 * kPi / w.H * 4.0 * static_cast<double>(10 * w.c + y);
        // The limit keeps at least one picture pixel in the row and the copy inside the source. It
        // is reached on odd short courses: T = 3 and c = 1 give an amplitude of 1.8 W.
        const std::int64_t f = std::clamp<std::int64_t>(trunc64(std::cos(phase) * A + 0.5), -(w.W - 1), w.W - 1);
        std::uint32_t* dst = frame_row(w.fb, y);
        const std::uint32_t* s = src.row(y);
        if (f >= 0) {
            std::fill(dst, dst + f, fill);
            std::memcpy(dst + f, s, static_cast<std::size_t>(w.W - f) * sizeof(std::uint32_t));
        } else {
            std::memcpy(dst, s - f, static_cast<std::size_t>(w.W + f) * sizeof(std::uint32_t));
            std::fill(dst + (w.W + f), dst + w.W, fill);
        }
    }
}

// Runs of a row crossing a closed outline: inside spans alternate with outside ones.
void outline_runs(Wipe& w, std::int32_t y, std::span<const double> xs_sorted) {
    // Room for three inside spans. Sorted crossings 100, 200, 300 and 400 become runs of 100 each:
    // old, new, old, new. The stretch right of the last span gets no run of its own, so the six
    // numbers need not add up to W.
    std::array<std::int64_t, 6> runs{};
    std::int64_t x = 0;
    std::size_t r = 0;
    for (std::size_t i = 0; i + 1 < xs_sorted.size() && r + 1 < runs.size(); i += 2) {
        const std::int64_t a = std::clamp<std::int64_t>(round_half(xs_sorted[i]), 0, w.W);
        // The lower bound a keeps a span from turning negative after rounding; a span wholly off
        // the frame shrinks to zero.
        const std::int64_t b = std::clamp<std::int64_t>(round_half(xs_sorted[i + 1]), a, w.W);
        runs[r++] = std::max<std::int64_t>(a - x, 0);
        runs[r++] = b - std::max(a, x);
        x = std::max(b, x);
    }
    // Six values are written, so the caller must have prepared the table with runs_table(6).
    w.set_runs(y, {runs[0], runs[1], runs[2], runs[3], runs[4], runs[5]});
}

// Rows through a polygon (given as vertex lists) as runs of 6.
void polygon_runs(Wipe& w, std::span<const double> px, std::span<const double> py) {
    w.runs_table(6);
    std::array<double, 12> xs{};
    for (std::int32_t y = 0; y < w.H; ++y) {
        // Rows are sampled at their middle.
        const double line = y + 0.5;
        std::size_t found = 0;
        for (std::size_t i = 0; i < px.size() && found < xs.size(); ++i) {
            const std::size_t j = (i + 1) % px.size();
            // An edge counts only if its ends lie on different sides of the line. This counts a
            // shared vertex once, and skips level edges, which would divide by zero below.
            if ((line < py[i]) == (line < py[j])) continue;
            xs[found++] = px[i] + (line - py[i]) * (px[j] - px[i]) / (py[j] - py[i]);
        }
        // A handful of crossings: insertion sort.
        for (std::size_t i = 1; i < found; ++i)
            for (std::size_t j = i; j > 0 && xs[j] < xs[j - 1]; --j) std::swap(xs[j], xs[j - 1]);
        outline_runs(w, y, std::span<const double>(xs.data(), found & ~std::size_t{1}));
    }
    wipe::row_runs(w.fb, w.old_src, w.new_src, 6, w.table, false);
}

void star(Wipe& w, double turn_degrees) {
    // At c = T the inner corners would lie at about 0.69 W, 440 pixels for W = 640, which is past
    // the 400 to the corner of a 640 x 480 frame, so the star can fill it.
    const double R = static_cast<double>(w.c) * 1.8 * w.W / static_cast<double>(w.T);
    const double r = 0.3819660112501051 * R;
    const double cx = w.W / 2, cy = w.H / 2;
    // Five-fold symmetric: only the turn modulo 72 degrees shows.
    const double turn = std::fmod(turn_degrees, 72.0);
    std::array<double, 10> px{}, py{};
    for (int k = 0; k < 10; ++k) {
        // Even k are the points, odd k the notches between them. With y pointing down, k = 2 at
        // 270 degrees is the upright point when there is no turn.
        const double a = (198.0 + 36.0 * k + turn) * kPi / 180.0;
        const double radius = k % 2 == 0 ? R : r;
        px[static_cast<std::size_t>(k)] = cx + radius * std::cos(a);
        py[static_cast<std::size_t>(k)] = cy + radius * std::sin(a);
    }
    polygon_runs(w, px, py);
}

// Built row by row from two discs of radius m beside the centre column, a block 4m wide from their
// centres down to the middle row, and a triangle ending 2m below it. For 640 x 480 at half course
// m is 192, the disc centres lie at about row 104 and the tip at row 624, below the frame.
void heart(Wipe& w) {
    const double m = static_cast<double>(w.c) * 0.6 * w.W / static_cast<double>(w.T);
    const double cx = w.W / 2, mid = w.H / 2;
    const double lobe_y = mid - m / std::numbers::sqrt2;
    const double tri = m + m / std::numbers::sqrt2;
    w.runs_table(6);
    for (std::int32_t y = 0; y < w.H; ++y) {
        const double line = y + 0.5;
        std::array<double, 4> xs{};
        std::size_t found = 0;
        if (m <= 0) {
        } else if (line < lobe_y) {
            const double dy = lobe_y - line;
            if (dy < m) {
                // Half the chord the line cuts from a disc. Two separate chords leave the old
                // picture showing in the notch between the lobes.
                const double half = std::sqrt(m * m - dy * dy);
                const double l0 = cx - m - half, l1 = cx - m + half, r0 = cx + m - half, r1 = cx + m + half;
                if (l1 >= r0) {
                    xs = {l0, r1, 0, 0};
                    found = 2;
                } else {
                    xs = {l0, l1, r0, r1};
                    found = 4;
                }
            }
        } else if (line < mid) {
            xs = {cx - 2 * m, cx + 2 * m, 0, 0};
            found = 2;
        } else if (line < mid + 2 * m) {
            const double half = tri * (1.0 - (line - mid) / (2 * m));
            xs = {cx - half, cx + half, 0, 0};
            found = 2;
        }
        outline_runs(w, y, std::span<const double>(xs.data(), found));
    }
    wipe::row_runs(w.fb, w.old_src, w.new_src, 6, w.table, false);
}

void shatter(Wipe& w) {
    // The new picture goes down first because the shards of the old one are painted over it, later
    // shards covering earlier ones.
    w.copy_whole(w.new_src);
    const std::int64_t W = w.W, H = w.H;
    std::array<Point, 66> points{};
    for (std::size_t i = 0; i < kShardPoints.size(); ++i) {
        // The corner points are given on a 640 x 480 grid and stretched to the frame; the limit
        // keeps them on the last column and row.
        points[i] = Point{static_cast<std::int32_t>(std::min<std::int64_t>(kShardPoints[i].x * W / 640, W - 1)),
                          static_cast<std::int32_t>(std::min<std::int64_t>(kShardPoints[i].y * H / 480, H - 1))};
    }
    points[64] = Point{static_cast<std::int32_t>(std::min<std::int64_t>(W * 550 / 640, W - 1)),
                       static_cast<std::int32_t>(std::min<std::int64_t>(H * 479 / 480, H - 1))};
    points[65] = Point{static_cast<std::int32_t>(std::min<std::int64_t>(W * 639 / 640, W - 1)),
                       static_cast<std::int32_t>(std::min<std::int64_t>(H * 479 / 480, H - 1))};
    const std::int64_t E = w.T * 20 / 100;
    const double diagonal = std::sqrt(static_cast<double>(W * W + H * H));
    std::array<Point, 10> shard{};
    for (const auto& indexes : kShards) {
        std::size_t n = 0;
        std::int64_t sx = 0, sy = 0;
        for (std::int8_t index : indexes) {
            // A negative index ends a shard's corner list. At least one corner must come before
            // it, since the averages below divide by n.
            if (index < 0) break;
            shard[n] = points[static_cast<std::size_t>(index)];
            sx += shard[n].x;
            sy += shard[n].y;
            ++n;
        }
        const auto count = static_cast<std::int64_t>(n);
        const double dx0 = static_cast<double>(sx / count - W / 2), dy0 = static_cast<double>(sy / count - H / 2);
        const double a = std::atan2(dy0, dx0);
        const double d = std::sqrt(dx0 * dx0 + dy0 * dy0);
        // Shards fly away from the centre, the outer ones faster: 200 pixels out gives k = 60, the
        // centre about 30.
        const double k = (std::max(d, 1.0) / 200.0 + 1.0) * 30.0;
        const double vx = k * std::cos(a), vy = k * std::sin(a);
        double f = 0;
        if (w.c <= E) {
            f = static_cast<double>(w.c) * 0.01;
        } else {
            // The first fifth is a slow start of 0.01 per frame, and its last value is added here
            // so that the movement does not jump. For 640 x 480 and T = 100, f is 0.2 at frame 20
            // and heads for 8.2, which carries a shard with k = 60 from 12 to 492 pixels.
            f = static_cast<double>(w.c - E) * (diagonal / 30.0 * 0.3) / static_cast<double>(std::max<std::int64_t>(w.T - E, 1)) +
                static_cast<double>(E) * 0.01;
        }
        wipe::polygon_fill(w.fb, *w.old_src.picture, w.old_src.ox, w.old_src.oy, std::span<const Point>(shard.data(), n),
                           clamp32(round_half(vx * f)), clamp32(round_half(vy * f)), 100);
    }
}

void mosaic(Wipe& w) {
    const std::int64_t h = w.T / 2 + (w.T < 2 ? 1 : 0);
    const bool first_half = w.c < h;
    const std::int64_t step = first_half ? w.c : std::clamp<std::int64_t>(w.T - w.c, 0, h);
    const Source& src = first_half ? w.old_src : w.new_src;
    // Blocks grow to 64 pixels on the old picture up to the middle, then shrink on the new one.
    // With T = 64, frame 4 gives (256 + 64) / 32 = 10.
    const std::int64_t s = std::clamp<std::int64_t>((step * 64 + 64) / h, 1, 64);
    if (s == 1) {
        w.copy_whole(src);
        return;
    }
    // Picks which pixel of a block colours it, afresh each frame but shared by all blocks. It is
    // limited to the cut-off last block so the pick stays inside the picture: W = 640 and s = 12
    // leave 4 columns, so the offset is 0 to 3.
    const auto sample = [&](std::int64_t size) -> std::int64_t {
        const std::int64_t rest = size % s;
        if (rest == 1) return 0;
        return w.state.rng.next() % (rest == 0 ? s : rest);
    };
    const std::int64_t ox = sample(w.W);
    const std::int64_t oy = sample(w.H);
    for (std::int64_t by = 0; by < w.H; by += s) {
        const std::uint32_t* row = src.row(static_cast<std::int32_t>(std::min<std::int64_t>(by + oy, w.H - 1)));
        const std::int64_t rows = std::min<std::int64_t>(s, w.H - by);
        // The top line of a block row is built once and then copied to the lines below it.
        std::uint32_t* first = frame_row(w.fb, static_cast<std::int32_t>(by));
        for (std::int64_t bx = 0; bx < w.W; bx += s)
            std::fill(first + bx, first + std::min<std::int64_t>(bx + s, w.W), row[std::min<std::int64_t>(bx + ox, w.W - 1)]);
        for (std::int64_t r = 1; r < rows; ++r)
            std::memcpy(frame_row(w.fb, static_cast<std::int32_t>(by + r)), first, static_cast<std::size_t>(w.W) * sizeof(std::uint32_t));
    }
}

void random_rows(Wipe& w) {
    // Drawn anew for each row and frame, so rows flicker between the pictures while the share of
    // new ones rises with c / T.
    for (std::int32_t y = 0; y < w.H; ++y) w.copy_row(y, static_cast<std::int64_t>(w.state.rng.next()) % w.T < w.c ? w.new_src : w.old_src, y);
}

void additive(Wipe& w) {
    const std::int64_t h = w.T / 2 + (w.T < 2 ? 1 : 0);
    const bool rising = w.c < h;
    // The new picture is added to the full old one up to the middle, then the old one is withdrawn
    // from the full new one. Both parts meet at weight 256; with T = 100, frames 25 and 75 both
    // give 128.
    const std::int64_t weight = rising ? w.c * 256 / h
                                       : std::clamp<std::int64_t>((w.T - w.c) * 256 / std::max<std::int64_t>(w.T - h, 1), 0, 256);
    for (std::int32_t y = 0; y < w.H; ++y) {
        const std::uint32_t* base = rising ? w.old_src.row(y) : w.new_src.row(y);
        const std::uint32_t* added = rising ? w.new_src.row(y) : w.old_src.row(y);
        wipe::kernels::add_scaled_row(frame_row(w.fb, y), base, added, static_cast<std::size_t>(w.W),
                                      static_cast<std::uint32_t>(std::clamp<std::int64_t>(weight, 0, 256)));
    }
}

void roll(Wipe& w) {
    const std::int64_t n = std::clamp<std::int64_t>(w.c * w.H / w.T, 0, w.H);
    // Below the n finished rows, the new picture is shown upside down like the back of a roll. r
    // is limited so the source row stays at 0 or above: n = 100 in 480 rows puts new rows 98 to 0
    // on screen rows 100 to 198.
    const std::int64_t r = std::min<std::int64_t>(w.H - n, std::max<std::int64_t>(n - 1, 0));
    for (std::int64_t y = 0; y < w.H; ++y) {
        if (y < n) w.copy_row(static_cast<std::int32_t>(y), w.new_src, static_cast<std::int32_t>(y));
        else if (y < n + r) w.copy_row(static_cast<std::int32_t>(y), w.new_src, static_cast<std::int32_t>(n - 2 - (y - n)));
        else w.copy_row(static_cast<std::int32_t>(y), w.old_src, static_cast<std::int32_t>(y));
    }
}

void falling_rows(Wipe& w, std::int32_t start) {
    const std::int64_t H = w.H;
    // The edge travels H / 8 + 28 rows further than the picture is high, 568 for H = 480, giving
    // rows already in motion time to leave the screen.
    const std::int64_t L = H + H / 8 + 28;
    std::vector<std::int32_t>& map = w.table;
    // -1 marks a screen row that no old row reaches; the new picture shows there.
    map.assign(static_cast<std::size_t>(H), -1);
    const auto set = [&](std::int64_t dst, std::int64_t src) {
        if (dst >= 0 && dst < H && src >= 0 && src < H) map[static_cast<std::size_t>(dst)] = static_cast<std::int32_t>(src);
    };
    // The j-th crumbling row lands sum(min(1..j, 8)) rows away from where it started.
    const auto crumble_down = [&](std::int64_t edge, std::int64_t lowest_src) {
        std::int64_t offset = 0;
        // From edge 100, rows 100, 101, 102 and 103 land on 100, 101, 103 and 106. The gap grows
        // to 8 rows and then stays, so more and more of the new picture shows between them.
        for (std::int64_t j = 0; edge + offset < H; ++j) {
            if (edge + j >= lowest_src) set(edge + offset, edge + j);
            offset += std::min<std::int64_t>(j + 1, 8);
        }
    };
    // Upward the steps are counted from the edge itself, not from the row above it: the rows
    // above the edge land 1, 3, 6, 10, ... rows above it (rows edge - 1, edge - 3, edge - 6, ...).
    const auto crumble_up = [&](std::int64_t edge, std::int64_t highest_src) {
        std::int64_t offset = 0;
        for (std::int64_t j = 0;; ++j) {
            offset += std::min<std::int64_t>(j + 1, 8);
            if (edge - offset < 0) break;
            if (edge - 1 - j <= highest_src) set(edge - offset, edge - 1 - j);
        }
    };
    if (start == 0) {
        const std::int64_t i = w.c * L / w.T;
        for (std::int64_t y = 0; y < H - i; ++y) set(y, y);
        crumble_down(H - i, 0);
    } else if (start == 1) {
        const std::int64_t i = w.c * L / w.T;
        for (std::int64_t y = std::max<std::int64_t>(i, 0); y < H; ++y) set(y, y);
        crumble_up(i, H - 1);
    } else {
        // Both ends crumble towards the middle, so the edge needs half the way. The source limits
        // at H / 2 keep either half from using rows of the other once the edges have crossed.
        const std::int64_t i = w.c * (L / 2) / w.T;
        for (std::int64_t y = i; y < H - i; ++y) set(y, y);
        crumble_up(i, H / 2 - 1);
        crumble_down(H - i, H / 2);
    }
    for (std::int32_t y = 0; y < w.H; ++y) {
        const std::int32_t src = map[static_cast<std::size_t>(y)];
        if (src < 0) w.copy_row(y, w.new_src, y);
        else w.copy_row(y, w.old_src, src);
    }
}

void multiply(Wipe& w) {
    const std::int64_t h = w.T / 2 + (w.T < 2 ? 1 : 0);
    const bool first = w.c <= h;
    // The strength rises to 256 at the middle and falls again, while the base changes from old to
    // new there. With T = 100, frames 25 and 75 both give 128.
    const auto t = static_cast<std::uint32_t>(std::clamp<std::int64_t>((first ? w.c : w.T - w.c) * 256 / h, 0, 256));
    for (std::int32_t y = 0; y < w.H; ++y) {
        const std::uint32_t* base = first ? w.old_src.row(y) : w.new_src.row(y);
        const std::uint32_t* other = first ? w.new_src.row(y) : w.old_src.row(y);
        wipe::kernels::multiply_row(frame_row(w.fb, y), base, other, static_cast<std::size_t>(w.W), t);
    }
}

void push(Wipe& w, std::int32_t direction) {
    const Point d = kPushDirections[static_cast<std::size_t>(direction)];
    const std::int64_t ox = (static_cast<std::int64_t>(w.W) * d.x) * w.c / w.T;
    const std::int64_t oy = w.c * (static_cast<std::int64_t>(w.H) * d.y) / w.T;
    // The new picture is placed exactly one frame size behind the old one using the same rounded
    // offset, so no gap opens between them. Moving down at a quarter of the course with H = 480,
    // the old one starts at row 120 and the new one at -360.
    w.put(w.old_src, ox, oy);
    w.put(w.new_src, ox - static_cast<std::int64_t>(w.W) * d.x, oy - static_cast<std::int64_t>(w.H) * d.y);
}

void diagonal_band(Wipe& w, std::int32_t corner) {
    const std::int64_t W = w.W, H = w.H;
    // Corners 2 and 3 run the edge backwards and let the old picture lead, which is why these
    // types need no exchange in draw.
    const std::int64_t e = (corner < 2 ? w.c : w.T - w.c) * (W + H + 64) / w.T;
    w.bands.resize(static_cast<std::size_t>(H));
    for (std::int64_t y = 0; y < H; ++y) {
        const std::int64_t x = (corner == 0 || corner == 3) ? e - y : e + y - H;
        BandEntry& entry = w.bands[static_cast<std::size_t>(y)];
        const std::int64_t edge = std::clamp<std::int64_t>(x, 0, W);
        entry.lead = static_cast<std::int32_t>(std::clamp<std::int64_t>(x - 64, 0, W));
        entry.band = static_cast<std::int32_t>(edge - entry.lead);
        // The weight falls by 4 per pixel from 256 across the 64-pixel band. If the left frame
        // edge cuts the band, it starts with what is left there: x = 10 hides 54 pixels, and 256 -
        // 216 gives 40.
        entry.first_weight = x < 64 ? static_cast<std::int32_t>(std::clamp<std::int64_t>(4 * (x - 64) + 256, -1, 256)) : 256;
        entry.rest = static_cast<std::int32_t>(W - edge);
    }
    wipe::row_band(w.fb, w.old_src, w.new_src, 4, w.bands, corner >= 2);
}

// S * d^2 * k / L^2 without overflow for any 32-bit inputs.
std::int64_t reel_offset(std::int64_t S, std::int64_t d, std::int64_t k, std::int64_t L) {
    std::int64_t a = 0, b = 0;
    // The two variables take turns as product and input, ending with the numerator in a and L
    // squared in b, so the order of the checks matters. L must not be zero.
    if (!__builtin_mul_overflow(S, d, &a) && !__builtin_mul_overflow(a, d, &b) && !__builtin_mul_overflow(b, k, &a) &&
        !__builtin_mul_overflow(L, L, &b))
        return a / b;
    const long double v = static_cast<long double>(S) * d * d * k / (static_cast<long double>(L) * L);
    return static_cast<std::int64_t>(v);
}

void reels(Wipe& w, std::int32_t n, bool rows) {
    if (w.c >= w.T - 1) {
        w.copy_whole(w.new_src);
        return;
    }
    const std::int64_t S = rows ? w.W : w.H;
    const std::int64_t M = std::max<std::int64_t>(2 * S, 1);
    const std::int64_t span = (rows ? w.H : w.W) / n;
    for (std::int32_t i = 0; i < n; ++i) {
        // Strips stop one after another, the last at frame T - 2, and so the whole copy above can
        // take over at T - 1. With n = 3 and T = 60 they stop at 56, 57 and 58.
        const std::int64_t L = std::max<std::int64_t>(w.T - n - 1 + i, 1);
        const std::int64_t d = std::clamp<std::int64_t>(L - w.c, 0, L);
        const std::int64_t offset = reel_offset(S, d, 2 * kReelSpeeds[static_cast<std::size_t>(i)] + 1, L);
        // Odd strips run the opposite way. As offset reaches 0, f becomes S, which places the new
        // picture exactly on the strip.
        const std::int64_t f = (S + (i % 2 == 1 ? (M - offset % M) % M : offset % M)) % M;
        const std::int64_t lo = span * i;
        // The last strip also takes the pixels left over by the division.
        const std::int64_t hi = i == n - 1 ? (rows ? w.H : w.W) : span * (i + 1);
        // Which picture and which of its lines lands at position p along the strip.
        const auto at = [&](std::int64_t p, std::int64_t& line) -> const Source& {
            // The strip repeats old and new picture in turn. f is below 2S, so k is positive and
            // neither the division nor the remainder can go negative.
            std::int64_t k = (p - (f - 2 * S));
            const std::int64_t seg = S > 0 ? k / S : 0;
            line = S > 0 ? k % S : 0;
            return seg % 2 == 0 ? w.old_src : w.new_src;
        };
        if (!rows) {
            for (std::int32_t y = 0; y < w.H; ++y) {
                std::int64_t line = 0;
                const Source& src = at(y, line);
                std::memcpy(frame_row(w.fb, y) + lo, src.row(static_cast<std::int32_t>(line)) + lo,
                            static_cast<std::size_t>(hi - lo) * sizeof(std::uint32_t));
            }
        } else {
            for (std::int64_t y = lo; y < hi; ++y) {
                std::uint32_t* dst = frame_row(w.fb, static_cast<std::int32_t>(y));
                for (std::int64_t p = 0; p < w.W;) {
                    std::int64_t column = 0;
                    const Source& src = at(p, column);
                    // Copies up to the seam between the two pictures or the end of the row,
                    // whichever comes first.
                    const std::int64_t len = std::min<std::int64_t>(S - column, w.W - p);
                    std::memcpy(dst + p, src.row(static_cast<std::int32_t>(y)) + column, static_cast<std::size_t>(len) * sizeof(std::uint32_t));
                    p += len;
                }
            }
        }
    }
}

void zoom_through(Wipe& w, std::int32_t depth) {
    const std::int64_t h = w.T / 2 + (w.T < 2 ? 1 : 0);
    const bool first = w.c < h;
    const Source& src = first ? w.old_src : w.new_src;
    const std::int64_t z = first ? w.c : std::clamp<std::int64_t>(w.T - w.c, 0, h);
    const std::int64_t W = w.W, H = w.H;
    const std::int32_t g = depth + 2;
    // Half the size of the smallest source window. For W = 640 and depth 0 it is 80, so at the
    // middle columns 240 to 400 fill the frame, a fourfold zoom; each further depth doubles that.
    // The old picture zooms in and the new one zooms back out.
    const std::int64_t tx = (W >> g) >> 1, ty = (H >> g) >> 1;
    const std::int64_t left = std::clamp<std::int64_t>(z * (W / 2 - tx) / h, 0, W - 1);
    const std::int64_t right = W + ((W / 2 + tx - W) * z) / h;
    const std::int64_t top = std::clamp<std::int64_t>(z * (H / 2 - ty) / h, 0, H - 1);
    const std::int64_t bottom = H + ((H / 2 + ty - H) * z) / h;
    blitter::stretch(w.fb, 0, 0, w.W, w.H, clamp32(src.ox + left), clamp32(src.oy + top),
                     clamp32(std::max<std::int64_t>(right - left, 1)), clamp32(std::max<std::int64_t>(bottom - top, 1)),
                     blitter::pixels_of(*src.picture), src.picture->width, std::nullopt, false, 100);
}

void zoom_rectangle(Wipe& w, bool fading) {
    w.copy_whole(w.old_src);
    const std::int64_t hw = (w.c * w.W / w.T) / 2, hh = (w.c * w.H / w.T) / 2;
    const std::int64_t x0 = std::max<std::int64_t>(w.W / 2 - hw, 0), x1 = std::min<std::int64_t>(w.W / 2 + hw, w.W);
    const std::int64_t y0 = std::max<std::int64_t>(w.H / 2 - hh, 0), y1 = std::min<std::int64_t>(w.H / 2 + hh, w.H);
    // On the first frames the rectangle can round to nothing, and the old picture copied above is
    // then the whole result.
    if (x1 - x0 < 1 || y1 - y0 < 1) return;
    const std::int32_t percent = fading ? static_cast<std::int32_t>(w.c * 100 / w.T) : 100;
    blitter::stretch(w.fb, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
                     static_cast<std::int32_t>(y1 - y0), w.new_src.ox, w.new_src.oy, w.W, w.H,
                     blitter::pixels_of(*w.new_src.picture), w.new_src.picture->width, std::nullopt, false, percent);
}

void chevron(Wipe& w, std::int32_t band, bool reversed) {
    // Made even so that it equals the largest m, which is counted in steps of two, when the height
    // is even.
    const std::int64_t H2 = w.H & ~1;
    const std::int64_t U = w.W + H2 + band;
    const std::int64_t e = w.c * U / w.T;
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(w.H));
    for (std::int64_t y = 0; y < w.H; ++y) {
        const std::int64_t m = 2 * (y < w.H / 2 ? y : w.H - y);
        // The middle row leads by H2 in the forward form and trails in the reversed one. For 640 x
        // 480 and a band of 64, halfway through e is 592: the top row stands at 48 and the middle
        // row at 528.
        bounds[static_cast<std::size_t>(y)] = reversed ? e - (m + band) : m + e - H2 - band;
    }
    w.hard_or_soft(bounds, band);
}

void bow_tie(Wipe& w) {
    const std::int64_t t = w.H / 2;
    const std::int64_t e = (t + w.W / 2) * w.c / w.T;
    w.runs_table(4);
    for (std::int32_t y = 0; y < w.H; ++y) {
        const std::int64_t m = y < t ? y : w.H - y;
        // a and z are where the left and right wedges of the new picture end and begin, furthest
        // in at the middle row. For 640 x 480 at half course the middle row keeps old pixels from
        // 280 to 360 and the top row from 40 to 600. Once they meet, the row is all new.
        const std::int64_t a = e - t + m, z = t + w.W - e - m;
        if (a < z) {
            const std::int64_t ca = std::clamp<std::int64_t>(a, 0, w.W), cz = std::clamp<std::int64_t>(z, 0, w.W);
            w.set_runs(y, {0, ca, std::max<std::int64_t>(cz - ca, 0), std::max<std::int64_t>(w.W - cz, 0)});
        } else {
            w.set_runs(y, {0, w.W, 0, 0});
        }
    }
    wipe::row_runs(w.fb, w.old_src, w.new_src, 4, w.table, false);
}

// Besides the size, the pixel storage must hold the full picture, because rows are later copied
// without further checks.
bool covers(const Picture& picture, std::int32_t W, std::int32_t H) {
    return picture.width >= static_cast<std::uint32_t>(W) && picture.height >= static_cast<std::uint32_t>(H) &&
           picture.pixels.size() >= static_cast<std::size_t>(picture.width) * picture.height;
}

// Needs a picture that passed covers: a smaller one would make mx or my negative and give
// std::clamp an upper bound below the lower one. An 800-pixel picture on a 640-pixel frame can be
// shifted by 0 to 160.
Source placed(const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t W, std::int32_t H) {
    const std::int64_t mx = static_cast<std::int64_t>(picture.width) - W, my = static_cast<std::int64_t>(picture.height) - H;
    return Source{&picture, static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 0, mx)),
                  static_cast<std::int32_t>(std::clamp<std::int64_t>(y, 0, my))};
}

// Whether a type plays backwards with the pictures exchanged.
bool reversed_type(std::uint8_t type) {
    // This list and the flags in run_variant belong together. Types 6 and 7 both reach circle, but
    // 7 is listed here, so at count 10 of 40 it draws c = 30 with the pictures exchanged: a
    // closing circle of the old picture.
    switch (type) {
        case 7: case 14: case 15: case 16: case 17: case 20: case 21: case 25: case 29: case 31: case 33: case 79:
        case 35: case 37: case 43: case 45: case 47: case 51: case 52: case 53: case 57: case 58: case 59: case 85:
        case 87: case 89: case 92: case 93: case 95:
            return true;
        default:
            return false;
    }
}

void run_variant(Wipe& w, std::uint8_t type) {
    const std::int32_t t = type;
    if (t == 0) return cross_fade(w);
    if (t == 1) return vertical_slats(w);
    if (t == 2) return horizontal_slats(w);
    if (t == 3) return comb(w);
    if (t == 4 || t == 5) return diagonal(w, t == 5);
    if (t == 6 || t == 7) return circle(w, false);
    if (t == 8) return circle(w, true);
    if (t == 9) return clock(w);
    if (t >= 10 && t <= 17) return slide(w, (t - 10) % 4);
    if (t >= 18 && t <= 21) return split(w, (t - 18) % 2);
    if (t == 22) return smear(w);
    if (t == 23 || t == 73) return bounce(w, t == 73);
    if (t == 24 || t == 25) return ragged(w, 0);
    if (t == 26 || t == 27) return wave(w, t == 26 ? 0xFFFFFFu : 0u);
    if (t == 28 || t == 29) return star(w, 0.0);
    if (t == 30 || t == 31) return heart(w);
    if (t == 32 || t == 33 || t == 78 || t == 79) {
        // Both turns are multiples of 72 degrees, so the star heads for the same pose as the one
        // that does not turn.
        const double full = (t < 40) ? 720.0 : 216.0;
        return star(w, full * static_cast<double>(w.c) / static_cast<double>(w.T));
    }
    if (t == 34 || t == 35) return shatter(w);
    if (t == 36 || t == 37) return sine_edge(w, 0);
    if (t == 38) return mosaic(w);
    if (t == 39) return random_rows(w);
    if (t == 40) return additive(w);
    if (t == 41) return roll(w);
    // Two neighbouring types share a start, and the odd one of each pair is played backwards.
    if (t >= 42 && t <= 47) return falling_rows(w, (t - 42) / 2);
    // The remainder picks a band of 64, 128 or 256 pixels.
    if (t >= 48 && t <= 53) return ragged(w, 64 << ((t - 48) % 3));
    if (t >= 54 && t <= 59) return sine_edge(w, 64 << ((t - 54) % 3));
    if (t == 60) return multiply(w);
    if (t >= 61 && t <= 64) return push(w, t - 61);
    if (t >= 65 && t <= 68) return diagonal_band(w, t - 65);
    if (t >= 69 && t <= 72) return reels(w, t - 67, false);
    if (t >= 74 && t <= 77) return reels(w, t - 72, true);
    if (t >= 80 && t <= 83) return zoom_through(w, t - 80);
    if (t >= 84 && t <= 87) return zoom_rectangle(w, t >= 86);
    if (t == 88 || t == 89) return chevron(w, 0, t == 89);
    if (t >= 90 && t <= 93) return chevron(w, (t - 90) % 2 == 0 ? 64 : 256, t >= 92);
    if (t == 94 || t == 95) return bow_tie(w);
}

}  // namespace

void SimpleWipe::draw(Framebuffer& fb, std::uint8_t type, const Picture& old_picture, const Picture& new_picture,
                      std::int32_t count, std::int32_t total, std::int32_t old_x, std::int32_t old_y, std::int32_t new_x,
                      std::int32_t new_y) {
    const std::int32_t W = fb.signed_width(), H = fb.height;
    // An empty or short frame, or a picture that does not cover it, ends the call with the frame
    // untouched.
    if (W < 1 || H < 1 || fb.pixels.size() < static_cast<std::size_t>(W) * static_cast<std::size_t>(H)) return;
    if (!covers(old_picture, W, H) || !covers(new_picture, W, H)) return;
    Source old_src = placed(old_picture, old_x, old_y, W, H);
    Source new_src = placed(new_picture, new_x, new_y, W, H);
    // Taken before the type is looked at, so any number shows the plain old or new picture outside
    // the course. It also handles totals below 2.
    if (count < 1 || count >= total) {
        const Source& src = count < 1 ? old_src : new_src;
        for (std::int32_t y = 0; y < H; ++y)
            std::memcpy(frame_row(fb, y), src.row(y), static_cast<std::size_t>(W) * sizeof(std::uint32_t));
        return;
    }
    // Filled on first use and again in full when a wider frame comes. It draws from the same
    // generator as the table below, so the order of the two blocks decides which numbers each
    // gets.
    if (width_table.size() < 2 * static_cast<std::size_t>(W)) {
        width_table.resize(2 * static_cast<std::size_t>(W));
        for (std::uint32_t& v : width_table) v = rng.next();
    }
    if (height_table.size() < 2 * static_cast<std::size_t>(H)) {
        height_table.resize(2 * static_cast<std::size_t>(H));
        for (std::uint32_t& v : height_table) v = rng.next();
    }
    if (type >= kTypeCount) return;
    const std::int64_t T = total >= 2 ? total : 1;
    std::int64_t c = std::min<std::int64_t>(count, T);
    if (reversed_type(type)) {
        // Mirroring the count and exchanging the pictures belong together: doing just one would
        // start the transition on the wrong picture.
        c = std::max<std::int64_t>(T - c, 0);
        std::swap(old_src, new_src);
    }
    Wipe w{fb, old_src, new_src, c, T, *this, W, H, {}, {}};
    run_variant(w, type);
}

}  // namespace corvale
