#include "corvale/text/markup.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <utility>

#include "corvale/core/encoding.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/text/markup_parser.hpp"

namespace corvale::markup {
namespace {

using Kind = MarkupRun::Kind;
using detail::append_character;
using detail::is_ascii_digit;
using detail::is_fullwidth_digit;

struct KanjiColour {
    char32_t code_point;
    Rgb colour;
};

constexpr std::array<KanjiColour, 36> kKanjiColours{{
    {U'黒', {0, 0, 0}},       {U'青', {0, 0, 255}},     {U'赤', {255, 0, 0}},
    {U'紫', {255, 0, 255}},   {U'緑', {0, 255, 0}},     {U'水', {0, 255, 255}},
    {U'黄', {255, 255, 0}},   {U'白', {255, 255, 255}}, {U'橙', {255, 128, 0}},
    {U'桜', {252, 210, 196}}, {U'桃', {246, 138, 147}}, {U'柿', {218, 96, 71}},
    {U'灰', {144, 125, 111}}, {U'鶯', {118, 104, 85}},  {U'苔', {154, 142, 76}},
    {U'苗', {156, 189, 103}}, {U'竹', {125, 162, 116}}, {U'碧', {75, 123, 114}},
    {U'鉄', {59, 72, 68}},    {U'藍', {53, 85, 90}},    {U'空', {95, 158, 185}},
    {U'紺', {37, 48, 72}},    {U'藤', {153, 131, 172}}, {U'梅', {159, 83, 104}},
    {U'紅', {188, 58, 83}},   {U'苺', {197, 0, 79}},    {U'杏', {226, 151, 103}},
    {U'飴', {158, 113, 61}},  {U'枯', {234, 195, 150}}, {U'栗', {68, 21, 11}},
    {U'金', {168, 129, 0}},   {U'葉', {188, 207, 164}}, {U'鉛', {249, 251, 249}},
    {U'肌', {242, 198, 172}}, {U'朱', {255, 138, 100}}, {U'狐', {167, 104, 57}},
}};

// Full-width forms of the half-width katakana block U+FF61..U+FF9D, in order.
constexpr std::array<char16_t, 61> kHalfwidthKatakana{
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,
};

class CollectRuns final : public RunVisitor {
public:
    void run(const MarkupRun& run) override { runs.push_back(run); }
    std::vector<MarkupRun> runs;
};

// Glyphs in a byte stream, about a byte per byte of the text they come from: a glyph is its
// character's UTF-8, and what is not implied by the character goes in bytes that UTF-8 never
// uses. An ellipsis is implied by U+2026 and a bar's kind by the bars beside it in its piece of
// text, so neither takes a byte of its own.
constexpr std::uint8_t kSymbolMark = 0xF8;    // + symbol index: a symbol glyph (U+25A0)
constexpr std::uint8_t kBarBreakMark = 0xF9;  // the next bar starts a new piece of text
constexpr std::uint8_t kColourMark = 0xFA;    // + r, g, b: the colour of the glyphs after it
constexpr std::uint8_t kLineMark = 0xFB;      // the next source line
constexpr std::uint8_t kAnnotationMark = 0xFC;  // + an annotation of the glyphs before it
constexpr std::uint8_t kStringMark = 0xFD;  // + index: the glyphs of a replacement string (a piece of text)
constexpr char32_t kBar = 0x2015;
constexpr std::string_view kBarBytes = "\u2015";

// The characters of well-formed UTF-8: the bytes that do not continue one, eight at a time.
std::size_t count_characters(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t count = 0;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // A one in each byte that continues a character (10xxxxxx), summed by the multiply.
        const std::uint64_t continuing = (word & ~(word << 1) & 0x8080808080808080u) >> 7;
        count += 8 - static_cast<std::size_t>((continuing * 0x0101010101010101u) >> 56);
    }
    for (; i < n; ++i) count += (p[i] & 0xC0) != 0x80;
    return count;
}

// Writes `value` at `out` seven bits a byte, low first; returns the bytes written (at most 10).
std::size_t put_number(char* out, std::uint64_t value) {
    std::size_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    out[n++] = static_cast<char>(value);
    return n;
}

std::uint64_t get_number(std::string_view in, std::size_t& pos) {
    std::uint64_t value = 0;
    for (int shift = 0; pos < in.size() && shift < 64; shift += 7) {
        const auto b = static_cast<std::uint8_t>(in[pos++]);
        value |= std::uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) break;
    }
    return value;
}

