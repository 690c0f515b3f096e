#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "corvale/core/utf8.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "font_internal.hpp"

namespace corvale {
namespace {

enum class BreakClass : std::uint8_t { Space, Cjk, Word };

BreakClass break_class(char32_t c) {
    if (c <= 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
        c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000)
        return BreakClass::Space;
    if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60) ||
        (c >= 0x7F && c <= 0x9F))
        return BreakClass::Cjk;
    return BreakClass::Word;
}

// ASCII first: a line as long as the text asks this of every glyph while it looks for wraps.
bool is_word(char32_t c) { return c < 0x7F ? c > 0x20 : break_class(c) == BreakClass::Word; }

// Moves `pos` over up to `count` characters of a mark's text, as its drawing reads them, and
// returns how many it passed: a mark may be as long as the text, so ASCII goes eight bytes a step.
std::size_t pass_characters(std::string_view text, std::size_t& pos, std::size_t count) {
    std::size_t passed = 0;
    while (passed < count && pos < text.size()) {
        if (count - passed >= 8 && text.size() - pos >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            if ((word & 0x8080808080808080u) == 0) {
                pos += 8;
                passed += 8;
                continue;
            }
        }
        utf8::next(text, pos);
        ++passed;
    }
    return passed;
}

// The same over text known to be well-formed UTF-8, where a character is a byte that does not
// continue one: eight bytes a step whatever the script.
std::size_t pass_well_formed(std::string_view text, std::size_t& pos, std::size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t passed = 0;  // the characters that start before pos
    while (text.size() - pos >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p + pos, 8);
        // A one in each byte that continues a character (10xxxxxx), summed by the multiply.
        const std::uint64_t continuing = (word & ~(word << 1) & 0x8080808080808080u) >> 7;
        const auto starts = static_cast<std::size_t>(8 - ((continuing * 0x0101010101010101u) >> 56));
        if (count - passed < starts) break;
        passed += starts;
        pos += 8;
    }
    for (; pos < text.size(); ++pos) {
        if ((p[pos] & 0xC0) == 0x80) continue;
        if (passed == count) break;
        ++passed;
    }
    return passed;
}

// The characters of a mark's text, as many as its drawing draws.
std::size_t mark_characters(std::string_view text) {
    std::size_t pos = 0;
    return pass_characters(text, pos, SIZE_MAX);
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The rectangle around the glyph cells of a run, marked changed once: a rectangle per glyph makes
// the change list long and every addition to it slower (each looks through the list).
class CellBounds {
public:
    void add(std::int32_t x, std::int32_t y, const GlyphBitmap& glyph) {
        if (glyph.width == 0 || glyph.height == 0) return;
        left_ = std::min<std::int64_t>(left_, x);
        top_ = std::min<std::int64_t>(top_, y);
        right_ = std::max<std::int64_t>(right_, std::int64_t{x} + glyph.width);
        bottom_ = std::max<std::int64_t>(bottom_, std::int64_t{y} + glyph.height);
    }
    // Cut to the screen in 64 bits first: cells near the 32-bit limits must not wrap. Returns
    // the rectangle marked (x, y, width, height), none when it is off the screen.
    std::optional<std::array<std::int32_t, 4>> mark(Framebuffer& frame) const {
        const std::int64_t x0 = std::max<std::int64_t>(left_, 0);
        const std::int64_t y0 = std::max<std::int64_t>(top_, 0);
        const std::int64_t x1 = std::min<std::int64_t>(right_, frame.width);
        const std::int64_t y1 = std::min<std::int64_t>(bottom_, frame.height);
        if (x0 >= x1 || y0 >= y1) return std::nullopt;
        const std::array<std::int32_t, 4> rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                               static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
        frame.dirty.add(rect[0], rect[1], rect[2], rect[3]);
        return rect;
    }

private:
    std::int64_t left_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t top_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t right_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t bottom_ = std::numeric_limits<std::int64_t>::min();
};

// Decides, glyph by glyph, where a horizontal line wraps. The first glyph of a visual line never
// wraps, so a word wider than the width breaks where it overflows. `Line` reads the glyphs and
// advances of the open line (`has`, `code_point`, `advance`), as far as asked.
template <typename Line>
class LineBreaker {
public:
    LineBreaker(Line& line, std::int64_t width) : line_(line), width_(width) {}

    // Whether glyph i goes to a new visual line, given the pen offset from the line start.
    bool wraps(std::size_t i, std::int64_t pen, bool at_start) const {
        if (width_ <= 0 || at_start) return false;
        const char32_t c = line_.code_point(i);
        const std::int64_t advance = line_.advance(i);
        const bool word = is_word(c);
        const bool after_word = i > 0 && is_word(line_.code_point(i - 1));
        if (word && !after_word) {
            // Past the width the sum can only tell "too wide" while no advance is negative, so
            // the look-ahead over a long word stops there.
            std::int64_t whole = advance;
            for (std::size_t j = i + 1; line_.has(j) && is_word(line_.code_point(j)); ++j) {
                if (whole > width_ && line_.advances_not_negative()) break;
                whole += line_.advance(j);
            }
            if (whole <= width_ && pen + whole > width_) return true;
        }
        return pen + advance > width_;
    }

private:
    Line& line_;
    std::int64_t width_;
};

using Pattern = std::array<std::uint8_t, 8>;

constexpr std::array<Pattern, 7> kSymbolPatterns{{
    {0x00, 0x66, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C, 0x18},  // heart
    {0x18, 0x18, 0x3C, 0x3C, 0x7E, 0x7E, 0x3C, 0x00},  // sweat drop
    {0x42, 0x66, 0x3C, 0x00, 0x3C, 0x66, 0x42, 0x00},  // anger mark
    {0x38, 0x7C, 0x7C, 0x38, 0x10, 0x38, 0x38, 0x00},  // foot
    {0x42, 0xE7, 0xFF, 0xDB, 0xFF, 0x7E, 0x3C, 0x00},  // cat
    {0x00, 0x3C, 0x42, 0x99, 0x42, 0x3C, 0x00, 0x00},  // breath
    {0x3C, 0x7E, 0xDB, 0x7E, 0x3C, 0x18, 0x3C, 0x18},  // rose
}};

const ReplaceStrings& default_strings() {
    static const ReplaceStrings strings;
    return strings;
}

}  // namespace

void TextRenderer::draw_text(Framebuffer& frame, std::int32_t x, std::int32_t y,
                             std::string_view text, std::int32_t size, std::uint32_t colour) {
    TextStyle style;
    style.shadow = true;
    style.size = std::clamp(size, 6, 72);
    style.spacing = 1;
    style.line_height = style.size + 4;
    style.colour = Rgb::from_word(colour);
    draw_styled_text(frame, x, y, text, style, default_strings(), 0,
                     std::numeric_limits<std::uint32_t>::max());
}

std::int32_t TextRenderer::draw_styled_text(Framebuffer& frame, std::int32_t x, std::int32_t y,
                                            std::string_view text, const TextStyle& style,
                                            const ReplaceStrings& strings, std::uint32_t first_glyph,
                                            std::uint32_t glyph_count) {
    if (text.size() > kCompactAbove)
        return render_compact(frame, x, y, laid_out_compact(text, style.colour, strings), style, first_glyph, glyph_count);
    return render_lines(frame, x, y, laid_out(text, style.colour, strings).lines, style, first_glyph, glyph_count);
}

const markup::CompactLayout& TextRenderer::laid_out_compact(std::string_view text, Rgb colour,
                                                            const ReplaceStrings& strings) {
    ++laid_clock_;
    CompactText* oldest = &compact_texts_[0];
    for (CompactText& entry : compact_texts_) {
        if (entry.used != 0 && entry.colour == colour && entry.text == text &&
            (!entry.laid.uses_strings || entry.strings == strings.revision())) {
            entry.used = laid_clock_;
            return entry.laid;
        }
        if (entry.used < oldest->used) oldest = &entry;
    }
    // The old text and layout go before the new ones are made: each is about the text's size.
    // (Exchanged, not assigned: a string assigned an empty one keeps its storage.)
    (void)std::exchange(*oldest, CompactText{});
    oldest->laid = markup::layout_compact(text, colour, strings);
    oldest->text.assign(text);
    oldest->colour = colour;
    oldest->strings = strings.revision();
    oldest->used = laid_clock_;
    return oldest->laid;
}

