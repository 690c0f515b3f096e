#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvale/archive/mft.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"
#include "corvale/text/layout_snapshot.hpp"
#include "corvale/text/markup.hpp"

namespace corvale {

struct Framebuffer;

// One parsed TrueType or OpenType face (face 0 of a font or a collection), shared by every font
// list that holds it. Only the engine thread may use a face: reading an outline goes through
// the reader's per-face glyph slot.
class FontFace {
public:
    struct Bounds {
        std::int32_t x_min = 0;
        std::int32_t y_min = 0;
        std::int32_t x_max = 0;
        std::int32_t y_max = 0;
    };

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // None for a face without outlines (a bitmap-only font).
    std::optional<std::uint16_t> units_per_em() const { return units_per_em_; }
    // Font units, y up; the descent is usually negative.
    std::int32_t ascent() const { return ascent_; }
    std::int32_t descent() const { return descent_; }

    // 0 when the face lacks the character.
    std::uint32_t glyph_id(char32_t code_point) const;
    // Unscaled horizontal advance in font units; 0 when unknown.
    std::uint32_t advance(std::uint32_t glyph_id) const;
    // The outline's bounding box in font units; none when the glyph has no outline (a space, an
    // empty or a bitmap-only glyph).
    std::optional<Bounds> outline_bounds(std::uint32_t glyph_id) const;

    // Rasterises the glyph's outline into `rows` x `width` coverage bytes at `target` (stride
    // `pitch`, already zeroed). A font-unit point (x, y) lands at (x * scale - left,
    // -y * scale - top) with y growing downwards; whatever falls outside the grid is cut off.
    // Returns false when the glyph has no outline.
    bool render_outline(std::uint32_t glyph_id, double scale, std::int32_t left, std::int32_t top,
                        std::uint8_t* target, std::uint32_t width, std::uint32_t rows,
                        std::uint32_t pitch) const;

private:
    friend class FontFaceLoader;
    struct Reader;

    FontFace(Bytes bytes, std::unique_ptr<Reader> reader);

    Bytes bytes_;  // the reader reads from these; they never move while the face lives
    std::unique_ptr<Reader> reader_;
    std::optional<std::uint16_t> units_per_em_;
    std::int32_t ascent_ = 0;
    std::int32_t descent_ = 0;
};

// One rasterised character cell: coverage 0 (background) to 255 (full ink), rows top to bottom,
// the top edge being the top of the text line. Shared between the cache and the draws using it.
struct GlyphBitmap {
    std::vector<std::uint8_t> coverage;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t advance = 0;
};

// The soft left-to-right reveal of typed-out text: frame-buffer columns up to `start_x` are
// hidden, coverage ramps up between the two, columns from `end_x` on are fully drawn.
struct RevealFade {
    std::int32_t start_x = 0;
    std::int32_t end_x = 0;