// Where the layout puts what it makes: lines of glyphs (TextLine), or the compact stream.
class LineSink {
public:
    explicit LineSink(LaidOutText& out) : out_(out) {}
    std::size_t line_size() const { return line_.glyphs.size(); }
    void text(std::string_view utf8, Rgb colour) { push_text_glyphs(line_, utf8, colour); }
    std::vector<std::string>& replacements() { return strings_; }
    void replacement(std::size_t index, Rgb colour) { text(strings_[index], colour); }
    void symbol(std::uint32_t index, Rgb colour) {
        line_.glyphs.push_back(LineGlyph{
            kSymbolCodePoint,
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(SpecialGlyph::FirstSymbol) + index), colour});
    }
    void new_line() {
        out_.lines.push_back(std::move(line_));
        line_ = TextLine{};
    }
    // The text of a ruby or emphasis group, gathered until it ends.
    void begin_gather() { gathered_.clear(); }
    void gather(std::string_view text) { gathered_ += text; }
    std::string_view gathered() const { return gathered_; }
    void drop_gathered() {}
    // Annotates with the gathered text from byte `skip` on (a ruby's count before it): a ruby's
    // each character as its well-formed UTF-8, an emphasis's as it came.
    void annotate_gathered(std::size_t skip, std::uint32_t first, std::uint32_t count, LineAnnotation::Kind kind,
                           Rgb colour) {
        std::string text;
        if (kind == LineAnnotation::Kind::Ruby) {
            for (std::size_t pos = skip; pos < gathered_.size();) utf8::append(text, utf8::next(gathered_, pos));
        } else {
            text = gathered_.substr(skip);
        }
        line_.annotations.push_back(LineAnnotation{std::move(text), first, count, kind, colour});
    }
    void finish() {
        if (!line_.glyphs.empty() || out_.lines.empty()) out_.lines.push_back(std::move(line_));
        for (const TextLine& l : out_.lines) out_.glyph_count += l.glyphs.size();
    }

private:
    LaidOutText& out_;
    TextLine line_;
    std::vector<std::string> strings_;
    std::string gathered_;
};