const markup::LaidOutText& TextRenderer::laid_out(std::string_view text, Rgb colour, const ReplaceStrings& strings) {
    ++laid_clock_;
    LaidText* oldest = &laid_texts_[0];
    for (LaidText& entry : laid_texts_) {
        if (entry.strings == strings.revision() && entry.colour == colour && entry.text == text) {
            entry.used = laid_clock_;
            return entry.laid;
        }
        if (entry.used < oldest->used) oldest = &entry;
    }
    oldest->laid = markup::layout_runs(markup::parse_runs(text), colour, strings);
    oldest->text.assign(text);
    oldest->colour = colour;
    oldest->strings = strings.revision();
    oldest->used = laid_clock_;
    return oldest->laid;
}

// The glyphs of a list of lines, with their advances measured as they are asked for.
class TextRenderer::ListLines {
public:
    ListLines(TextRenderer& renderer, const std::vector<TextLine>& lines, std::uint32_t size, std::int32_t spacing)
        : renderer_(renderer), lines_(lines), size_(size), spacing_(spacing) {}
    static constexpr bool kStopsBelowFrame = false;
    static constexpr bool kWellFormedMarks = false;  // the lines may come from anywhere
    static constexpr bool kListsLongMarks = false;   // every glyph a drawing reaches is kept
    void release_before(std::size_t) {}

    bool next_line() {
        if (open_ >= lines_.size()) return false;
        ++open_;
        renderer_.advances_.clear();
        return true;
    }
    bool has(std::size_t i) const { return i < line().glyphs.size(); }
    const LineGlyph& glyph(std::size_t i) const { return line().glyphs[i]; }
    char32_t code_point(std::size_t i) const { return line().glyphs[i].code_point; }
    std::int32_t advance(std::size_t i) {
        std::vector<std::int32_t>& known = renderer_.advances_;
        while (known.size() <= i) known.push_back(renderer_.measure_glyph(glyph(known.size()), size_, spacing_));
        return known[i];
    }
    bool advances_not_negative() const { return spacing_ >= 0; }
    const std::vector<LineAnnotation>& annotations() const { return line().annotations; }
    std::uint64_t total_glyphs() const {
        std::uint64_t total = 0;
        for (const TextLine& l : lines_) total += l.glyphs.size();
        return total;
    }
    bool empty() const { return lines_.empty(); }
    bool lines_after(std::size_t line_no) const { return line_no + 1 < lines_.size(); }
    // How many glyphs of the open line must be placed, when drawing stops at its glyph `stop`,
    // for every mark that starts before the stop to be drawn (its pitch spans all its glyphs).
    std::size_t marks_reach(std::size_t stop, std::uint64_t) const {
        std::size_t reach = stop;
        for (const LineAnnotation& a : line().annotations) {
            if (a.first_glyph < stop) reach = std::max<std::size_t>(reach, std::size_t{a.first_glyph} + a.glyph_count);
        }
        return reach;
    }
    // The most characters of a ruby's text over the open line (an emphasis's marks start over
    // its first glyph: they reach no further left).
    std::size_t widest_mark() const {
        std::size_t widest = 0;
        for (const LineAnnotation& a : line().annotations) {
            if (a.kind == LineAnnotation::Kind::Ruby) widest = std::max(widest, mark_characters(a.text));
        }
        return widest;
    }
    bool fits(const LineAnnotation& a) const {
        return std::size_t{a.first_glyph} + a.glyph_count <= line().glyphs.size();
    }
    // The glyphs of the open line from `from` on, passed over; its marks were all listed already.
    template <typename Mark>
    std::uint64_t rest_of_line(std::size_t from, std::uint64_t, bool, Mark&&) const {
        return line().glyphs.size() - std::min(from, line().glyphs.size());
    }

private:
    const TextLine& line() const { return lines_[open_ - 1]; }
    TextRenderer& renderer_;
    const std::vector<TextLine>& lines_;
    std::uint32_t size_;
    std::int32_t spacing_;
    std::size_t open_ = 0;  // 1-based: 0 before the first line
};

// The glyphs of a compact layout, read into the renderer's line buffer only as far as the
// drawing asks, so that a text far longer than a screen costs what its screenful costs.
class TextRenderer::CompactLines {
public:
    CompactLines(TextRenderer& renderer, TextLine& buffer, std::vector<markup::CompactReader::Annotation>& marks,
                 const markup::CompactLayout& layout, std::uint32_t size, std::int32_t spacing)
        : renderer_(renderer), line_(buffer), marks_(marks), layout_(layout), reader_(layout), size_(size),
          spacing_(spacing) {}
    static constexpr bool kStopsBelowFrame = true;
    static constexpr bool kWellFormedMarks = true;  // as the layout writes them
    static constexpr bool kListsLongMarks = true;

