/*
 * Lets the player enter a text by typing or by clicking characters in a grid, with conversion of
 * what was entered. New characters collect in the composing string, conversion replaces that with
 * a candidate, and committing appends either one to the committed text. Finishing commits what is
 * pending and stores the result where the call's arguments asked. The step function takes typed
 * text first and then keys and clicks, while drawing shows the three strings one after another,
 * above the grid and buttons.
 */
#include "corvale/engine/modes/adventure_modes/kanji_input.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "corvale/core/utf8.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {
namespace {

using namespace adventure_modes;

// The hit tests and the drawing both build their rectangles from these values, so what is shown
// and what reacts to a click stay together.
constexpr std::int32_t kOriginX = 80;
constexpr std::int32_t kOriginY = 170;
constexpr std::int32_t kCellWidth = 44;
constexpr std::int32_t kCellHeight = 38;
constexpr std::size_t kColumns = 10;
constexpr std::int32_t kButtonY = 410;
constexpr std::int32_t kButtonWidth = 120;
constexpr std::int32_t kButtonHeight = 38;
constexpr std::int32_t kConvertX = 80;
constexpr std::int32_t kCommitX = 210;
constexpr std::int32_t kDoneX = 340;

// Each piece keeps the exact bytes it had in the text, because it is cut out by position and not
// encoded again.
std::vector<std::string> characters_of(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        utf8::next(text, pos);
        out.emplace_back(text.substr(start, pos - start));
    }
    return out;
}

// The three character tables: hiragana, katakana, then full-width letters, digits and marks.
const std::array<std::vector<std::string>, 3>& tables() {
    // Built on the first call and kept for good, so callers may hold references to a table.
    static const std::array<std::vector<std::string>, 3> t{
        characters_of("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんっゃゅょ"),
        characters_of("アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンッャュョ"),
        characters_of("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ０１２３４５６７８９！？ー・"),
    };
    return t;
}

// Counts code points, not visible characters: a letter followed by a combining mark counts as two.
std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) utf8::next(text, pos);
    return n;
}

// UTF-8 is walked from the front, so that the cut falls on the start of the last code point. Empty
// text stays empty.
void drop_last_code_point(std::string& text) {
    std::size_t last = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        last = pos;
        utf8::next(text, pos);
    }
    text.resize(last);
}

}  // namespace

// All three strings count towards the limit, so unconverted text takes up room too.
std::size_t KanjiInputMode::char_count() const {
    return code_points(committed_) + code_points(candidate_) + code_points(composing_);
}

void KanjiInputMode::add_char(char32_t c) {
    // At the limit a character is dropped silently, and a shown candidate stays uncommitted.
    if (char_count() >= kMaxCharacters) return;
    // Typing on accepts the shown candidate; otherwise the new character would be composed beside
    // it.
    if (!candidate_.empty()) commit_composition();
    utf8::append(composing_, c);
}

// The first call looks up the composing text and shows the first candidate. While that list lives,
// each further call shows the next and wraps: with three candidates the index goes 0, 1, 2, 0.
void KanjiInputMode::convert() {
    if (!candidates_.empty()) {
        candidate_index_ = (candidate_index_ + 1) % candidates_.size();
        candidate_ = candidates_[candidate_index_];
        return;
    }
    if (composing_.empty()) return;
    conversion_.look_up_candidates(composing_);
    candidates_ = conversion_.candidates;
    // A table entry without candidates offers the text itself rather than losing it.
    if (candidates_.empty()) candidates_ = {composing_};
    candidate_index_ = 0;
    candidate_ = candidates_.front();
    // The candidate now stands for this text; left in place, it would be committed a second time
    // later.
    composing_.clear();
}

void KanjiInputMode::commit_composition() {
    if (!candidate_.empty()) {
        committed_ += candidate_;
        candidate_.clear();
        // With the list emptied, the next conversion looks up new text instead of cycling through
        // old candidates.
        candidates_.clear();
        candidate_index_ = 0;
    } else if (!composing_.empty()) {
        committed_ += composing_;
        composing_.clear();
    }
}