class CompactSink {
public:
    CompactSink(CompactLayout& out, Rgb colour) : out_(out), colour_(colour) {
        out_.default_colour = colour;
    }
    std::size_t line_size() const { return line_size_; }
    // A text run of the markup, well-formed UTF-8 as the parser writes every character: its
    // bytes are its glyphs' own, written as they are, and only its ends are looked at (whether a
    // bar starts it after a bar, which glyph is the last a host's record takes).
    void text(std::string_view utf8, const Rgb& colour) {
        if (utf8.empty()) return;
        // Bars join only within one piece of text.
        if (last_bar_ && utf8.starts_with(kBarBytes)) put(static_cast<char>(kBarBreakMark));
        set_colour(colour);
        put_bytes(utf8);
        const std::size_t glyphs = count_characters(utf8);
        // The glyphs from the last one the record takes to the end, counted from the back: it is
        // nearly always the last, but a run may end in control characters.
        std::size_t after = 0;
        for (std::size_t end = utf8.size(); end > 0; ++after) {
            std::size_t start = end - 1;
            while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
            char32_t c = utf8::kReplacement;
            utf8::decode(utf8.substr(0, end), start, c);
            if (recorded_glyph(c)) {
                out_.recorded_end = out_.glyph_count + line_size_ + (glyphs - after);
                break;
            }
            end = start;
        }
        line_size_ += glyphs;
        last_bar_ = utf8.ends_with(kBarBytes);
    }
    std::vector<std::string>& replacements() { return out_.strings; }
    // A replacement string is its own piece of text: the reader starts its bars anew, as it
    // does after it.
    void replacement(std::size_t index, const Rgb& colour) {
        while (string_glyphs_.size() <= index) {
            const std::string& text = out_.strings[string_glyphs_.size()];
            StringGlyphs counts;
            for (std::size_t pos = 0; pos < text.size();) {
                ++counts.glyphs;
                if (recorded_glyph(utf8::next(text, pos))) counts.recorded = counts.glyphs;
            }
            string_glyphs_.push_back(counts);
        }
        const StringGlyphs& counts = string_glyphs_[index];
        if (counts.glyphs == 0) return;
        set_colour(colour);
        put(static_cast<char>(kStringMark));
        put(static_cast<char>(index));
        if (counts.recorded != 0) out_.recorded_end = out_.glyph_count + line_size_ + counts.recorded;
        line_size_ += counts.glyphs;
        last_bar_ = false;
    }
    void symbol(std::uint32_t index, const Rgb& colour) {
        set_colour(colour);
        put(static_cast<char>(kSymbolMark));
        put(static_cast<char>(index));
        last_bar_ = false;
        ++line_size_;
        out_.recorded_end = out_.glyph_count + line_size_;  // a symbol's mark is recorded
    }
    void new_line() {
        note_long_line();
        put(static_cast<char>(kLineMark));
        out_.glyph_count += line_size_;
        line_size_ = 0;
        line_marks_ = 0;
        last_bar_ = false;
        ++out_.line_count;
    }
    // The text of a ruby or emphasis group is gathered where its annotation goes, at the end of
    // the stream: nothing else is written until the group ends. (A group may be as long as the
    // text; gathered anywhere else it would be copied again.)
    void begin_gather() {
        flush();
        gather_from_ = out_.stream.size();
    }
    void gather(std::string_view text) { out_.stream.append(text); }
    std::string_view gathered() const { return std::string_view(out_.stream).substr(gather_from_); }
    void drop_gathered() { out_.stream.resize(gather_from_); }
    // Annotates with the gathered text from byte `skip` on (a ruby's count before it). The text
    // comes from the markup's own text runs, so it is well-formed UTF-8 already.
    void annotate_gathered(std::size_t skip, std::uint32_t first, std::uint32_t count, LineAnnotation::Kind kind,
                           Rgb colour) {
        const std::string_view text = gathered().substr(skip);
        // Only the glyphs just before an annotation are ever annotated, so it is written as how
        // far back it reaches.
        if (count > CompactLayout::kNearMarks) {
            const std::uint64_t at = out_.glyph_count + first;
            out_.long_marks.push_back({at, at + count});
        }
        ++line_marks_;
        ++out_.mark_count;
        if (kind == LineAnnotation::Kind::Ruby) {
            std::size_t characters = 0;
            for (std::size_t pos = 0; pos < text.size(); ++characters) utf8::next(text, pos);
            out_.widest_mark = std::max(out_.widest_mark, characters);
        }
        // Made in place: a text of millions of short rubies makes one a ruby.
        char head[5 + 3 * 10];
        head[0] = static_cast<char>(kAnnotationMark);
        head[1] = static_cast<char>(kind);
        head[2] = static_cast<char>(colour.r);
        head[3] = static_cast<char>(colour.g);
        head[4] = static_cast<char>(colour.b);
        std::size_t size = 5;
        size += put_number(head + size, line_size_ - first);
        size += put_number(head + size, count);
        size += put_number(head + size, text.size());
        // In place of what was gathered before the text.
        out_.stream.replace(gather_from_, skip, head, size);
    }
    void finish() {
        note_long_line();
        flush();
        out_.glyph_count += line_size_;
        // A last line without glyphs is not a line, unless it is the only one. Nothing follows
        // its mark: colour and bar marks go only before a glyph, annotations only after one.
        if (line_size_ == 0 && out_.line_count > 1) {
            out_.stream.pop_back();
            --out_.line_count;
        }
        // Room is given back only when much of it went unused: the copy costs the stream again.
        if (out_.stream.capacity() - out_.stream.size() > out_.stream.size() / 4) out_.stream.shrink_to_fit();
    }

private:
    void note_long_line() {
        if (line_size_ <= CompactLayout::kLongLine) return;
        out_.long_lines.push_back(
            CompactLayout::LongLine{out_.line_count - 1, out_.stream.size() + pending_size_, line_size_, line_marks_, colour_});
    }
    void set_colour(const Rgb& colour) {
        if (colour.r != colour_.r || colour.g != colour_.g || colour.b != colour_.b) change_colour(colour);
    }
    void change_colour(const Rgb& colour) {
        colour_ = colour;
        put(static_cast<char>(kColourMark));
        put(static_cast<char>(colour.r));
        put(static_cast<char>(colour.g));
        put(static_cast<char>(colour.b));
    }