    const markup::CompactLayout& layout() const { return layout_; }
    // The open line's entry among the layout's long lines; none when it is not one.
    const markup::CompactLayout::LongLine* open_long_line() {
        const auto& longs = layout_.long_lines;
        while (long_at_ < longs.size() && longs[long_at_].line < line_no_) ++long_at_;
        return long_at_ < longs.size() && longs[long_at_].line == line_no_ ? &longs[long_at_] : nullptr;
    }
    // The glyphs before i - 1 (and their advances) are no longer asked for: a line walked to the
    // end of a mark as long as the text keeps only what is read ahead of the walk. Dropped in
    // chunks, so that each glyph is moved about once.
    void release_before(std::size_t i) {
        if (i < base_ + kReleaseChunk + 1) return;
        const std::size_t drop = i - 1 - base_;
        std::vector<std::int32_t>& known = renderer_.advances_;
        if (known.size() < drop || line_.glyphs.size() < drop) return;
        line_.glyphs.erase(line_.glyphs.begin(), line_.glyphs.begin() + static_cast<std::ptrdiff_t>(drop));
        known.erase(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ += drop;
    }

    bool next_line() {
        if (started_) {
            // The rest of the open line is passed over, not kept: it may be as long as the text.
            while (!line_done_) skip_one();
            if (ended_ || reader_.at_end()) return false;
            ++line_no_;
        }
        started_ = true;
        line_done_ = false;
        base_ = 0;
        line_.glyphs.clear();
        marks_.clear();
        renderer_.advances_.clear();
        return true;
    }
    bool has(std::size_t i) {
        while (read() <= i && !line_done_) read_one();
        return i < read();
    }
    const LineGlyph& glyph(std::size_t i) const { return line_.glyphs[i - base_]; }
    char32_t code_point(std::size_t i) const { return line_.glyphs[i - base_].code_point; }
    std::int32_t advance(std::size_t i) {
        std::vector<std::int32_t>& known = renderer_.advances_;
        while (base_ + known.size() <= i) known.push_back(measure(glyph(base_ + known.size())));
        return known[i - base_];
    }
    bool advances_not_negative() const { return spacing_ >= 0; }
    // The annotations read so far: those of the glyphs read, up to the last glyph read. Their
    // texts lie in the layout, not copied: a mark may be as long as the text.
    const std::vector<markup::CompactReader::Annotation>& annotations() const { return marks_; }
    // Those taken: a walk of the whole text keeps none of a line's marks.
    void forget_marks() { marks_.clear(); }
    std::uint64_t total_glyphs() const { return layout_.glyph_count; }
    std::uint64_t recorded_end() const { return layout_.recorded_end; }
    bool empty() const { return false; }
    // How many glyphs of the open line must be placed, when drawing stops at its glyph `stop`
    // (`stop_at` over all lines), for every mark that starts before the stop to be drawn: marks
    // end within kNearMarks glyphs, or are listed.
    bool lines_after(std::size_t line_no) const { return line_no + 1 < layout_.line_count; }
    std::size_t marks_reach(std::size_t stop, std::uint64_t stop_at) const {
        std::uint64_t reach = std::uint64_t{stop} + markup::CompactLayout::kNearMarks;
        const auto& marks = layout_.long_marks;
        auto it = std::upper_bound(marks.begin(), marks.end(), stop_at,
                                   [](std::uint64_t at, const std::array<std::uint64_t, 2>& m) { return at < m[1]; });
        for (; it != marks.end(); ++it) {
            if ((*it)[0] < stop_at) reach = std::max(reach, (*it)[1] - (stop_at - stop));
        }
        return static_cast<std::size_t>(std::min<std::uint64_t>(reach, SIZE_MAX));
    }
    std::size_t widest_mark() const { return layout_.widest_mark; }
    // Made by the layout, over glyphs of its line.
    bool fits(const markup::CompactReader::Annotation&) const { return true; }
    // The glyphs of the open line from `from` on, read without being kept, to the line's end or
    // to the `enough`th of them (past which nothing more is drawn); each mark read on the way goes
    // to mark(first glyph in the line, glyph count). When every mark after `from` counts
    // (`marks_count`), a long line's rest is not read: mark(from, 1) stands for each of its marks.
    template <typename Mark>
    std::uint64_t rest_of_line(std::size_t from, std::uint64_t enough, bool marks_count, Mark&& mark) {
        std::uint64_t rest = read() - std::min(from, read());
        const markup::CompactLayout::LongLine* open_long = open_long_line();
        if (!line_done_ && marks_count && open_long != nullptr) {
            const markup::CompactLayout::LongLine& long_line = *open_long;
            const std::uint64_t unread = long_line.glyphs - std::min(long_line.glyphs, reader_.line_glyphs());
            if (rest + unread < enough) {
                // Past kMaxAnnotations more marks change nothing.
                const std::size_t marks = long_line.marks - std::min(long_line.marks, marks_.size());
                for (std::size_t k = 0; k < std::min(marks, kMaxAnnotations); ++k) mark(from, 1);
                reader_.skip_to_end(long_line);
                rest += unread;
            }
        }
        while (!line_done_ && rest < enough) {
            const markup::CompactReader::Item item = reader_.next();
            if (item == markup::CompactReader::Item::Glyph) {
                ++rest;
            } else if (item == markup::CompactReader::Item::Annotation) {
                mark(reader_.annotation().first_glyph, reader_.annotation().glyph_count);
            } else {
                note_end(item);
            }
        }
        return rest;
    }

    // The glyphs of the open long line from `from` on (past those read, which are passed over
    // with them), to its end or to the `enough`th of them; its marks are not counted.
    std::uint64_t pass_rest_of_long_line(std::size_t from, std::uint64_t enough) {
        const markup::CompactLayout::LongLine* long_line = open_long_line();
        if (line_done_ || long_line == nullptr) return rest_of_line(from, enough, false, [](std::uint64_t, std::uint64_t) {});
        const std::uint64_t rest = long_line->glyphs - std::min(from, long_line->glyphs);
        if (rest >= enough) return enough;  // drawing ends within the line: nothing after it is read
        reader_.skip_to_end(*long_line);
        return rest;
    }

private:
    static constexpr std::size_t kReleaseChunk = 4096;
    // A line may be millions of glyphs: the advances of ASCII, by far the most common, are
    // looked up once a drawing.
    std::int32_t measure(const LineGlyph& glyph) {
        if (glyph.special != 0 || glyph.code_point >= ascii_advances_.size())
            return renderer_.measure_glyph(glyph, size_, spacing_);
        std::optional<std::int32_t>& known = ascii_advances_[glyph.code_point];
        if (!known) known = renderer_.measure_glyph(glyph, size_, spacing_);
        return *known;
    }
    // Glyphs of the open line read so far (those released included).
    std::size_t read() const { return base_ + line_.glyphs.size(); }
    // A line's end, or the text's (which ends its last line too).
    void note_end(markup::CompactReader::Item item) {
        line_done_ = line_done_ || item == markup::CompactReader::Item::LineEnd || item == markup::CompactReader::Item::End;
        ended_ = ended_ || item == markup::CompactReader::Item::End;
    }
    void skip_one() { note_end(reader_.next()); }
    void read_one() {
        const markup::CompactReader::Item item = reader_.next();
        if (item == markup::CompactReader::Item::Glyph) {
            // Field by field: the reader has just written them so, and a copy of the whole
            // would read them back wider than they were written, a stall a glyph.
            const LineGlyph& glyph = reader_.glyph();
            line_.glyphs.push_back(LineGlyph{glyph.code_point, glyph.special, glyph.colour});
        } else if (item == markup::CompactReader::Item::Annotation) {
            marks_.push_back(reader_.annotation());
        } else {
            note_end(item);
        }
    }
    TextRenderer& renderer_;
    TextLine& line_;
    std::vector<markup::CompactReader::Annotation>& marks_;
    const markup::CompactLayout& layout_;
    markup::CompactReader reader_;
    std::uint32_t size_;
    std::int32_t spacing_;
    bool started_ = false;
    bool line_done_ = true;
    bool ended_ = false;
    std::size_t line_no_ = 0;  // of the open line
    std::size_t long_at_ = 0;  // the first of the layout's long lines not before it
    std::size_t base_ = 0;     // the open line's glyph that line_.glyphs[0] holds
    std::array<std::optional<std::int32_t>, 128> ascii_advances_{};
};

TextRenderer::LongMarkSpans* TextRenderer::long_mark_spans(const markup::CompactLayout& layout, std::uint32_t size,
                                                           std::int32_t spacing, std::int32_t wrap_width) {
    if (layout.identity == 0 || layout.long_marks.empty()) return nullptr;
    ++laid_clock_;
    LongMarkSpans* oldest = &long_mark_spans_[0];
    for (LongMarkSpans& entry : long_mark_spans_) {
        if (entry.layout == layout.identity && entry.appearance == appearance_ && entry.size == size &&
            entry.spacing == spacing && entry.wrap_width == wrap_width && entry.spans.size() == layout.long_marks.size()) {
            entry.used = laid_clock_;
            return &entry;
        }
        if (entry.used < oldest->used) oldest = &entry;
    }
    (void)std::exchange(*oldest, LongMarkSpans{});
    oldest->layout = layout.identity;
    oldest->appearance = appearance_;
    oldest->size = size;
    oldest->spacing = spacing;
    oldest->wrap_width = wrap_width;
    oldest->used = laid_clock_;
    oldest->spans.resize(layout.long_marks.size());
    return oldest;
}

template <typename Lines>
std::uint64_t TextRenderer::find_long_mark_spans(Lines& lines, std::uint32_t size, std::int32_t spacing,
                                                 std::int32_t wrap_width) {
    const markup::CompactLayout& layout = lines.layout();
    // Only a long line's glyphs are passed over by the sums (see LineWalk::pass_unwalked).
    if (layout.long_lines.empty()) return 0;
    LongMarkSpans* entry = long_mark_spans(layout, size, spacing, wrap_width);
    if (entry == nullptr || entry->found) return 0;
    entry->found = true;
    const auto& marks = layout.long_marks;
    const std::size_t n = marks.size();
    // The advances placed over all lines, summed before each mark's first glyph and through its last.
    std::vector<std::size_t> by_start(n);
    std::iota(by_start.begin(), by_start.end(), std::size_t{0});
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::size_t a, std::size_t b) { return marks[a][0] < marks[b][0]; });
    std::vector<std::int64_t> start_sum(n, 0);
    std::vector<std::int64_t> end_sum(n, 0);
    std::size_t next_start = 0, next_end = 0, next_long = 0;
    std::uint64_t index = 0, walked = 0;
    std::int64_t sum = 0;
    const std::uint64_t last_end = n == 0 ? 0 : marks.back()[1];
    // The marks read are taken in the order they end, as the layout lists its long ones.
    const auto take_marks = [&](std::uint64_t line_start, std::size_t& line_marks) {
        for (const markup::CompactReader::Annotation& a : lines.annotations()) {
            if (a.glyph_count > markup::CompactLayout::kNearMarks && next_long < n) {
                const std::size_t k = next_long++;
                LongMarkSpan& span = entry->spans[k];
                span.mark = a;
                span.mark.text = {};
                span.text_at = static_cast<std::size_t>(a.text.data() - layout.stream.data());
                span.text_size = a.text.size();
                span.marks_before = line_marks;
                span.known = line_start + a.first_glyph == marks[k][0] &&
                             line_start + a.first_glyph + a.glyph_count == marks[k][1];
            }
            ++line_marks;
        }
        lines.forget_marks();
    };
    while ((next_end < n || next_long < n) && lines.next_line()) {
        const std::uint64_t line_start = index;
        const LineBreaker<Lines> breaker(lines, wrap_width);
        std::int64_t pen = 0;
        bool at_start = true;
        std::size_t line_marks = 0;
        // As drawing places them: a space where the line wraps takes no room.
        for (std::size_t i = 0; lines.has(i) && index < last_end; ++i, ++index) {
            for (; next_start < n && marks[by_start[next_start]][0] <= index; ++next_start)
                start_sum[by_start[next_start]] = sum;
            const std::int32_t advance = lines.advance(i);
            bool dropped = false;
            if (breaker.wraps(i, pen, at_start)) {
                pen = 0;
                at_start = true;
                dropped = lines.code_point(i) == U' ';
            }
            if (!dropped) {
                sum += advance;
                pen += advance;
                at_start = false;
            }
            ++walked;
            for (; next_end < n && marks[next_end][1] <= index + 1; ++next_end) end_sum[next_end] = sum;
            take_marks(line_start, line_marks);
            lines.release_before(i);
        }
        take_marks(line_start, line_marks);
    }
    for (std::size_t k = 0; k < n; ++k) {
        LongMarkSpan& span = entry->spans[k];
        span.known = span.known && k < next_end;
        if (span.known) span.advance_sum = end_sum[k] - start_sum[k];
    }
    return walked;
}