// Takes from the newest stage first. Composing and committed text lose one code point, but a
// candidate goes as a whole and does not return to its unconverted form.
void KanjiInputMode::backspace() {
    if (!composing_.empty()) {
        drop_last_code_point(composing_);
    } else if (!candidate_.empty()) {
        candidate_.clear();
        candidates_.clear();
        candidate_index_ = 0;
    } else {
        drop_last_code_point(committed_);
    }
}

// Pending text is committed first, so it is not lost when the player finishes early. Targets 1 to
// 3 update the system data and the replacement strings together, to keep both in step; an unknown
// target stores nothing but still leaves.
StepResult KanjiInputMode::finish(ModeContext& ctx) {
    commit_composition();
    const auto index = static_cast<std::size_t>(std::max(slot_, 0));
    ReplaceStrings& strings = ctx.content.replace_strings;
    switch (target_) {
        case 0: strings.set_user_string(index, committed_); break;
        case 1:
            ctx.system_data.set_replace_string(index, committed_);
            strings.set_system_string(index, committed_);
            break;
        case 2:
            ctx.system_data.family_name() = committed_;
            strings.set_family_name(committed_);
            break;
        case 3:
            ctx.system_data.given_name() = committed_;
            strings.set_given_name(committed_);
            break;
        default: break;
    }
    return adventure_modes::leave_with(base_, kDecideSound);
}

// The first argument is the slot, the second the target: 5, 1 means system string 5. Both are
// reset first, so a shorter call does not inherit values from an earlier one, and a negative slot
// counts as 0.
void KanjiInputMode::call_with_args(std::span<const std::int32_t> args, ModeContext&) {
    args_.assign(args.begin(), args.end());
    slot_ = 0;
    target_ = 0;
    if (!args.empty() && args[0] >= 0) slot_ = args[0];
    if (args.size() >= 2) target_ = args[1];
}

void KanjiInputMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "kanjiInput");
    if (base_.settings) {
        font_size_ = base_.get_int("fontSize", font_size_);
        // Sizes of 10 and below all become 10, which keeps the character advance in draw at 11 or
        // more.
        if (font_size_ < 11) font_size_ = 10;
        print_x_ = base_.get_int("printX", print_x_);
        print_y_ = base_.get_int("printY", print_y_);
    }
    // Each visit starts with no text. The character table chosen last time stays selected, and
    // cursor 0 is valid in all of them.
    committed_.clear();
    candidate_.clear();
    composing_.clear();
    candidates_.clear();
    candidate_index_ = 0;
    cursor_ = 0;
    entry_fade(base_);
}

// Cells lie 48 apart across and 42 down: cell 23 is column 3 of row 2, at x 224, y 254.
Rect KanjiInputMode::cell_box(std::size_t i) const {
    const auto column = static_cast<std::int32_t>(i % kColumns);
    const auto row = static_cast<std::int32_t>(i / kColumns);
    return Rect{kOriginX + column * (kCellWidth + 4), kOriginY + row * (kCellHeight + 4), kCellWidth, kCellHeight};
}

// Deletes while there is any text, and leaves only once everything is empty, without storing
// anything.
StepResult KanjiInputMode::back(ModeContext&) {
    if (char_count() > 0) {
        backspace();
        return stay(kCancelSound);
    }
    return adventure_modes::leave_with(base_, kCancelSound);
}