    friend bool operator==(const RevealFade&, const RevealFade&) = default;
};

// How one piece of text is drawn.
struct TextStyle {
    std::optional<RevealFade> reveal_fade;
    bool shadow = false;
    Rgb shadow_colour;
    std::int32_t size = 0;         // 0 = the renderer's default size
    std::int32_t spacing = 0;      // extra pixels after every glyph
    std::int32_t line_height = 0;  // below 1: size + 4
    std::int32_t wrap_width = 0;   // 0 or less: no wrapping
    std::int32_t fit_height = 0;   // above 0: the height an enlarged text must shrink into
    bool vertical = false;         // columns right to left, glyphs top to bottom
    bool no_annotations = false;   // no ruby, no emphasis marks
    Rgb colour;                    // the markup's default colour

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

namespace font {

// Glyph cells never exceed this on either side; a larger outline is cut at the cell's edges.
inline constexpr std::uint32_t kMaxCellSize = 144;

// Face 0 of a font (or of a collection when the bytes start with "ttcf").
Result<std::shared_ptr<const FontFace>> parse_font_bytes(Bytes bytes);

struct GlyphMetrics {
    std::int32_t left_pad = 0;
    std::int32_t advance = 0;
};

// The proportional cell of a Latin, Cyrillic or similar character that a face draws centred in a
// full-width cell (as CJK fonts do); none when the face's own advance should be used.
std::optional<GlyphMetrics> glyph_metrics(const FontFace& face, char32_t code_point,
                                          std::uint32_t size, double pixel_height);

// Blends a glyph cell with its top-left at (x, y) in `colour` (24-bit, red in bits 0-7) into the
// frame buffer, inside its clip rectangle only, and marks the whole cell dirty.
void blit_glyph(Framebuffer& frame, std::int32_t x, std::int32_t y, const GlyphBitmap& glyph,
                std::uint32_t colour, std::optional<RevealFade> fade);

// Draws the glyph with its edge: when bit 0 of `edge` is set, copies in the edge colour (bits
// 8-31) go first at the offsets of `edge_style` (0 = a single shadow one pixel right and down;
// 1-7 = outline variants), then the glyph itself in `colour`.
void draw_glyph_with_edge(std::uint8_t edge_style, Framebuffer& frame, std::int32_t x,
                          std::int32_t y, const GlyphBitmap& glyph, std::uint32_t colour,
                          std::uint32_t edge, std::optional<RevealFade> fade);

// An 8x8 pattern (row 0 first, bit 7 leftmost) scaled to width x height by nearest neighbour.
std::vector<std::uint8_t> glyph_from_pattern(const std::array<std::uint8_t, 8>& pattern,
                                             std::uint32_t width, std::uint32_t height);

}  // namespace font

// The font set and glyph cache through which every screen measures and draws text. Engine
// thread only.
class TextRenderer {
public:
    static constexpr std::size_t kGlyphCacheLimit = 2048;

    explicit TextRenderer(std::uint32_t default_size);

    // Font registration. A font that fails to parse is not added and the renderer keeps the
    // fonts it had; every change empties the glyph cache.
    Status add_game_font(Bytes bytes);
    Status add_system_font(Bytes bytes);
    Status set_custom_font(std::optional<Bytes> bytes);
    void set_force_custom_font(bool force);
    Status load_mft_font(ByteView bytes);
    void install_mft_font(MftFont font);
    void set_text_scale(float scale);

    bool has_game_fonts() const { return !game_fonts_.empty(); }
    bool has_custom_font() const { return custom_font_ != nullptr; }
    bool has_system_fonts() const { return !system_fonts_.empty(); }
    bool force_custom_font() const { return force_custom_font_; }
    float text_scale() const { return text_scale_; }
    std::uint32_t default_size() const { return default_size_; }

    // The face that answers for a character (see the font order in the implementation); null
    // only when no TrueType font is registered at all.
    const FontFace* select_font(char32_t code_point) const;

    // Advance of one character at `size` plus `spacing`. The rule is the one the rasteriser uses
    // for the glyph's own advance, so a measured width is the width that gets drawn.
    std::int32_t glyph_advance(char32_t code_point, std::uint32_t size, std::int32_t spacing) const;
    // Width of plain text (markup is not interpreted) at `size` (0 = default) under the scale.
    std::int32_t measure_text(std::string_view utf8, std::uint32_t size, std::int32_t spacing) const;

    std::shared_ptr<const GlyphBitmap> rasterize_glyph(char32_t code_point, std::uint32_t size);

    void clear_glyph_caches();
    // Memory-pressure release: nothing visible changes, later drawing rebuilds the caches (the
    // long texts' layouts among them, each about its text's size twice).
    void release_caches() {
        clear_glyph_caches();
        // Exchanged, not assigned: a string assigned an empty one keeps its storage.
        (void)std::exchange(compact_texts_, std::array<CompactText, kCompactTexts>{});
        (void)std::exchange(long_mark_spans_, std::array<LongMarkSpans, kLongMarkLayouts>{});
        (void)std::exchange(compact_drawing_, CompactDrawing{});
    }
    std::size_t glyph_cache_size() const { return glyph_cache_.size(); }

    // Names the fonts and scale the renderer draws with: text drawn twice under one value gives
    // the same pixels. Every change of fonts or scale (any emptying of the caches) takes a new
    // value, never one this or another renderer had before.
    std::uint64_t appearance() const { return appearance_; }