    // Glyphs and marks go through a small buffer: a text of millions of short runs writes a byte
    // or two a run, and a string's push_back is a call each. Whatever reads or changes the
    // stream in place (a group's gathering, the end) flushes it first.
    void put(char c) {
        if (pending_size_ == pending_.size()) flush();
        pending_[pending_size_++] = c;
    }
    void put_bytes(std::string_view bytes) {
        if (bytes.size() > pending_.size() - pending_size_) {
            flush();
            if (bytes.size() > pending_.size() / 2) {
                out_.stream.append(bytes);
                return;
            }
        }
        std::memcpy(pending_.data() + pending_size_, bytes.data(), bytes.size());
        pending_size_ += bytes.size();
    }
    // Kept out of line, so that put stays a compare and a store where it is called.
    [[gnu::noinline]] void flush() {
        out_.stream.append(pending_.data(), pending_size_);
        pending_size_ = 0;
    }

    CompactLayout& out_;
    Rgb colour_;
    std::size_t line_size_ = 0;
    std::size_t line_marks_ = 0;
    bool last_bar_ = false;
    struct StringGlyphs {
        std::size_t glyphs = 0;
        std::size_t recorded = 0;  // the glyphs up to the last that a host's record takes
    };
    std::vector<StringGlyphs> string_glyphs_;  // of each of out_.strings
    std::size_t gather_from_ = 0;
    std::array<char, 256> pending_;
    std::size_t pending_size_ = 0;
};

// The layout of runs into a sink, run by run. A ruby or emphasis group gathers the text of the
// runs up to its end and annotates the glyphs before it.
template <typename Sink>
class Layouter final : public RunVisitor {
public:
    Layouter(Sink& sink, Rgb default_colour, const ReplaceStrings& strings)
        : sink_(sink), default_colour_(default_colour), colour_(default_colour), strings_(strings) {}

    void run(const MarkupRun& run) override {
        // Text and line ends first, by plain branches: a text of millions of short lines is those
        // two in turn, which a jump through the kinds' table costs more to tell apart.
        if (!group_) {
            if (run.kind == Kind::Text) {
                sink_.text(run.text, colour_);
                return;
            }
            if (run.kind == Kind::NewLine) {
                sink_.new_line();
                colour_ = default_colour_;
                return;
            }
        }
        other_run(run);
    }

    void finish() {
        if (group_) end_group();
        sink_.finish();
    }

private:
    void other_run(const MarkupRun& run) {
        if (group_) {
            if (run.kind == Kind::Close || run.kind == Kind::NewLine) {
                end_group();
            } else if (run.kind == Kind::Text) {
                sink_.gather(run.text);
            }
            return;
        }
        switch (run.kind) {
            case Kind::Text: sink_.text(run.text, colour_); break;
            case Kind::NewLine:
                sink_.new_line();
                colour_ = default_colour_;
                break;
            case Kind::Colour: colour_ = run.colour; break;
            case Kind::DefaultColour: colour_ = default_colour_; break;
            case Kind::UserString:
                uses_strings = true;
                if (run.number < strings_.user_string_count() && run.number < kUserSlots)
                    replace(run.number, strings_.user_string(run.number));
                break;
            case Kind::SystemString:
                uses_strings = true;
                if (run.number < strings_.system_string_count() && run.number < kSystemSlots)
                    replace(kUserSlots + run.number, strings_.system_string(run.number));
                break;
            case Kind::FamilyName: uses_strings = true; replace(kNameSlots, strings_.family_name()); break;
            case Kind::GivenName: uses_strings = true; replace(kNameSlots + 1, strings_.given_name()); break;
            case Kind::ThirdName: uses_strings = true; replace(kNameSlots + 2, strings_.third_name()); break;
            case Kind::Symbol: sink_.symbol(run.number, colour_); break;
            case Kind::RubyOpen:
            case Kind::EmphasisOpen:
                group_ = run.kind;
                sink_.begin_gather();
                break;
            case Kind::Close:
            case Kind::SilentCode: break;
        }
    }