StepResult KanjiInputMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    // Typed text takes the whole step; keys and clicks arriving with it are ignored.
    if (in.text) {
        const std::string_view text = *in.text;
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t c = utf8::next(text, pos);
            if (!is_control(c) && c != U'#') add_char(c);
        }
        return stay();
    }
    const std::vector<std::string>& table = tables()[table_];
    if (backs_out(in)) return back(ctx);
    if (pressed(in, kTabKey)) {
        table_ = static_cast<std::uint8_t>((table_ + 1) % 3);
        // The tables differ in length: cursor 45 fits the 50 kana but would lie past the 40
        // entries of the third table.
        cursor_ = 0;
        return stay(kCursorSound);
    }
    if (pressed(in, kShiftKey)) {
        convert();
        return stay(kCursorSound);
    }
    if (pressed(in, kRightKey)) {
        // The arrow keys move the highlight only; a character is added by a click or by typing.
        cursor_ = (cursor_ + 1) % table.size();
        return stay(kCursorSound);
    }
    if (pressed(in, kLeftKey)) {
        // The size is added before subtracting because the index is unsigned: from 0 of 40 this
        // gives 39.
        cursor_ = (cursor_ + table.size() - 1) % table.size();
        return stay(kCursorSound);
    }
    if (left_click(in)) {
        const std::int32_t x = in.pointer_x;
        const std::int32_t y = in.pointer_y;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (!inside(x, y, cell_box(i))) continue;
            cursor_ = i;
            std::size_t pos = 0;
            add_char(utf8::next(table[i], pos));
            return stay(kDecideSound);
        }
        if (inside(x, y, Rect{kConvertX, kButtonY, kButtonWidth, kButtonHeight})) {
            convert();
            return stay(kCursorSound);
        }
        if (inside(x, y, Rect{kCommitX, kButtonY, kButtonWidth, kButtonHeight})) {
            commit_composition();
            return stay(kDecideSound);
        }
        if (inside(x, y, Rect{kDoneX, kButtonY, kButtonWidth, kButtonHeight})) return finish(ctx);
    }
    if (pressed(in, kEnterKey)) {
        // With text pending, Enter only commits it; it takes another Enter to finish.
        if (!candidate_.empty() || !composing_.empty()) {
            commit_composition();
            return stay(kDecideSound);
        }
        return finish(ctx);
    }
    return stay();
}

void KanjiInputMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, rgb(18, 24, 36));
    // The sums are done in 64 bits, as position and size come from the settings and could overflow
    // 32; clamp32 brings the results back into range.
    const std::int64_t size = font_size_;
    draw_frame_box(fb, Rect{clamp32(std::int64_t{print_x_} - 8), clamp32(std::int64_t{print_y_} - 8), 520, clamp32(size + 16)},
                   bgr(10, 16, 26), bgr(180, 210, 250));
    const std::int64_t advance = size + 1;
    std::int64_t x = print_x_;
    // Moves the shared x along by one advance per code point, so each run starts where the last
    // one ended and the order of the calls below is the order on screen.
    auto draw_run = [&](const std::string& text, std::uint32_t colour) {
        for (const std::string& c : characters_of(text)) {
            label(ctx, clamp32(x), print_y_, c, 0, colour);
            x += advance;
        }
    };
    auto highlighted_run = [&](const std::string& text, std::int32_t r, std::int32_t g, std::int32_t b,
                               std::int32_t percent, std::uint32_t colour) {
        if (text.empty()) return;
        const auto n = static_cast<std::int64_t>(code_points(text));
        // Painted before the text so that the text stays on top. At font size 16, three characters
        // get a band 51 wide and 17 high.
        geo::blend_rect(fb, clamp32(x), print_y_, clamp32(n * advance), clamp32(advance), r, g, b, percent);
        draw_run(text, colour);
    };
    draw_run(committed_, bgr(255, 255, 255));
    highlighted_run(candidate_, 60, 120, 220, 60, bgr(255, 240, 140));
    highlighted_run(composing_, 140, 80, 180, 50, bgr(200, 240, 255));

    const std::vector<std::string>& table = tables()[table_];
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Rect box = cell_box(i);
        const bool at_cursor = i == cursor_;
        draw_frame_box(fb, box, at_cursor ? bgr(72, 118, 178) : bgr(34, 48, 72),
                       at_cursor ? bgr(255, 220, 100) : bgr(130, 150, 180));
        label(ctx, box.x + 10, box.y + 8, table[i]);
    }
    const struct {
        std::int32_t x;
        const char* text;
    } buttons[] = {{kConvertX, "Convert"}, {kCommitX, "Commit"}, {kDoneX, "Done"}};
    for (const auto& b : buttons) {
        draw_frame_box(fb, Rect{b.x, kButtonY, kButtonWidth, kButtonHeight}, bgr(48, 74, 112), bgr(255, 255, 255));
        // The 420 is kButtonY plus 10 and must be moved along with it.
        label(ctx, b.x + 12, 420, b.text);
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