    // Drawing. Text carries markup; glyphs outside the window [first_glyph, first_glyph +
    // glyph_count) are laid out but not drawn. Returns the glyphs laid out minus the window's
    // end: above 0, that many glyphs are still hidden.
    void draw_text(Framebuffer& frame, std::int32_t x, std::int32_t y, std::string_view text,
                   std::int32_t size, std::uint32_t colour);
    std::int32_t draw_styled_text(Framebuffer& frame, std::int32_t x, std::int32_t y,
                                  std::string_view text, const TextStyle& style,
                                  const ReplaceStrings& strings, std::uint32_t first_glyph,
                                  std::uint32_t glyph_count);
    std::int32_t render_lines(Framebuffer& frame, std::int32_t x, std::int32_t y,
                              const std::vector<TextLine>& lines, const TextStyle& style,
                              std::uint32_t first_glyph, std::uint32_t glyph_count);
    // The same drawing from a compact layout, for text that may be far longer than what can
    // show: reading stops below the frame once the host's record of the block is full, so a
    // draw costs what is on screen. (The changed rectangle then leaves out the widths of the
    // lines below the frame, whose cells are off the frame anyway.)
    std::int32_t render_compact(Framebuffer& frame, std::int32_t x, std::int32_t y,
                                const markup::CompactLayout& layout, const TextStyle& style,
                                std::uint32_t first_glyph, std::uint32_t glyph_count);

    // Layout capture for the host. Each engine frame begins a capture; draws made while a block
    // id is set record their text and glyph boxes under it; the engine then takes the capture
    // and publishes it to the shared snapshot.
    void begin_layout_frame(std::uint32_t canvas_width, std::uint32_t canvas_height);
    void set_layout_block(std::string_view id, TextRole role);
    void clear_layout_block();
    const std::optional<std::string>& layout_block_id() const { return layout_block_id_; }
    TextRole layout_block_role() const { return layout_block_role_; }
    // Does nothing when no frame has begun a capture.
    void record_layout_block(std::string_view id, TextRole role, WritingMode writing_mode,
                             std::string_view text, const std::vector<GlyphCluster>& clusters);
    // The frame's capture, leaving none behind.
    std::optional<LayoutCapture> take_layout_capture();
    // The source lines the last drawing of a text opened: about a screenful's, however many the
    // text has (a work count for tests).
    std::uint64_t lines_opened() const { return lines_opened_; }
    // The glyphs past where the last drawing stopped that it placed one by one, only to find
    // how far the marks over the glyphs above reach (a work count for tests).
    std::uint64_t glyphs_walked() const { return glyphs_walked_; }
    // Publishes the frame's capture to the shared snapshot and ends it, keeping its storage for
    // the next frame's. Does nothing when no frame has begun a capture.
    void publish_layout_capture();
    const std::shared_ptr<LayoutSnapshot>& layout_snapshot() const { return layout_snapshot_; }

private:
    bool bitmap_font_active() const;
    bool bitmap_font_draws(char32_t code_point) const;
    GlyphBitmap make_glyph(char32_t code_point, std::uint32_t size) const;
    std::optional<GlyphBitmap> bitmap_font_glyph(char32_t code_point, std::uint32_t size) const;
    GlyphBitmap outline_glyph(const FontFace& face, char32_t code_point, std::uint32_t size) const;

    std::vector<std::shared_ptr<const FontFace>> game_fonts_;
    std::vector<std::shared_ptr<const FontFace>> system_fonts_;
    std::shared_ptr<const FontFace> custom_font_;
    bool force_custom_font_ = false;
    std::optional<MftFont> bitmap_font_;
    // Whether the bitmap font draws each of U+00A0..U+04FF (0 not yet known, 1 no, 2 yes): the
    // only characters of the font-width ranges that Shift_JIS writes with two bytes, so the only
    // ones whose measured advance depends on the bitmap font. Filled as measuring asks.
    mutable std::array<std::uint8_t, 0x460> bitmap_font_draws_{};
    std::uint32_t default_size_;
    float text_scale_ = 1.0f;
    std::uint64_t appearance_;
    std::unordered_map<std::uint64_t, std::shared_ptr<const GlyphBitmap>> glyph_cache_;
    // Advances of font-width characters without spacing, by (code point, size); emptied with
    // the glyph cache.
    mutable std::unordered_map<std::uint64_t, std::int32_t> advance_cache_;
    std::shared_ptr<LayoutSnapshot> layout_snapshot_ = std::make_shared<LayoutSnapshot>();
    std::optional<LayoutCapture> layout_capture_;
    LayoutCapture layout_capture_storage_;  // a published capture, reused by the next frame
    std::optional<std::string> layout_block_id_;
    TextRole layout_block_role_ = TextRole::Dialogue;