    // Each string the text names is decoded the first time it is named, into the sink's list.
    static constexpr std::size_t kUserSlots = ReplaceStrings::kUserStringCount;
    static constexpr std::size_t kSystemSlots = ReplaceStrings::kSystemStringCount;
    static constexpr std::size_t kNameSlots = kUserSlots + kSystemSlots;
    static constexpr std::size_t kSlots = kNameSlots + 3;
    static constexpr std::uint8_t kNotDecoded = 0xFF;
    static_assert(kSlots < kNotDecoded, "a string's index is one byte of the compact stream");

    void replace(std::size_t slot, const Bytes& bytes) {
        std::uint8_t& index = decoded_[slot];
        std::vector<std::string>& list = sink_.replacements();
        if (index == kNotDecoded) {
            index = static_cast<std::uint8_t>(list.size());
            // Kept as the glyphs' well-formed UTF-8, as a text run is laid out.
            const std::string decoded = encoding::decode_with(TextEncoding::ShiftJis, bytes);
            std::string text;
            text.reserve(decoded.size());
            for (std::size_t pos = 0; pos < decoded.size();) {
                const std::size_t at = pos;
                const char32_t c = utf8::next(decoded, pos);
                append_character(text, c, std::string_view(decoded).substr(at, pos - at));
            }
            list.push_back(std::move(text));
        }
        sink_.replacement(index, colour_);
    }

    void end_group() {
        const Kind kind = *group_;
        group_.reset();
        const std::size_t size = sink_.line_size();
        const std::string_view text = sink_.gathered();
        if (kind == Kind::RubyOpen) {
            std::size_t pos = 0;
            std::uint32_t n = 0;
            if (!text.empty()) {
                const char32_t d = utf8::next(text, pos);
                if (d >= U'1' && d <= U'9') n = d - U'0';
                if (d >= 0xFF11 && d <= 0xFF19) n = d - 0xFF10;
            }
            // The characters after the count.
            if (n > 0 && size >= n) {
                sink_.annotate_gathered(pos, static_cast<std::uint32_t>(size - n), n, LineAnnotation::Kind::Ruby, colour_);
            } else {
                sink_.drop_gathered();
            }
            return;
        }
        std::size_t m = 0;
        for (std::size_t pos = 0; pos < text.size(); ++m) utf8::next(text, pos);
        if (m > 0 && size >= m) {
            sink_.annotate_gathered(0, static_cast<std::uint32_t>(size - m), static_cast<std::uint32_t>(m),
                                    LineAnnotation::Kind::Emphasis, colour_);
        } else {
            sink_.drop_gathered();
        }
    }

public:
    bool uses_strings = false;  // a replacement string was named

private:
    Sink& sink_;
    Rgb default_colour_;
    Rgb colour_;
    const ReplaceStrings& strings_;
    std::optional<Kind> group_;
    std::array<std::uint8_t, kSlots> decoded_ = filled(kNotDecoded);

    static constexpr std::array<std::uint8_t, kSlots> filled(std::uint8_t value) {
        std::array<std::uint8_t, kSlots> a{};
        a.fill(value);
        return a;
    }
};

