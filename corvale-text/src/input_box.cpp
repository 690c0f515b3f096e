/*
 * Keeps the text of an on-screen entry box as Shift-JIS bytes and draws it with its cursor. Typed
 * UTF-8 is encoded and fed to key one byte at a time; key joins lead and trail bytes, and
 * insert_char applies the byte limit. Replacing the whole text bypasses that path and cuts to the
 * limit itself. In style 2 the text is built from two-byte characters, which is why deleting,
 * cutting and measuring there work in pairs.
 */
#include "corvale/text/input_box.hpp"

#include <algorithm>
#include <limits>

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"

namespace corvale {
namespace {

bool is_lead_byte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t to_pixel(Rgb colour) {
    return (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
}

}  // namespace

// Counts characters by skipping UTF-8 continuation bytes, so two kana in six bytes count as 2.
// Text missing from the table becomes its own sole candidate; a table entry with an empty list
// gives no result.
std::optional<std::string> InputBoxState::look_up_candidates(std::string_view looked_up) {
    text = std::string(looked_up);
    character_count = static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
    if (auto found = conversion_table.find(text); found != conversion_table.end())
        candidates = found->second;
    else
        candidates = {text};
    has_candidates = !candidates.empty();
    if (!has_candidates) return std::nullopt;
    return candidates.front();
}

// A count of 0 still makes one entry, so entry() has something to return on a new box.
InputBox::InputBox(std::uint8_t box_style, std::size_t entry_count)
    : entries(std::max<std::size_t>(entry_count, 1)), style(box_style) {}

const InputBoxEntry* InputBox::entry() const {
    if (entries.empty()) return nullptr;
    // An index past the end falls back to the last entry.
    return &entries[std::min(current_entry, entries.size() - 1)];
}

std::size_t InputBox::limit() const {
    // The stricter of the two limits applies: a box limit of 20 and an entry limit of 8 give 8.
    const InputBoxEntry* e = entry();
    return e ? std::min<std::size_t>(box_byte_limit, e->byte_limit) : box_byte_limit;
}

void InputBox::set_text(std::string_view utf8) {
    Bytes bytes = encoding::encode_sjis(utf8);
    const std::size_t max = limit();
    if (bytes.size() > max) {
        if (style == 2) {
            // Whole characters only: a lead byte with a byte after it starts a pair.
            std::size_t kept = 0;
            while (kept < bytes.size()) {
                const std::size_t length = is_lead_byte(bytes[kept]) && kept + 1 < bytes.size() ? 2 : 1;
                // With a limit of 3 and two pairs, kept goes from 0 to 2 and stops, since 2 + 2
                // exceeds 3; the result is one whole pair.
                if (kept + length > max) break;
                kept += length;
            }
            bytes.resize(kept);
        } else {
            bytes.resize(max);
        }
    }
    text = std::move(bytes);
    // A lead byte typed before the replacement must not join the next key.
    pending_lead.reset();
    changed = true;
}

void InputBox::type_text(std::string_view utf8) {
    for (std::uint8_t b : encoding::encode_sjis(utf8)) key(b);
}

void InputBox::key(std::uint8_t b) {
    // Backspace, delete and Enter are tested before the pending lead; none of 8, 127 and 13 is a
    // Shift-JIS trail byte, so no pair is lost to them.
    if (b == 8 || b == 127) {
        pending_lead.reset();
        if (!text.empty()) {
            // The minimum keeps the subtraction from wrapping if a single byte is left.
            const std::size_t remove = style == 2 ? std::min<std::size_t>(2, text.size()) : 1;
            text.resize(text.size() - remove);
            changed = true;
        }
        return;
    }
    if (b == 13) {
        confirmed = true;
        return;
    }
    if (b < 32) return;
    // This must come before the range tests, because a trail byte can look like a character of its
    // own: in 0x83 0x41 the second byte would otherwise be taken as the letter A.
    if (pending_lead) {
        const std::uint8_t lead = *pending_lead;
        pending_lead.reset();
        insert_char(lead, b);
        return;
    }
    if ((b >= 32 && b <= 126) || (b >= 160 && b <= 223)) {
        if (style != 2) {
            insert_char(0, b);
            return;
        }
        // Style 2 has no room for single-byte characters, so the byte is widened and encoded again
        // as a pair; one with no full-width form is dropped.
        const auto full = markup::to_fullwidth(b);
        if (!full) return;
        std::string utf8;
        utf8::append(utf8, *full);
        const Bytes pair = encoding::encode_sjis(utf8);
        if (pair.size() >= 2) insert_char(pair[0], pair[1]);
        return;
    }
    // A lead byte is held until the next key brings its partner.
    if ((b >= 129 && b <= 159) || (b >= 224 && b <= 252)) pending_lead = b;
}

bool InputBox::insert_char(std::uint8_t lead, std::uint8_t b) {
    changed = true;
    const std::size_t max = limit();
    if (style == 2) {
        // A pair goes in whole or not at all: with 4 bytes held and a limit of 5, it is refused.
        if (text.size() + 2 > max) return false;
        text.push_back(lead);
        text.push_back(b);
        return true;
    }
    // Single-byte text never takes the markup's escape character or a byte of a pair.
    if (b == '#' || b >= 128 || text.size() >= max) return false;
    text.push_back(b);
    return true;
}

void InputBox::draw(Framebuffer& frame, TextRenderer& renderer) const {
    const InputBoxEntry* e = entry();
    if (!e) return;
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    std::int64_t pitch, characters;
    if (style == 2) {
        pitch = std::int64_t{e->size} + e->spacing;
        characters = n / 2;
    } else {
        // A single byte advances half the font size, but at least 4 pixels before spacing.
        pitch = std::max<std::int64_t>(e->size / 2, 4) + e->spacing;
        characters = n;
    }
    const std::int64_t text_width = pitch * characters;
    // Each byte of the limit takes half a full-width cell: size 24, spacing 2 and 10 bytes give 26
    // * 10 / 2 = 130 pixels.
    const std::int64_t entry_width = (std::int64_t{e->size} + e->spacing) * e->byte_limit / 2;
    std::int64_t text_offset = 0, cursor_offset = 0;
    switch (e->alignment) {
        case 0: break;
        // In an entry 130 wide, text 78 wide starts at 26 when centred and at 52 when set right.
        // Text wider than the entry gives a negative offset.
        case 1: text_offset = cursor_offset = (entry_width - text_width) / 2; break;
        case 2: text_offset = cursor_offset = entry_width - text_width; break;
        default:
            text_offset = entry_width - text_width;
            cursor_offset = (entry_width - text_width) / 2;
            break;
    }

    if (!text.empty()) {
        static const ReplaceStrings kDefaults;
        const auto laid = markup::layout_runs(markup::parse_runs(encoding::decode_auto(text)),
                                              e->text_colour, kDefaults);
        TextStyle style_of_text;
        style_of_text.size = e->size;
        style_of_text.line_height = clamp32(std::int64_t{e->size} + 4);
        style_of_text.colour = e->text_colour;
        renderer.render_lines(frame, clamp32(e->x + text_offset), e->y, laid.lines, style_of_text, 0,
                              std::numeric_limits<std::uint32_t>::max());
    }

    if (active && e->cursor_enabled != 0 && blink_counter < e->blink_on) {
        // The cursor stands after the text, so the text's width is added to its offset; with no
        // text it is still drawn.
        const std::int32_t cx = clamp32(std::int64_t{e->x} + cursor_offset + text_width + e->cursor_dx);
        const std::int32_t cy = clamp32(std::int64_t{e->y} + e->cursor_dy);
        frame.fill_rect(cx, cy, e->cursor_width, e->cursor_height, to_pixel(e->cursor_colour));
        if (e->cursor_width >= 1 && e->cursor_height >= 1) frame.dirty.add(cx, cy, e->cursor_width, e->cursor_height);
    }
}

}  // namespace corvale