    // Drawing state, kept between draws only so that their buffers are reused.
    struct QueuedGlyph {
        std::shared_ptr<const GlyphBitmap> glyph;
        std::int32_t x;
        std::int32_t y;
        std::uint32_t colour;
    };
    struct PendingAnnotation {
        std::string_view text;  // the drawn lines' own, which outlive the drawing
        bool well_formed;       // UTF-8 (as a layout writes it), walked without decoding
        std::uint32_t glyph_count;
        std::int32_t x;
        std::int32_t y;
        std::int64_t advance_sum;
        std::uint32_t size;
        bool vertical;
        LineAnnotation::Kind kind;
        Rgb colour;
    };
    struct PlacedGlyph {
        std::int32_t x;
        std::int32_t y;
        std::int32_t advance;
    };
    static constexpr std::size_t kMaxAnnotations = 256;
    std::shared_ptr<const GlyphBitmap> special_glyph(std::uint16_t kind, std::uint32_t size);
    class ListLines;
    class CompactLines;
    struct Drawing;
    template <typename Lines>
    class LineWalk;
    template <typename Source>
    std::int32_t render_from(Framebuffer& frame, std::int32_t x, std::int32_t y, const Source& source,
                             const TextStyle& style, std::uint32_t first_glyph, std::uint32_t glyph_count);
    template <typename Source>
    std::pair<std::uint32_t, std::int64_t> fitted_size(const Source& source, const TextStyle& style,
                                                       std::int32_t wrap_width);
    // The marks gathered by the walks of the lines, drawn over them.
    void draw_marks(Framebuffer& frame, const TextStyle& style);
    template <typename Lines>
    std::size_t count_visual_lines(Lines& lines, std::int32_t wrap_width, std::size_t limit);
    std::int32_t measure_glyph(const LineGlyph& glyph, std::uint32_t size, std::int32_t spacing) const;
    TextLine compact_line_;  // the glyphs of a compact layout's line read so far
    std::uint64_t lines_opened_ = 0;
    std::uint64_t glyphs_walked_ = 0;
    std::vector<QueuedGlyph> draw_queue_;
    std::vector<PendingAnnotation> annotations_;
    std::vector<PlacedGlyph> placed_;
    // The marks of a compact layout's line read so far (their texts in the layout).
    std::vector<markup::CompactReader::Annotation> compact_marks_;
    std::string layout_text_;                    // a block's recorded text
    std::vector<GlyphCluster> layout_clusters_;  // and its glyph boxes
    std::vector<std::int32_t> advances_;
    std::unordered_map<std::uint64_t, std::shared_ptr<const GlyphBitmap>> special_glyphs_;

    // Texts laid out lately, so that text drawn frame after frame (a message window, its
    // speaker's name, choices) is parsed and laid out once and then drawn without allocating.
    struct LaidText {
        std::string text;
        Rgb colour;
        std::uint64_t strings = 0;  // ReplaceStrings::revision; 0 for an unused entry
        std::uint64_t used = 0;
        markup::LaidOutText laid;
    };
    static constexpr std::size_t kLaidTexts = 8;
    const markup::LaidOutText& laid_out(std::string_view text, Rgb colour, const ReplaceStrings& strings);
    std::array<LaidText, kLaidTexts> laid_texts_{};
    // A text longer than this (a name or label as long as the file it came from) is laid out
    // compactly, about a byte a byte, instead of a list of glyphs at tens of bytes each.
    static constexpr std::size_t kCompactAbove = 64 * 1024;
    struct CompactText {
        std::string text;
        Rgb colour;
        std::uint64_t strings = 0;  // ReplaceStrings::revision, asked only when the text uses strings
        std::uint64_t used = 0;     // 0 for an unused entry
        markup::CompactLayout laid;
    };
    static constexpr std::size_t kCompactTexts = 2;
    const markup::CompactLayout& laid_out_compact(std::string_view text, Rgb colour, const ReplaceStrings& strings);
    std::array<CompactText, kCompactTexts> compact_texts_{};
    std::uint64_t laid_clock_ = 0;