std::int32_t TextRenderer::measure_glyph(const LineGlyph& glyph, std::uint32_t size, std::int32_t spacing) const {
    return glyph.special != 0 ? clamp32(std::int64_t{size} + spacing) : glyph_advance(glyph.code_point, size, spacing);
}

template <typename Lines>
std::size_t TextRenderer::count_visual_lines(Lines& lines, std::int32_t wrap_width, std::size_t limit) {
    // Counting stops once past `limit`: the caller only asks whether the text fits.
    std::size_t count = 0;
    while (lines.next_line()) {
        if (++count > limit) return count;
        // Without a width no glyph wraps: a source line is one visual line, however long.
        if (wrap_width <= 0) continue;
        const LineBreaker<Lines> breaker(lines, wrap_width);
        std::int64_t pen = 0;
        bool at_start = true;
        for (std::size_t i = 0; lines.has(i); ++i) {
            if (breaker.wraps(i, pen, at_start)) {
                if (++count > limit) return count;
                pen = 0;
                at_start = true;
                if (lines.code_point(i) == U' ') continue;
            }
            pen += lines.advance(i);
            at_start = false;
            lines.release_before(i);
        }
    }
    return count;
}

std::shared_ptr<const GlyphBitmap> TextRenderer::special_glyph(std::uint16_t kind, std::uint32_t size) {
    const std::uint32_t s = std::clamp<std::uint32_t>(size, 4, 72);
    if (kind == static_cast<std::uint16_t>(SpecialGlyph::Ellipsis) &&
        (has_game_fonts() || has_custom_font() || has_system_fonts()))
        return rasterize_glyph(0x2026, s);
    const std::uint64_t key = (std::uint64_t{kind} << 32) | s;
    if (auto hit = special_glyphs_.find(key); hit != special_glyphs_.end()) return hit->second;

    GlyphBitmap glyph;
    glyph.width = glyph.height = s;
    glyph.advance = static_cast<std::int32_t>(s);
    if (kind >= static_cast<std::uint16_t>(SpecialGlyph::BarStart) &&
        kind <= static_cast<std::uint16_t>(SpecialGlyph::BarEnd)) {
        glyph.coverage.assign(std::size_t{s} * s, 0);
        const std::uint32_t t = s < 14 ? 1 : std::min(s / 2 / 7, 3u);
        const std::uint32_t top = s / 2 - t / 2;
        const std::uint32_t bottom = std::min(s, top + t);
        std::uint32_t left = 0, right = s;
        if (kind == static_cast<std::uint16_t>(SpecialGlyph::BarStart)) left = s / 8;
        if (kind == static_cast<std::uint16_t>(SpecialGlyph::BarEnd)) right = s - s / 8;
        for (std::uint32_t r = top; r < bottom; ++r)
            for (std::uint32_t c = left; c < right; ++c) glyph.coverage[std::size_t{r} * s + c] = 255;
    } else if (kind >= static_cast<std::uint16_t>(SpecialGlyph::FirstSymbol) &&
               kind < static_cast<std::uint16_t>(SpecialGlyph::FirstSymbol) + kSymbolPatterns.size()) {
        glyph.coverage = font::glyph_from_pattern(
            kSymbolPatterns[kind - static_cast<std::uint16_t>(SpecialGlyph::FirstSymbol)], s, s);
    } else {
        glyph.coverage = font::glyph_from_pattern(Pattern{0x00, 0x00, 0x00, 0xDB, 0xDB, 0x00, 0x00, 0x00}, s, s);
    }
    auto shared = std::make_shared<const GlyphBitmap>(std::move(glyph));
    special_glyphs_.emplace(key, shared);
    return shared;
}

std::int32_t TextRenderer::render_lines(Framebuffer& frame, std::int32_t x, std::int32_t y,
                                        const std::vector<TextLine>& lines, const TextStyle& style,
                                        std::uint32_t first_glyph, std::uint32_t glyph_count) {
    const auto source = [&](std::uint32_t size, std::int32_t spacing) { return ListLines(*this, lines, size, spacing); };
    return render_from(frame, x, y, source, style, first_glyph, glyph_count);
}

std::int32_t TextRenderer::render_compact(Framebuffer& frame, std::int32_t x, std::int32_t y,
                                          const markup::CompactLayout& layout, const TextStyle& style,
                                          std::uint32_t first_glyph, std::uint32_t glyph_count) {
    const auto source = [&](std::uint32_t size, std::int32_t spacing) {
        return CompactLines(*this, compact_line_, compact_marks_, layout, size, spacing);
    };
    if (layout.identity == 0) return render_from(frame, x, y, source, style, first_glyph, glyph_count);
    const bool recording = layout_capture_.has_value() && layout_block_id_.has_value();
    CompactDrawing& last = compact_drawing_;
    if (last.valid && last.layout == layout.identity && last.appearance == appearance_ && last.x == x && last.y == y &&
        last.style == style && last.first_glyph == first_glyph && last.glyph_count == glyph_count &&
        last.frame_width == frame.width && last.frame_height == frame.height && last.recording == recording) {
        for (const DrawOp& op : last.ops) {
            switch (op.kind) {
                case DrawOp::Kind::Glyph:
                    font::blend_glyph(frame, op.x, op.y, *op.glyph, op.colour, style.reveal_fade);
                    break;
                case DrawOp::Kind::EdgedGlyph:
                    font::draw_glyph_with_edge(0, frame, op.x, op.y, *op.glyph, op.colour, op.edge, style.reveal_fade);
                    break;
                case DrawOp::Kind::Changed:
                    frame.dirty.add(op.x, op.y, static_cast<std::int32_t>(op.colour), static_cast<std::int32_t>(op.edge));
                    break;
            }
        }
        if (last.recorded) {
            record_layout_block(*layout_block_id_, layout_block_role_,
                                style.vertical ? WritingMode::VerticalRl : WritingMode::Ltr, last.block_text,
                                last.clusters);
        }
        lines_opened_ = 0;
        glyphs_walked_ = 0;
        return last.result;
    }
    // Noted into the storage of the last drawing: a warm frame takes no memory.
    last.valid = false;
    last.ops.clear();
    draw_ops_ = &last.ops;
    const std::int32_t result = render_from(frame, x, y, source, style, first_glyph, glyph_count);
    draw_ops_ = nullptr;
    last.layout = layout.identity;
    last.appearance = appearance_;
    last.x = x;
    last.y = y;
    last.style = style;
    last.first_glyph = first_glyph;
    last.glyph_count = glyph_count;
    last.frame_width = frame.width;
    last.frame_height = frame.height;
    last.recording = recording;
    last.recorded = recording && !layout_clusters_.empty();
    if (last.recorded) {
        std::swap(last.block_text, layout_text_);
        std::swap(last.clusters, layout_clusters_);
    }
    last.result = result;
    last.valid = true;
    return result;
}