bool same_colour(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::size_t number_size(std::uint64_t value) {
    std::size_t n = 1;
    for (; value >= 0x80; value >>= 7) ++n;
    return n;
}

// The compact stream's size for `utf8`, or a little more for well-formed UTF-8: the layout takes
// it at once, so a long text is neither grown through copies nor copied at the end to give room
// back. Only the escapes are read, as the parser reads them, and only what they change: a glyph
// keeps its bytes, an escape writes a mark of its own size or nothing, a colour is marked where
// a glyph first needs it, and a ruby or emphasis group becomes its text under a head whose
// numbers are no longer than the group's text.
std::size_t stream_size_bound(std::string_view utf8, Rgb default_colour) {
    const std::string_view text = utf8.substr(0, std::min(utf8.find('\0'), utf8.size()));
    constexpr std::string_view kCloseBytes = "\uFF3D";
    std::int64_t size = static_cast<std::int64_t>(text.size());
    Rgb pending = default_colour;  // the colour the next glyph takes
    Rgb marked = default_colour;   // the colour the stream's last mark set
    bool bar_last = false;
    bool in_group = false;
    std::size_t group_text = 0;  // where an open group's text starts
    std::size_t group_open = 0;  // the bytes of its opening escape
    // A glyph, a string or a symbol: the colour is marked first if it changed.
    const auto glyph = [&] {
        if (same_colour(pending, marked)) return;
        size += 4;
        marked = pending;
    };
    const auto close_group = [&](std::size_t end, std::size_t close_bytes) {
        size += static_cast<std::int64_t>(5 + 3 * number_size(end - group_text)) -
                static_cast<std::int64_t>(group_open + close_bytes);
        in_group = false;
    };
    // The text from `from` to `end`, between escapes.
    const auto plain = [&](std::size_t from, std::size_t end) {
        if (in_group) {
            const std::string_view gap = text.substr(from, end - from);
            const std::size_t line = gap.find('\n');
            const std::size_t close = gap.substr(0, line).find(kCloseBytes);
            if (close != std::string_view::npos) {
                close_group(from + close, kCloseBytes.size());
                from += close + kCloseBytes.size();
            } else if (line != std::string_view::npos) {
                close_group(from + line, 0);
                from += line;
            } else {
                return;
            }
        }
        if (from == end) return;
        const std::string_view gap = text.substr(from, end - from);
        // A source line break puts the default colour back for the glyphs after it.
        const bool coloured = !same_colour(pending, default_colour) || !same_colour(marked, default_colour);
        const std::size_t line = coloured ? gap.find('\n') : std::string_view::npos;
        if (line != 0) glyph();
        if (line != std::string_view::npos) {
            pending = default_colour;
            if (line + 1 < gap.size()) glyph();
        }
        if (bar_last && gap.starts_with(kBarBytes)) ++size;
        bar_last = gap.ends_with(kBarBytes);
    };
    MarkupRun run;
    std::size_t from = 0;
    for (std::size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at)) {
        const detail::EscapeRead read = detail::read_escape(text, at + 1, run);
        if (!read.is_run) {
            at = read.end;  // the '#' is a glyph of the text
            continue;
        }
        plain(from, at);
        from = read.end;
        const auto bytes = static_cast<std::int64_t>(read.end - at);
        at = read.end;
        if (in_group) {
            if (run.kind != Kind::Close && run.kind != Kind::NewLine) continue;  // read as the group's text
            close_group(at - bytes, 0);
        }
        switch (run.kind) {
            case Kind::Colour: pending = run.colour; size -= bytes; break;
            case Kind::DefaultColour: pending = default_colour; size -= bytes; break;
            case Kind::NewLine:
                pending = default_colour;
                bar_last = false;
                size += 1 - bytes;
                break;
            case Kind::UserString:
            case Kind::SystemString:
            case Kind::FamilyName:
            case Kind::GivenName:
            case Kind::ThirdName:
            case Kind::Symbol:
                glyph();
                bar_last = false;
                size += 2 - bytes;
                break;
            case Kind::RubyOpen:
            case Kind::EmphasisOpen:
                in_group = true;
                group_text = at;
                group_open = static_cast<std::size_t>(bytes);
                break;
            case Kind::Close:
            case Kind::SilentCode:
            case Kind::Text: size -= bytes; break;
        }
    }
    plain(from, text.size());
    if (in_group) close_group(text.size(), 0);
    return static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 16;
}

}  // namespace

void for_each_run(std::string_view utf8, RunVisitor& visitor, bool in_pieces) { walk_runs(utf8, visitor, in_pieces); }

std::vector<MarkupRun> parse_runs(std::string_view utf8) {
    CollectRuns collect;
    for_each_run(utf8, collect, false);
    return std::move(collect.runs);
}

