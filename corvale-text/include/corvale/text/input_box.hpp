#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/text/markup.hpp"

namespace corvale {

struct Framebuffer;
class TextRenderer;

// One field position of an input box; the owning screen sets the fields directly.
struct InputBoxEntry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t byte_limit = 8;
    std::int32_t cursor_width = 3;
    std::int32_t cursor_height = 24;
    std::int32_t cursor_dx = 0;  // cursor offset from the end of the text
    std::int32_t cursor_dy = 0;
    std::int32_t size = 24;
    std::int32_t spacing = 1;
    std::int32_t cursor_enabled = 1;  // 0: never drawn
    std::int32_t blink_on = 15;       // frames shown, then
    std::int32_t blink_off = 15;      // frames hidden
    Rgb text_colour{255, 255, 255};
    Rgb cursor_colour{255, 255, 255};
    std::uint8_t alignment = 0;  // 0 left, 1 centre, 2 right within the entry's width
};

// The conversion table and candidate state of the kanji input.
struct InputBoxState {
    std::string text;  // the last text looked up
    std::size_t character_count = 0;
    std::map<std::string, std::vector<std::string>> conversion_table;
    std::vector<std::string> candidates;
    bool has_candidates = false;

    // Candidates for `text`: the table's list for it, or the text alone when the table has no
    // entry. Returns the first candidate.
    std::optional<std::string> look_up_candidates(std::string_view text);
};

// A one-line text field holding Shift_JIS bytes: typed keys and host text go in, the text and a
// blinking cursor box are drawn. Style 2 is Shift_JIS-aware (double-byte characters, half-width
// input made full-width); style 1 holds single-byte text. The owning screen reads and writes the
// fields directly and advances the blink counter.
struct InputBox {
    static constexpr std::uint32_t kBoxByteLimit = 256;

    std::vector<InputBoxEntry> entries;
    Bytes text;  // the current entry's text; one buffer shared by all entries
    std::size_t current_entry = 0;
    std::uint32_t box_byte_limit = kBoxByteLimit;
    std::int32_t blink_counter = 0;
    std::optional<std::uint8_t> pending_lead;
    bool active = false;
    bool changed = false;
    bool confirmed = false;
    std::uint8_t style = 2;
    InputBoxState state;

    InputBox(std::uint8_t style, std::size_t entry_count);

    // min(box limit, the current entry's limit).
    std::size_t limit() const;

    void set_text(std::string_view utf8);
    void type_text(std::string_view utf8);
    void key(std::uint8_t byte);
    bool insert_char(std::uint8_t lead, std::uint8_t byte);
    void draw(Framebuffer& frame, TextRenderer& renderer) const;

private:
    const InputBoxEntry* entry() const;
};

}  // namespace corvale