// What one drawing of a text shares between the walks of its lines.
struct TextRenderer::Drawing {
    Framebuffer& frame;
    const TextStyle& style;
    std::int32_t x;
    std::int32_t y;
    std::uint64_t first_glyph;
    std::uint64_t window_end;  // the reveal window's end, over all lines
    std::uint32_t size;
    std::int32_t spacing;
    std::int32_t wrap_width;
    std::int64_t line_height;
    // Below this the marks of a line (drawn up to the ruby size above it) reach no pixel either.
    std::int64_t hidden_below;
    bool recording;
    // The renderer's buffers, so that recording a warm frame takes no memory.
    std::string& block_text;
    std::vector<GlyphCluster>& clusters;
    char32_t last_recorded = 0;
    std::uint64_t index = 0;      // global glyph index over all lines
    std::size_t passed_over = 0;  // marks over the window passed over past the frame's right edge
    std::int64_t visual = 0;      // the visual line the pen is on
    bool stopped = false;
    bool line_break_after = false;

    std::pair<std::int64_t, std::int64_t> line_origin(std::int64_t v) const {
        return style.vertical ? std::pair<std::int64_t, std::int64_t>{std::int64_t{x} - v * line_height, y}
                              : std::pair<std::int64_t, std::int64_t>{x, std::int64_t{y} + v * line_height};
    }
    bool record_full() const {
        return block_text.size() > LayoutCapture::kMaxTextBytes + 4 && clusters.size() >= LayoutCapture::kMaxClusters;
    }
    void record_line_break() {
        if (!recording || block_text.empty() || block_text.back() == '\n') return;
        block_text.push_back('\n');
        last_recorded = U'\n';
    }
    // A space the glyphs leave, once, between recorded words; none at a line's start.
    void record_space() {
        if (block_text.empty() || block_text.back() == ' ' || block_text.back() == '\n') return;
        block_text.push_back(' ');
        last_recorded = U' ';
    }
    // A word that wraps onto the next visual line right after another is still two words.
    void record_wrapped_word(char32_t c) {
        if (!is_word(last_recorded) || block_text.empty() || !is_word(c) || (c >= 0x09 && c <= 0x0D)) return;
        block_text.push_back(' ');
        last_recorded = U' ';
    }
    void record_glyph(char32_t c, std::int32_t gx, std::int32_t gy, std::int32_t advance) {
        if (!markup::recorded_glyph(c)) return;
        const auto start = static_cast<std::uint32_t>(block_text.size());
        utf8::append(block_text, c);
        GlyphCluster cluster{start, static_cast<std::uint32_t>(block_text.size()), static_cast<float>(gx),
                             static_cast<float>(gy), 0, 0};
        if (style.vertical) {
            cluster.w = static_cast<float>(std::max<std::int64_t>(size, 1));
            cluster.h = static_cast<float>(std::max<std::int64_t>(std::int64_t{size} + spacing, 1));
        } else {
            cluster.w = static_cast<float>(std::max(advance, 1));
            cluster.h = static_cast<float>(std::max<std::int64_t>(size, 1));
        }
        clusters.push_back(cluster);
        last_recorded = c;
    }
};

// The walk along one source line: it places the line's glyphs, draws those inside the reveal
// window, and gathers the marks over them. Where it stops is decided in stop_before (and, for a
// line that wraps below the box, in wrap).
//
// Once drawing stops within a line, its glyphs are still placed, not drawn, as far as the marks
// over glyphs above the stop reach (the reach): such a mark is drawn over its first glyph, its
// pitch spanning all its glyphs. A compact layout's marks that reach more than kNearMarks glyphs
// past the stop are listed: past that the glyphs are not kept one by one (a mark may span the
// whole text), only the advance sums at the ends of the listed marks that end there. Those sums
// are kept for later frames, which pass over the glyphs past the stop unwalked.
template <typename Lines>
class TextRenderer::LineWalk {
public:
    LineWalk(TextRenderer& renderer, Drawing& drawing, Lines& lines, std::size_t line_no)
        : r_(renderer), d_(drawing), lines_(lines), line_no_(line_no), line_start_(drawing.index),
          may_leave_right_(!drawing.style.vertical && drawing.wrap_width == 0 && lines.advances_not_negative()) {
        std::tie(pen_x_, pen_y_) = d_.line_origin(d_.visual);
        line_x_ = pen_x_;
        r_.draw_queue_.clear();
        r_.placed_.clear();
        r_.tail_ends_.clear();
    }

    // A long text read from a compact layout stops where nothing more can show: once a visual
    // line starts below the frame and the host's record of the block is full. Glyphs past the
    // reveal window are not recorded either, nor control characters: past the last glyph the
    // record takes (`at` over all lines), lines of them need not be walked.
    bool below_box(std::uint64_t at) const {
        if constexpr (!Lines::kStopsBelowFrame) {
            (void)at;
            return false;
        } else {
            return !d_.style.vertical && pen_y_ >= d_.hidden_below &&
                   (!d_.recording || d_.record_full() || at >= d_.window_end || at >= lines_.recorded_end());
        }
    }
    bool below_box() const { return below_box(line_start_); }

    void walk() {
        std::size_t i = 0;
        for (; lines_.has(i); ++i) {
            if (const std::optional<std::size_t> end = stop_before(i)) {
                i = *end;
                break;
            }
            // A copy: reading on through a word may move the line's glyphs.
            const LineGlyph glyph = lines_.glyph(i);
            const std::int32_t advance = lines_.advance(i);
            const std::uint64_t at = line_start_ + i;
            const bool inside = !halted() && at >= d_.first_glyph && at < d_.window_end;
            if (!d_.style.vertical && wraps(i, pen_x_ - line_x_, at_start_)) {
                if (wrap(i)) break;
                if (glyph.code_point == U' ') {
                    // A space where the line wraps takes no room.
                    place(i, clamp32(pen_x_), clamp32(pen_y_), 0);
                    if (d_.recording && inside) d_.record_space();
                    continue;
                }
                if (d_.recording && inside) d_.record_wrapped_word(glyph.code_point);
            }
            const std::int32_t gx = clamp32(pen_x_), gy = clamp32(pen_y_);
            place(i, gx, gy, advance);
            if (inside) {
                auto picture = glyph.special != 0 ? r_.special_glyph(glyph.special, d_.size)
                                                  : r_.rasterize_glyph(glyph.code_point, d_.size);
                r_.draw_queue_.push_back({std::move(picture), gx, gy, glyph.colour.word()});
                if (d_.recording) d_.record_glyph(glyph.code_point, gx, gy, advance);
            }
            if (d_.style.vertical)
                pen_y_ += std::int64_t{d_.size} + d_.spacing;
            else
                pen_x_ += advance;
            at_start_ = false;
        }
        line_glyphs_ = i;
        d_.index = line_start_ + line_glyphs_;
    }