    // What the drawing of a compact layout found about its long marks (CompactLayout::long_marks,
    // by their place there): each one's text and the sum of the advances of the glyphs it spans,
    // as they were placed. A mark may span most of a text as long as a script: later frames take
    // its sum from here and pass over its glyphs past the drawing's stop instead of walking them.
    // The sums hold for one layout, fonts and scale (appearance), glyph size, spacing and wrap width.
    struct LongMarkSpan {
        // The mark (its text left out), and where its text lies in the layout's stream: a copy of
        // the layout names the same mark.
        markup::CompactReader::Annotation mark;
        std::size_t text_at = 0;
        std::size_t text_size = 0;
        std::int64_t advance_sum = 0;
        // The marks of its line read before it: how many places among the marks drawn a walk of
        // the line to its end would take first.
        std::size_t marks_before = 0;
        bool known = false;
    };
    struct LongMarkSpans {
        std::uint64_t layout = 0;  // CompactLayout::identity; 0 for an unused entry
        std::uint64_t appearance = 0;
        std::uint32_t size = 0;
        std::int32_t spacing = 0;
        std::int32_t wrap_width = 0;
        std::uint64_t used = 0;
        std::vector<LongMarkSpan> spans;  // one a long mark
        bool found = false;               // all of them, by one walk of the text
    };
    static constexpr std::size_t kLongMarkLayouts = 2;
    LongMarkSpans* long_mark_spans(const markup::CompactLayout& layout, std::uint32_t size, std::int32_t spacing,
                                   std::int32_t wrap_width);
    std::array<LongMarkSpans, kLongMarkLayouts> long_mark_spans_{};
    // Finds every long mark's span with one walk of the text up to the last one's end, when a
    // layout is first drawn at a size: a later frame (the reveal reaching a mark, the whole text
    // shown) then never walks a mark as long as the text. Returns the glyphs walked.
    template <typename Lines>
    std::uint64_t find_long_mark_spans(Lines& lines, std::uint32_t size, std::int32_t spacing, std::int32_t wrap_width);

    // The last drawing of a compact layout, as what it drew: a text drawn again as it was (a
    // message window shown again after a screen over it, a frame redrawn under it) is drawn from
    // this, not read and placed again. A drawing may have had to walk a line as long as the
    // text to place a mark over it.
    struct DrawOp {
        enum class Kind : std::uint8_t { Glyph, EdgedGlyph, Changed };
        std::shared_ptr<const GlyphBitmap> glyph;  // none for a changed rectangle
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t colour = 0;  // a changed rectangle's width
        std::uint32_t edge = 0;    // an edged glyph's edge, a changed rectangle's height
        Kind kind = Kind::Glyph;
    };
    struct CompactDrawing {
        bool valid = false;
        // What the drawing was made from: the same layout (CompactLayout::identity), fonts and
        // scale, place, style, window, frame size and recording draw the same.
        std::uint64_t layout = 0;
        std::uint64_t appearance = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        TextStyle style;
        std::uint32_t first_glyph = 0;
        std::uint32_t glyph_count = 0;
        std::uint32_t frame_width = 0;
        std::int32_t frame_height = 0;
        bool recording = false;
        // What it did.
        std::vector<DrawOp> ops;
        bool recorded = false;  // a block went to the host's record
        // Its text and boxes, exchanged with the drawing's own buffers rather than copied.
        std::string block_text;
        std::vector<GlyphCluster> clusters;
        std::int32_t result = 0;
    };
    CompactDrawing compact_drawing_;
    std::vector<DrawOp>* draw_ops_ = nullptr;  // while a drawing is noted
    void note_op(DrawOp::Kind kind, const std::shared_ptr<const GlyphBitmap>& glyph, std::int32_t x, std::int32_t y,
                 std::uint32_t colour, std::uint32_t edge = 0) {
        if (draw_ops_ != nullptr) draw_ops_->push_back({glyph, x, y, colour, edge, kind});
    }
    // The advance sums, from the first glyph not kept one by one, up to the ends of the long marks
    // that end past it (by their place in the layout's list), while a line is walked to its marks' reach.
    std::vector<std::pair<std::size_t, std::int64_t>> tail_ends_;
};

}  // namespace corvale