LaidOutText layout_runs(const std::vector<MarkupRun>& runs, Rgb default_colour,
                        const ReplaceStrings& strings) {
    LaidOutText out;
    LineSink sink(out);
    Layouter<LineSink> layouter(sink, default_colour, strings);
    for (const MarkupRun& run : runs) layouter.run(run);
    layouter.finish();
    return out;
}

CompactLayout layout_compact(std::string_view utf8, Rgb default_colour, const ReplaceStrings& strings) {
    static std::atomic<std::uint64_t> made{0};
    CompactLayout out;
    out.identity = ++made;
    large_pages::reserve(out.stream, stream_size_bound(utf8, default_colour));
    CompactSink sink(out, default_colour);
    Layouter<CompactSink> layouter(sink, default_colour, strings);
    walk_runs(utf8, layouter, true);
    layouter.finish();
    out.uses_strings = layouter.uses_strings;
    return out;
}

void push_text_glyphs(TextLine& line, std::string_view utf8, Rgb colour) {
    constexpr char32_t kBar = 0x2015;
    // Decoded straight into the line (this runs for every text run of every drawn frame); a bar
    // is marked once the character after it is known.
    const std::size_t first = line.glyphs.size();
    // At most one character a byte; grown geometrically, as a line gathers many short runs.
    if (line.glyphs.capacity() - first < utf8.size())
        line.glyphs.reserve(std::max(first + utf8.size(), line.glyphs.capacity() * 2));
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = utf8::next(utf8, pos);
        auto special = SpecialGlyph::None;
        if (c == 0x2026) {
            special = SpecialGlyph::Ellipsis;
        } else if (c == kBar) {
            const bool bar_before = line.glyphs.size() > first && line.glyphs.back().code_point == kBar;
            special = bar_before ? SpecialGlyph::BarEnd : SpecialGlyph::BarStart;
            if (bar_before && line.glyphs.back().special == static_cast<std::uint16_t>(SpecialGlyph::BarEnd))
                line.glyphs.back().special = static_cast<std::uint16_t>(SpecialGlyph::BarMiddle);
        }
        line.glyphs.push_back(LineGlyph{c, static_cast<std::uint16_t>(special), colour});
    }
}

LaidOutText CompactLayout::expand() const {
    LaidOutText out;
    TextLine line;
    CompactReader reader(*this);
    for (;;) {
        const CompactReader::Item item = reader.next();
        if (item == CompactReader::Item::Glyph) {
            line.glyphs.push_back(reader.glyph());
        } else if (item == CompactReader::Item::Annotation) {
            const CompactReader::Annotation& a = reader.annotation();
            line.annotations.push_back(LineAnnotation{std::string(a.text), a.first_glyph, a.glyph_count, a.kind, a.colour});
        } else if (item == CompactReader::Item::LineEnd) {
            out.lines.push_back(std::move(line));
            line = TextLine{};
        } else {
            break;
        }
    }
    out.glyph_count = glyph_count;
    return out;
}

CompactReader::CompactReader(const CompactLayout& layout)
    : stream_(layout.stream), strings_(layout.strings.data()), strings_size_(layout.strings.size()),
      colour_(layout.default_colour) {}

void CompactReader::skip_to_end(const CompactLayout::LongLine& line) {
    pos_ = std::min<std::size_t>(line.end, stream_.size());
    piece_ = {};
    colour_ = line.colour;
    line_glyphs_ = line.glyphs;
    bar_before_ = false;
}

CompactReader::Item CompactReader::read_glyph(std::string_view in, std::size_t& pos) {
    const char32_t c = utf8::next(in, pos);
    auto special = SpecialGlyph::None;
    if (c == 0x2026) {
        special = SpecialGlyph::Ellipsis;
    } else if (c == kBar) {
        const bool bar_after = in.substr(pos, 3) == "\u2015";
        special = !bar_before_ ? SpecialGlyph::BarStart : bar_after ? SpecialGlyph::BarMiddle : SpecialGlyph::BarEnd;
    }
    bar_before_ = c == kBar;
    glyph_ = LineGlyph{c, static_cast<std::uint16_t>(special), colour_};
    ++line_glyphs_;
    return Item::Glyph;
}