    // Shadows of the whole line first, so that no shadow covers a glyph of its line. The line's
    // cells, shadows included, are marked changed as one rectangle.
    void draw_glyphs() {
        Framebuffer& frame = d_.frame;
        const TextStyle& style = d_.style;
        CellBounds changed;
        if (style.shadow) {
            const std::uint32_t shadow = style.shadow_colour.word();
            for (const QueuedGlyph& q : r_.draw_queue_) {
                const std::int32_t sx = clamp32(std::int64_t{q.x} + 1), sy = clamp32(std::int64_t{q.y} + 1);
                font::blend_glyph(frame, sx, sy, *q.glyph, shadow, style.reveal_fade);
                r_.note_op(DrawOp::Kind::Glyph, q.glyph, sx, sy, shadow);
                changed.add(sx, sy, *q.glyph);
            }
        }
        for (const QueuedGlyph& q : r_.draw_queue_) {
            font::blend_glyph(frame, q.x, q.y, *q.glyph, q.colour, style.reveal_fade);
            r_.note_op(DrawOp::Kind::Glyph, q.glyph, q.x, q.y, q.colour);
            changed.add(q.x, q.y, *q.glyph);
        }
        if (const auto rect = changed.mark(frame)) {
            r_.note_op(DrawOp::Kind::Changed, nullptr, (*rect)[0], (*rect)[1], static_cast<std::uint32_t>((*rect)[2]),
                       static_cast<std::uint32_t>((*rect)[3]));
        }
    }

    // The marks in the order they were made: those read with the line's glyphs, then those of
    // the rest of the line.
    void take_marks() {
        if (d_.style.no_annotations) return;
        // The glyphs placed, kept or not; when those past keep_until were passed over unwalked,
        // the marks that end there come from the kept sums below.
        const std::size_t placed_count = passed_unwalked_ ? r_.placed_.size() : line_glyphs_;
        std::size_t long_at = tail_first_;  // the listed long mark the next such mark read is
        for (const auto& annotation : lines_.annotations()) {
            const std::size_t end_in_line = std::size_t{annotation.first_glyph} + annotation.glyph_count;
            const std::optional<std::int64_t> walked_sum = walked_long_mark(annotation, end_in_line, long_at);
            const std::uint64_t a_first = line_start_ + annotation.first_glyph;
            const std::uint64_t a_end = a_first + annotation.glyph_count;
            if (a_end <= d_.first_glyph || a_first >= d_.window_end) continue;
            if (annotation.glyph_count == 0 || end_in_line > placed_count) {
                if (off_right_ && annotation.glyph_count != 0 && lines_.fits(annotation)) {
                    if (marks_full()) break;
                    pass_over();
                }
                continue;
            }
            if (marks_full()) break;
            if (end_in_line > r_.placed_.size()) {
                // Past the kept glyphs: a mark from the stop on lies below the frame or past its
                // right edge and shows nothing, but takes its place among the marks drawn.
                if (!walked_sum) {
                    pass_over();
                    continue;
                }
                add_mark(annotation.text, Lines::kWellFormedMarks, annotation, *walked_sum);
                continue;
            }
            std::int64_t sum = 0;
            for (std::uint32_t g = 0; g < annotation.glyph_count; ++g)
                sum += r_.placed_[annotation.first_glyph + g].advance;
            add_mark(annotation.text, Lines::kWellFormedMarks, annotation, sum);
        }
        if constexpr (Lines::kListsLongMarks) {
            // Passed over unwalked: the marks over the stop that end past the kept glyphs, in the
            // order they end, from their kept sums. (Those from the stop on show nothing, and the
            // line's marks are too few for their places to matter.)
            const auto& marks = lines_.layout().long_marks;
            for (std::size_t k = tail_first_;
                 passed_unwalked_ && k < marks.size() && marks[k][1] <= line_start_ + line_glyphs_; ++k) {
                if (marks[k][0] >= line_start_ + stop_glyph_) continue;
                if (marks[k][1] <= d_.first_glyph || marks[k][0] >= d_.window_end) continue;
                if (marks_full()) break;
                const LongMarkSpan& span = spans_->spans[k];
                const std::string_view text = std::string_view(lines_.layout().stream).substr(span.text_at, span.text_size);
                add_mark(text, true, span.mark, span.advance_sum);
            }
        }
    }

    // Past the window's end no mark is drawn: a line that left the frame's right edge, which may
    // be as long as the text, is read no further.
    void pass_rest() {
        if (!off_right_) return;
        const std::uint64_t enough = d_.window_end > d_.index ? d_.window_end - d_.index : 0;
        std::uint64_t rest = 0;
        if constexpr (Lines::kListsLongMarks) {
            // No mark is counted: the text's marks are too few to fill the marks drawn.
            if (passed_unwalked_) rest = lines_.pass_rest_of_long_line(line_glyphs_, enough);
        }
        if (!passed_unwalked_) {
            rest = lines_.rest_of_line(line_glyphs_, enough, d_.index >= d_.first_glyph,
                                       [&](std::uint64_t first, std::uint64_t count) {
                                           if (!d_.style.no_annotations && in_window(first, count)) pass_over();
                                       });
        }
        d_.index += rest;
        if (d_.index >= d_.window_end) {
            d_.stopped = true;
            d_.line_break_after = lines_.lines_after(line_no_);
        }
    }

private:
    bool halted() const { return d_.stopped || off_right_; }
    bool wraps(std::size_t i, std::int64_t pen, bool at_start) const {
        return LineBreaker<Lines>(lines_, d_.wrap_width).wraps(i, pen, at_start);
    }

    // The rules that end the walk before glyph i, in the order they are asked; the glyphs of the
    // line placed when it ends there.
    std::optional<std::size_t> stop_before(std::size_t i) {
        // Drawing stopped: placed as far as the marks over the glyphs above the stop reach.
        if (halted() && i >= reach_) return i;
        // Drawing ends at the window's end: a line as long as the text costs what its window
        // costs, and the lines after it would each only start the record's next line.
        if (!halted() && line_start_ + i >= d_.window_end) {
            d_.stopped = true;
            d_.line_break_after = lines_.lines_after(line_no_);
            if (stop_placing(i)) return i;
        }
        // A line that does not wrap is passed over from where its glyphs, and any mark over
        // them, lie past the frame's right edge (when nothing more goes to the host's record):
        // it may be as long as the text. The drawing then goes on with the next line.
        if (!halted() && past_right()) {
            off_right_ = true;
            if (stop_placing(i)) return i;
        }
        // The last glyph kept one by one: the rest up to the reach is passed over or walked.
        if (halted() && i == keep_until_) {
            if (pass_unwalked()) return line_glyphs_;
            return walk_to_reach(i);
        }
        return std::nullopt;
    }

    // Glyph i wraps onto a new visual line: whether the walk ends there, the line starting below
    // the box (its glyphs placed on as far as the marks over those above reach, unless none is drawn).
    bool wrap(std::size_t i) {
        ++d_.visual;
        std::tie(pen_x_, pen_y_) = d_.line_origin(d_.visual);
        line_x_ = pen_x_;
        at_start_ = true;
        if (d_.stopped || !below_box(line_start_ + i)) return false;
        d_.stopped = true;
        // Drawn whole, the lines after this one would each start the record's next line, though
        // none of their glyphs is recorded.
        if constexpr (Lines::kStopsBelowFrame) d_.line_break_after = lines_.lines_after(line_no_);
        if (d_.style.no_annotations) return true;
        if constexpr (Lines::kStopsBelowFrame) return stop_placing(i);
        return false;
    }

    // Drawing stops within the line at its glyph i: whether no glyph past i is placed.
    bool stop_placing(std::size_t i) {
        reach_ = d_.style.no_annotations ? i : lines_.marks_reach(i, line_start_ + i);
        if constexpr (Lines::kListsLongMarks) {
            stop_glyph_ = i;
            keep_until_ = i + markup::CompactLayout::kNearMarks;
            const auto& marks = lines_.layout().long_marks;
            const std::uint64_t kept_end = line_start_ + keep_until_;
            tail_first_ = tail_mark_ = static_cast<std::size_t>(
                std::upper_bound(marks.begin(), marks.end(), kept_end,
                                 [](std::uint64_t at, const std::array<std::uint64_t, 2>& m) { return at < m[1]; }) -
                marks.begin());
            if (reach_ > keep_until_ && lines_.open_long_line() != nullptr)
                spans_ = r_.long_mark_spans(lines_.layout(), d_.size, d_.spacing, d_.wrap_width);
        }
        return i >= reach_;
    }

    bool past_right() {
        if (!may_leave_right_ || pen_x_ < d_.frame.width || (d_.recording && !d_.record_full())) return false;
        if (!right_edge_) {
            // A ruby is centred over its glyphs, and may be far wider than they are. An
            // emphasis's first mark lies at most half a mark left of its first glyph.
            const std::int64_t r = std::max<std::int64_t>(std::int64_t{d_.size} * 40 / 100, 6);
            const auto widest = static_cast<std::int64_t>(std::min<std::size_t>(lines_.widest_mark(), INT32_MAX));
            right_edge_ = std::int64_t{d_.frame.width} + (widest + 1) * (r + 1) / 2 + r + 2;
        }
        return pen_x_ >= *right_edge_;
    }

    // Places glyph i of the line: kept one by one before keep_until, summed past it.
    void place(std::size_t i, std::int32_t gx, std::int32_t gy, std::int32_t advance) {
        if (i < keep_until_) {
            r_.placed_.push_back({gx, gy, advance});
            return;
        }
        if constexpr (Lines::kListsLongMarks) {
            tail_sum_ += advance;
            const auto& marks = lines_.layout().long_marks;
            const std::uint64_t end = line_start_ + i + 1;
            for (; tail_mark_ < marks.size() && marks[tail_mark_][1] <= end; ++tail_mark_) {
                if (marks[tail_mark_][1] == end) r_.tail_ends_.push_back({tail_mark_, tail_sum_});
            }
            lines_.release_before(i);
        }
    }

    // Whether the glyphs from keep_until to the reach can be passed over unwalked:
    // every mark over the stop that ends there has its sum kept, and the marks past the stop
    // cannot take the place of one drawn. That holds when drawing stopped at the window's end:
    // no mark from there on is over the window, and a mark over the stop that ends past the kept
    // glyphs is long, so listed. Otherwise the marks must be too few to fill the marks drawn, so
    // that those past the stop, which show nothing, change nothing (those of the line, when
    // drawing ends with it; those of the whole text, past the right edge).
    bool pass_unwalked() {
        if constexpr (Lines::kListsLongMarks) {
            const markup::CompactLayout::LongLine* long_line = lines_.open_long_line();
            if (spans_ == nullptr || long_line == nullptr) return false;
            const bool past_edge = off_right_;
            const bool at_window_end = !past_edge && line_start_ + stop_glyph_ >= d_.window_end;
            const std::size_t end = std::min(reach_, long_line->glyphs);
            const auto& marks = lines_.layout().long_marks;
            std::size_t over_stop = 0;     // the listed marks over the stop that end by the reach
            std::size_t walked_marks = 0;  // the line's marks a walk would read to the last of them
            for (std::size_t k = tail_first_; k < marks.size() && marks[k][1] <= line_start_ + end; ++k) {
                if (marks[k][0] >= line_start_ + stop_glyph_) continue;
                if (!spans_->spans[k].known) return false;
                ++over_stop;
                walked_marks = std::max(walked_marks, spans_->spans[k].marks_before + 1);
            }
            // Stopped below the frame, only the marks up to the last one drawn take places
            // before it: those read past the kept glyphs, or those the walk would read.
            const std::size_t taking = past_edge ? lines_.layout().mark_count
                                       : spans_->found
                                           ? std::max(lines_.annotations().size() + over_stop, walked_marks)
                                           : long_line->marks;
            if (!at_window_end && r_.annotations_.size() + d_.passed_over + taking >= kMaxAnnotations) return false;
            line_glyphs_ = end;
            passed_unwalked_ = true;
            return true;
        } else {
            return false;
        }
    }

    // Walked to the reach: past the kept glyphs only their advances and where the line wraps
    // count (nothing more is drawn or recorded), and this costs each glyph as little as it can.
    // Returns where the walk ended.
    std::size_t walk_to_reach(std::size_t i) {
        std::int64_t pen = pen_x_ - line_x_;
        const std::size_t walk_from = i;
        // (Asked first, as in walk, whether glyph i is there: that reads the marks before it.)
        for (; lines_.has(i) && i < reach_; ++i) {
            const std::int32_t advance = lines_.advance(i);
            if (!d_.style.vertical && wraps(i, pen, at_start_)) {
                pen = 0;
                at_start_ = true;
                if (lines_.code_point(i) == U' ') {
                    place(i, 0, 0, 0);
                    continue;
                }
            }
            place(i, 0, 0, advance);
            pen += advance;
            at_start_ = false;
        }
        r_.glyphs_walked_ += i - walk_from;
        return i;
    }

    // A listed mark over the stop that the walk placed to its end: its sum is what the kept
    // glyphs give and what the walk added past them, kept for later frames.
    template <typename Annotation>
    std::optional<std::int64_t> walked_long_mark(const Annotation& annotation, std::size_t end_in_line,
                                                 std::size_t& long_at) {
        if constexpr (Lines::kListsLongMarks) {
            if (keep_until_ == SIZE_MAX || annotation.glyph_count <= markup::CompactLayout::kNearMarks ||
                end_in_line <= keep_until_)
                return std::nullopt;
            const std::size_t k = long_at++;
            const auto tail = std::lower_bound(
                r_.tail_ends_.begin(), r_.tail_ends_.end(), k,
                [](const std::pair<std::size_t, std::int64_t>& e, std::size_t key) { return e.first < key; });
            if (passed_unwalked_ || annotation.first_glyph >= stop_glyph_ || end_in_line > line_glyphs_ ||
                tail == r_.tail_ends_.end() || tail->first != k)
                return std::nullopt;
            std::int64_t sum = tail->second;
            for (std::size_t g = annotation.first_glyph; g < r_.placed_.size(); ++g) sum += r_.placed_[g].advance;
            if (spans_ != nullptr && !spans_->spans[k].known) {
                const auto at = static_cast<std::size_t>(annotation.text.data() - lines_.layout().stream.data());
                // Its place among the line's marks is not known here: none is assumed free.
                spans_->spans[k] = {annotation, at, annotation.text.size(), sum, kMaxAnnotations, true};
                spans_->spans[k].mark.text = {};
            }
            return sum;
        } else {
            (void)annotation;
            (void)end_in_line;
            (void)long_at;
            return std::nullopt;
        }
    }

    template <typename Annotation>
    void add_mark(std::string_view text, bool well_formed, const Annotation& mark, std::int64_t advance_sum) {
        const PlacedGlyph& base = r_.placed_[mark.first_glyph];
        r_.annotations_.push_back({text, well_formed, mark.glyph_count, base.x, base.y, advance_sum, d_.size,
                                   d_.style.vertical, mark.kind, mark.colour});
    }
    bool marks_full() const { return r_.annotations_.size() + d_.passed_over >= kMaxAnnotations; }
    // A mark over the window that lies wholly past the frame's right edge shows nothing, but
    // takes its place among the marks drawn, as many as kMaxAnnotations.
    void pass_over() {
        if (!marks_full()) ++d_.passed_over;
    }
    bool in_window(std::uint64_t first, std::uint64_t count) const {
        return count != 0 && line_start_ + first + count > d_.first_glyph && line_start_ + first < d_.window_end;
    }

    TextRenderer& r_;
    Drawing& d_;
    Lines& lines_;
    const std::size_t line_no_;
    const std::uint64_t line_start_;  // the line's first glyph over all lines
    const bool may_leave_right_;
    std::int64_t pen_x_ = 0;
    std::int64_t pen_y_ = 0;
    std::int64_t line_x_ = 0;  // where the pen's visual line starts
    bool at_start_ = true;
    std::size_t line_glyphs_ = 0;       // the glyphs of the line placed
    std::size_t reach_ = SIZE_MAX;      // placing goes on undrawn up to here once drawing stops
    std::size_t stop_glyph_ = SIZE_MAX;  // the line's glyph where placing went on undrawn
    std::size_t keep_until_ = SIZE_MAX;  // glyphs from here on are not kept in placed_
    std::int64_t tail_sum_ = 0;          // the advances placed from keep_until on
    std::size_t tail_first_ = 0;         // the first listed long mark ending past keep_until
    std::size_t tail_mark_ = 0;          // and the first whose end the walk has not reached
    LongMarkSpans* spans_ = nullptr;
    bool passed_unwalked_ = false;       // the glyphs past keep_until were not walked
    bool off_right_ = false;             // the line left the frame's right edge
    std::optional<std::int64_t> right_edge_;  // the frame's width and the widest mark's reach to the left
};