CompactReader::Item CompactReader::next() {
    if (!piece_.empty()) {
        const Item item = read_glyph(piece_, piece_pos_);
        if (piece_pos_ >= piece_.size()) {
            piece_ = {};
            bar_before_ = false;
        }
        return item;
    }
    for (;;) {
        if (pos_ >= stream_.size()) {
            // The end of the last line, then the end of all.
            if (pos_ == stream_.size()) {
                ++pos_;
                return Item::LineEnd;
            }
            return Item::End;
        }
        const auto b = static_cast<std::uint8_t>(stream_[pos_]);
        if (b < kSymbolMark) return read_glyph(stream_, pos_);
        bar_before_ = false;
        ++pos_;
        switch (b) {
            case kSymbolMark: {
                const auto index = pos_ < stream_.size() ? static_cast<std::uint8_t>(stream_[pos_++]) : 0;
                glyph_ = LineGlyph{kSymbolCodePoint,
                                   static_cast<std::uint16_t>(static_cast<std::uint16_t>(SpecialGlyph::FirstSymbol) + index),
                                   colour_};
                ++line_glyphs_;
                return Item::Glyph;
            }
            case kColourMark:
                if (stream_.size() - pos_ >= 3) {
                    colour_ = Rgb{static_cast<std::uint8_t>(stream_[pos_]), static_cast<std::uint8_t>(stream_[pos_ + 1]),
                                  static_cast<std::uint8_t>(stream_[pos_ + 2])};
                }
                pos_ = std::min(pos_ + 3, stream_.size());
                break;
            case kLineMark:
                line_glyphs_ = 0;
                return Item::LineEnd;
            case kStringMark: {
                const std::size_t index = pos_ < stream_.size() ? static_cast<std::uint8_t>(stream_[pos_++]) : strings_size_;
                if (index >= strings_size_ || strings_[index].empty()) break;
                piece_ = strings_[index];
                piece_pos_ = 0;
                return next();
            }
            case kAnnotationMark: {
                const auto take = [&] {
                    return pos_ < stream_.size() ? static_cast<std::uint8_t>(stream_[pos_++]) : std::uint8_t{0};
                };
                const std::uint8_t kind = take();
                const std::uint8_t r = take();
                const std::uint8_t g = take();
                const std::uint8_t b3 = take();
                const std::uint64_t back = get_number(stream_, pos_);
                const std::uint64_t count = get_number(stream_, pos_);
                const std::uint64_t length = std::min<std::uint64_t>(get_number(stream_, pos_), stream_.size() - pos_);
                annotation_.kind = static_cast<LineAnnotation::Kind>(kind);
                annotation_.colour = Rgb{r, g, b3};
                annotation_.first_glyph = static_cast<std::uint32_t>(line_glyphs_ - std::min<std::uint64_t>(back, line_glyphs_));
                annotation_.glyph_count = static_cast<std::uint32_t>(count);
                annotation_.text = stream_.substr(pos_, static_cast<std::size_t>(length));
                pos_ += static_cast<std::size_t>(length);
                return Item::Annotation;
            }
            default: break;  // a bar break: the next bar starts anew
        }
    }
}

std::optional<Rgb> kanji_colour(char32_t code_point) {
    for (const KanjiColour& entry : kKanjiColours)
        if (entry.code_point == code_point) return entry.colour;
    return std::nullopt;
}

std::optional<char32_t> to_fullwidth(std::uint8_t byte) {
    switch (byte) {
        case 0x20: return 0x3000;
        case 0x22: return 0x201D;
        case 0x27: return 0x2019;
        case 0x5C: return 0xFFE5;
        case 0x60: return 0x2018;
        case 0x7F: return 0x25A0;
        case 0xA0: return 0x30A2;
        case 0xDE: return 0x309B;
        case 0xDF: return 0x309C;
        default: break;
    }
    if (byte >= 0x21 && byte <= 0x7E) return static_cast<char32_t>(0xFF01 + (byte - 0x21));
    if (byte >= 0xA1 && byte <= 0xDD) return kHalfwidthKatakana[byte - 0xA1];
    return std::nullopt;
}

}  // namespace corvale::markup