// An enlarged text scale shrinks back, step by step, until the text fits its box. Returns the
// glyph size and line height at the scale that fits.
template <typename Source>
std::pair<std::uint32_t, std::int64_t> TextRenderer::fitted_size(const Source& source, const TextStyle& style,
                                                                 std::int32_t wrap_width) {
    const std::int64_t base_size = style.size == 0 ? std::int64_t{default_size_} : style.size;
    const std::int64_t base_line = style.line_height < 1 ? base_size + 4 : style.line_height;
    const auto scaled = [&](float k) {
        std::int64_t s, h;
        if (std::fabs(k - 1.0f) > 0.0001f) {
            s = std::clamp<std::int64_t>(std::llround(static_cast<double>(base_size) * k), 6, 72);
            h = std::max<std::int64_t>(std::llround(static_cast<double>(base_line) * k), s + 2);
        } else {
            s = std::clamp<std::int64_t>(base_size, 6, 72);
            h = base_line;
        }
        return std::pair<std::uint32_t, std::int64_t>{static_cast<std::uint32_t>(s), h};
    };
    float k = text_scale_;
    if (k > 1.001f && !style.vertical && style.fit_height > 0 && !source(0, style.spacing).empty()) {
        for (int reductions = 0; k > 1.001f && reductions < 8; ++reductions) {
            const auto [s, h] = scaled(k);
            // The most lines that fit (h >= 1); none fit when even one line is too tall.
            const std::int64_t room = std::int64_t{style.fit_height} + 4 - s;
            if (room >= 0) {
                const auto limit = static_cast<std::size_t>(std::min<std::int64_t>(room / h + 1, INT32_MAX));
                auto counted = source(s, style.spacing);
                const auto count = static_cast<std::int64_t>(count_visual_lines(counted, wrap_width, limit));
                if (std::int64_t{style.fit_height} + 4 >= s + (count - 1) * h) break;
            }
            k = std::max(k * 0.92f, 1.0f);
        }
    }
    return scaled(k);
}

template <typename Source>
std::int32_t TextRenderer::render_from(Framebuffer& frame, std::int32_t x, std::int32_t y, const Source& source,
                                       const TextStyle& style, std::uint32_t first_glyph, std::uint32_t glyph_count) {
    annotations_.clear();
    const std::uint64_t window_end =
        std::min<std::uint64_t>(std::uint64_t{first_glyph} + glyph_count, std::numeric_limits<std::uint32_t>::max());
    const std::int32_t wrap_width = style.vertical || style.wrap_width < 1 ? 0 : style.wrap_width;
    const std::int32_t spacing = style.spacing;
    const auto [size, line_height] = fitted_size(source, style, wrap_width);
    std::uint64_t spans_walked = 0;
    if constexpr (decltype(source(size, spacing))::kListsLongMarks) {
        if (!style.no_annotations) {
            auto walk = source(size, spacing);
            spans_walked = find_long_mark_spans(walk, size, spacing, wrap_width);
        }
    }
    auto lines = source(size, spacing);

    Drawing drawing{.frame = frame,
                    .style = style,
                    .x = x,
                    .y = y,
                    .first_glyph = first_glyph,
                    .window_end = window_end,
                    .size = size,
                    .spacing = spacing,
                    .wrap_width = wrap_width,
                    .line_height = line_height,
                    .hidden_below = std::int64_t{frame.height} + std::max<std::int64_t>(size * 40 / 100, 6) + 2,
                    .recording = layout_capture_.has_value() && layout_block_id_.has_value(),
                    .block_text = layout_text_,
                    .clusters = layout_clusters_};
    drawing.block_text.clear();
    drawing.clusters.clear();
    const std::uint64_t total = lines.total_glyphs();
    lines_opened_ = 0;
    glyphs_walked_ = spans_walked;
    for (std::size_t line_no = 0; !drawing.stopped && lines.next_line(); ++line_no) {
        ++lines_opened_;
        if (line_no > 0) {
            ++drawing.visual;
            drawing.record_line_break();
        }
        // Past the reveal window nothing more is drawn or recorded, and no mark of a later line
        // reaches back into it: the record's line break for what follows is already made.
        if (drawing.index >= window_end) break;
        // Nor once no glyph is left: the lines after are empty (a text may be nothing but line
        // breaks, millions of them), hold no mark, and add no more to the record.
        if (drawing.index >= total) break;
        LineWalk<decltype(lines)> line(*this, drawing, lines, line_no);
        if (line.below_box()) break;
        line.walk();
        line.draw_glyphs();
        line.take_marks();
        line.pass_rest();
    }

    if (drawing.line_break_after) drawing.record_line_break();
    if (drawing.recording && !drawing.clusters.empty())
        record_layout_block(*layout_block_id_, layout_block_role_,
                            style.vertical ? WritingMode::VerticalRl : WritingMode::Ltr, drawing.block_text,
                            drawing.clusters);
    draw_marks(frame, style);
    return clamp32(static_cast<std::int64_t>(total) -
                   static_cast<std::int64_t>(std::min<std::uint64_t>(window_end, std::numeric_limits<std::int32_t>::max())));
}

void TextRenderer::draw_marks(Framebuffer& frame, const TextStyle& style) {
    const std::uint32_t edge_word = style.shadow ? (1u | (style.shadow_colour.word() << 8)) : 0u;
    for (const PendingAnnotation& a : annotations_) {
        const std::int64_t r = std::max<std::int64_t>(a.size * 40 / 100, 6);
        const bool ruby = a.kind == LineAnnotation::Kind::Ruby;
        const auto pass = [&](std::size_t& pos, std::size_t count) {
            return a.well_formed ? pass_well_formed(a.text, pos, count) : pass_characters(a.text, pos, count);
        };
        std::size_t end = 0;
        const std::size_t characters = ruby ? pass(end, SIZE_MAX) : 0;
        const std::int64_t pitch =
            ruby ? r + 1 : std::max<std::int64_t>(a.advance_sum / a.glyph_count, 1);
        const std::int64_t offset =
            ruby ? (a.advance_sum - static_cast<std::int64_t>(characters) * (r + 1)) / 2 : (pitch - r) / 2;
        // Only the characters whose glyph (no cell is larger than kMaxCellSize, and its edge
        // lies a pixel beyond it) reaches into the frame are drawn: those before it are passed
        // over unread, and drawing stops past it. A mark may be as long as the text.
        const std::int64_t start = a.vertical ? std::int64_t{a.y} : std::int64_t{a.x};
        const std::int64_t extent = a.vertical ? frame.height : frame.width;
        const std::int64_t before = -(start + offset) - (std::int64_t{font::kMaxCellSize} + 1);
        std::size_t pos = 0;
        const auto first = static_cast<std::int64_t>(
            before < 0 ? 0 : pass(pos, static_cast<std::size_t>(before / pitch + 1)));
        for (std::int64_t i = first; pos < a.text.size(); ++i) {
            const char32_t c = utf8::next(a.text, pos);
            const std::int64_t along = offset + i * pitch;
            if (start + along >= extent) break;
            const std::int64_t gx = a.vertical ? std::int64_t{a.x} + a.size + 1 : std::int64_t{a.x} + along;
            const std::int64_t gy = a.vertical ? std::int64_t{a.y} + along : std::int64_t{a.y} - r;
            const auto picture = rasterize_glyph(c, static_cast<std::uint32_t>(r));
            font::draw_glyph_with_edge(0, frame, clamp32(gx), clamp32(gy), *picture, a.colour.word(),
                                       edge_word, style.reveal_fade);
            note_op(DrawOp::Kind::EdgedGlyph, picture, clamp32(gx), clamp32(gy), a.colour.word(), edge_word);
        }
    }
}

}  // namespace corvale
