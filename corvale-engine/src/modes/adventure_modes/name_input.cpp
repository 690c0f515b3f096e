/*
 * Lets the player edit a family and a given name through one input box shared by both fields. The
 * box holds Shift_JIS and the fields hold UTF-8, so showing a field loads the box and storing
 * takes its text back, cut to the field's limit. Any switch between fields must store before it
 * shows. Enter and back walk through the selectable fields in a set order; committing writes both
 * names to the system data and the replacement strings, then reports through script variables.
 */
#include "corvale/engine/modes/adventure_modes/name_input.hpp"

#include <algorithm>
#include <limits>

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/save/sysfile.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {
namespace {

using namespace adventure_modes;

// Bytes from 0xA1 to 0xDF are left out because they are half-width katakana, which take a single
// byte.
bool is_sjis_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Both hit rows of a field: its box widened by the text's margin, bottom and right included.
bool in_field_row(std::int32_t x, std::int32_t y, std::int32_t top) {
    // These are the drawn frames, 280 by 36 from x 172: the last column is 451 and the last row
    // top + 35.
    return x >= 172 && x <= 451 && y >= top && y <= top + 35;
}

}  // namespace

NameInputMode::NameInputMode() {
    fields_[kFamily].default_text = "\xE5\xB1\xB1\xE7\x94\xB0";        // 山田
    fields_[kGiven].default_text = "\xE5\xA4\xAA\xE9\x83\x8E";         // 太郎
    box_.entries[0].x = 180;
    box_.entries[0].y = 180;
    box_.entries[1].x = 180;
    box_.entries[1].y = 240;
    for (InputBoxEntry& e : box_.entries) {
        // Eight bytes hold four double-byte characters; show_field replaces this with the field's
        // own limit.
        e.byte_limit = 8;
        e.alignment = 0;
    }
}

// Keeps whole characters from the front while their Shift_JIS size fits. A limit of 8 holds four
// kanji, and a limit of 3 just one. Control characters and # are left out without ending the text,
// but the first character that does not fit ends it, even if a narrower one follows.
std::string NameInputMode::fit_name(std::string_view text, std::size_t byte_limit) {
    std::string out;
    std::size_t bytes = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = utf8::next(text, pos);
        if (is_control(c) || c == U'#') continue;
        const std::string_view one = text.substr(start, pos - start);
        // Ill-formed input stands for U+FFFD, as it is shown.
        std::string character = c == utf8::kReplacement ? std::string("\xEF\xBF\xBD") : std::string(one);
        const std::size_t size = encoding::encode_sjis(character).size();
        if (bytes + size > byte_limit) break;
        bytes += size;
        out += character;
    }
    return out;
}

void NameInputMode::store_box_text() {
    Field& field = fields_[current_];
    // A fixed field keeps its text whatever the box holds.
    if (field.fixed) return;
    // The box holds Shift_JIS by construction; decoding it as such keeps a short name from
    // being taken for another encoding by byte statistics.
    field.text = fit_name(encoding::decode_with(TextEncoding::ShiftJis, box_.text), field.byte_limit);
}

// Overwrites the box without saving it, so edits are lost unless store_box_text ran before. Any
// value other than kFamily selects the given name.
void NameInputMode::show_field(std::int32_t field) {
    current_ = field == kFamily ? kFamily : kGiven;
    box_.current_entry = static_cast<std::size_t>(current_);
    // read_settings changes only the field's limit, so the box entry is brought up to date here.
    box_.entries[box_.current_entry].byte_limit = static_cast<std::uint32_t>(fields_[current_].byte_limit);
    box_.set_text(fields_[current_].text);
}

void NameInputMode::select_field(std::int32_t field) {
    store_box_text();
    show_field(field);
}

void NameInputMode::reset_to_defaults() {
    for (Field& f : fields_)
        if (!f.fixed) f.text = fit_name(f.default_text, f.byte_limit);
    // The box must be reloaded too, or the next store would put the old text back over the
    // default.
    box_.set_text(fields_[current_].text);
}

// Both ways out come through here, with status 1 for a commit and 0 for backing out, so the box is
// always switched off.
StepResult NameInputMode::leave_with(ModeContext& ctx, std::int32_t status, std::uint8_t sound) {
    set_var(ctx.vars, status_var_, status);
    box_.active = false;
    return adventure_modes::leave_with(base_, sound);
}

StepResult NameInputMode::commit(ModeContext& ctx) {
    // Takes in the box first, so that the blank test and the saved names see the current field's
    // latest text.
    store_box_text();
    if (blank_takes_default_) {
        for (Field& f : fields_)
            if (utf8::trim_space(f.text).empty()) f.text = fit_name(f.default_text, f.byte_limit);
    }
    ctx.system_data.family_name() = fields_[kFamily].text;
    ctx.system_data.given_name() = fields_[kGiven].text;
    ctx.content.replace_strings.set_family_name(fields_[kFamily].text);
    ctx.content.replace_strings.set_given_name(fields_[kGiven].text);
    set_var(ctx.vars, time_var_, frames_);
    return leave_with(ctx, 1, kDecideSound);
}

// Needs settings to be present, which enter checks. Most keys that are absent fall back to
// built-in values, not to those of an earlier visit; the default names and the variables are the
// ones that carry over.
void NameInputMode::read_settings(ModeContext& ctx) {
    const ModeBase& b = base_;
    const KeyValueList& s = *b.settings;
    Field& family = fields_[kFamily];
    Field& given = fields_[kGiven];
    family.offered = b.get_int("seiFlag", 1) != 0;
    given.offered = b.get_int("meiFlag", 1) != 0;
    given_first_ = b.get_int("seimeiReverse", 0) != 0;
    // The setting counts characters and the limit counts bytes, two to a character: 4 becomes 8,
    // and 40 is clamped to 16 and becomes 32.
    family.byte_limit = static_cast<std::size_t>(std::clamp(b.get_int("seiMax", 4), 1, 16)) * 2;
    given.byte_limit = static_cast<std::size_t>(std::clamp(b.get_int("MeiMax", 4), 1, 16)) * 2;
    family.fixed = b.get_int("seiFixFlag", 0) != 0;
    given.fixed = b.get_int("meiFixFlag", 0) != 0;
    // The fix data wins over the default name whenever it is present, whatever the fix flag says.
    if (const std::string* v = s.find("seifixdata")) family.default_text = *v;
    else if (const std::string* d = s.find("defaultsei")) family.default_text = *d;
    if (const std::string* v = s.find("meifixdata")) given.default_text = *v;
    else if (const std::string* d = s.find("defaultmei")) given.default_text = *d;
    back_leaves_ = b.get_int("returnOk", 1) != 0;
    bool blank_family = true;
    bool blank_given = true;
    if (b.get_int("nullNameOk", 0) == 0) {
        blank_family = b.get_int("nullSeiIsDefault", 0) != 0;
        blank_given = b.get_int("nullMeiIsDefault", 0) != 0;
    }
    blank_takes_default_ = b.get_int("noNameIsDefault", 0) != 0 || blank_family || blank_given;
    // statusVarName comes first, returnVarName is the fallback, and with neither the earlier
    // variable stays.
    if (auto v = var_from_config(b, "statusVarName", ctx.vars)) status_var_ = v;
    else if (auto r = var_from_config(b, "returnVarName", ctx.vars)) status_var_ = r;
    if (auto t = var_from_config(b, "timeVarName", ctx.vars)) time_var_ = t;
}

void NameInputMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "nameInput");
    // Without a settings file the loader keeps the list it had (none at first), so the values
    // read last time, or the built-in ones, hold.
    if (base_.settings) read_settings(ctx);

    Field& family = fields_[kFamily];
    Field& given = fields_[kGiven];
    const std::string& stored_family = ctx.system_data.family_name();
    const std::string& stored_given = ctx.system_data.given_name();
    // A saved name is preferred to the default, and is cut again because the limit may now be
    // smaller than when it was saved.
    family.text = fit_name(stored_family.empty() ? family.default_text : stored_family, family.byte_limit);
    given.text = fit_name(stored_given.empty() ? given.default_text : stored_given, given.byte_limit);

    const std::int32_t first = given_first_ ? kGiven : kFamily;
    const std::int32_t second = first == kFamily ? kGiven : kFamily;
    order_.clear();
    for (std::int32_t f : {first, second})
        if (selectable(f)) order_.push_back(f);
    // The order must not be empty, since its front is shown below. With one entry, Enter commits
    // straight away.
    if (order_.empty()) order_.push_back(first);

    order_position_ = 0;
    frames_ = 0;
    box_.text.clear();
    box_.blink_counter = 0;
    box_.pending_lead.reset();
    box_.changed = false;
    box_.active = true;
    // The first field shows its name without first taking the emptied box into it: storing the
    // empty box there would blank the name the player typed last time.
    show_field(order_.front());
    entry_fade(base_);
}

StepResult NameInputMode::go_to(std::int32_t field) {
    const auto at = std::find(order_.begin(), order_.end(), field);
    // The position follows a jump, so Enter and back carry on from the field jumped to.
    if (at != order_.end()) order_position_ = static_cast<std::size_t>(at - order_.begin());
    select_field(field);
    return stay(kCursorSound);
}

void NameInputMode::remove_last_character() {
    // Walks the Shift_JIS text so that a single-byte character goes alone and a pair whole.
    std::size_t last = 0;
    // The walk starts at the front because a second byte can have the same value as a lead byte,
    // so the end alone does not tell. A lead byte with nothing after it counts as one.
    for (std::size_t i = 0; i < box_.text.size();) {
        last = i;
        i += is_sjis_lead(box_.text[i]) && i + 1 < box_.text.size() ? 2 : 1;
    }
    box_.text.resize(last);
    box_.pending_lead.reset();
    box_.changed = true;
}

// Returns to the previous field if there is one. On the first field it leaves with status 0 and
// saves no name, or just plays the sound when leaving is not allowed.
StepResult NameInputMode::back(ModeContext& ctx) {
    if (order_position_ > 0) {
        --order_position_;
        select_field(order_[order_position_]);
        return stay(kCancelSound);
    }
    if (back_leaves_) return leave_with(ctx, 0, kCancelSound);
    return stay(kCancelSound);
}

StepResult NameInputMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    // Stops at the maximum instead of overflowing; steps answered by the preamble are not counted.
    if (frames_ < std::numeric_limits<std::int32_t>::max()) ++frames_;
    const InputBoxEntry& entry = box_.entries[box_.current_entry];
    const std::int64_t period = std::int64_t{entry.blink_on} + entry.blink_off;
    // The counter runs from 0 to period - 1: with 30 on and 20 off it returns to 0 after 49. A
    // period below 2 holds it at 0.
    box_.blink_counter = (std::int64_t{box_.blink_counter} + 1 >= (period < 2 ? 1 : period)) ? 0 : box_.blink_counter + 1;

    if (in.text) {
        // Fitting strips control characters and # before the box sees the text. The field is
        // updated at once, and the step goes on to the keys.
        box_.type_text(fit_name(*in.text, fields_[current_].byte_limit));
        store_box_text();
    }

    // Escape deletes one character while the box has text and does nothing once it is empty. A
    // right click in the same step is left for back() below.
    if (pressed(in, kEscKey) && !box_.text.empty() && !right_click(in)) {
        remove_last_character();
        store_box_text();
        return stay();
    }
    // Up and Down each go to a fixed field, whichever is current and whatever the order of entry.
    if (pressed(in, kUpKey) && selectable(kFamily)) return go_to(kFamily);
    if (pressed(in, kDownKey) && selectable(kGiven)) return go_to(kGiven);

    if (left_click(in)) {
        const std::int32_t x = in.pointer_x;
        const std::int32_t y = in.pointer_y;
        if (in_field_row(x, y, 174) && selectable(kFamily)) return go_to(kFamily);
        if (in_field_row(x, y, 234) && selectable(kGiven)) return go_to(kGiven);
        if (inside(x, y, default_button_)) {
            reset_to_defaults();
            return stay(kDecideSound);
        }
        if (inside(x, y, ok_button_)) return commit(ctx);
        if (inside(x, y, cancel_button_)) return back(ctx);
    }
    if (right_click(in)) return back(ctx);

    if (pressed(in, kEnterKey)) {
        // Enter moves on through the order and commits only from its last field.
        if (order_position_ + 1 < order_.size()) {
            ++order_position_;
            select_field(order_[order_position_]);
            return stay(kDecideSound);
        }
        return commit(ctx);
    }
    return stay();
}

void NameInputMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, rgb(22, 28, 44));
    label(ctx, 180, 120, "NAME INPUT", 0, bgr(255, 230, 140));
    const std::uint32_t box_fill = bgr(14, 20, 34);
    const std::uint32_t current_frame = bgr(255, 220, 100);
    const std::uint32_t other_frame = bgr(120, 140, 170);
    draw_frame_box(fb, Rect{172, 174, 280, 36}, box_fill, current_ == kFamily ? current_frame : other_frame);
    draw_frame_box(fb, Rect{172, 234, 280, 36}, box_fill, current_ == kGiven ? current_frame : other_frame);
    // The input box draws the current field, so only the other one needs a plain label here.
    if (current_ == kFamily) label(ctx, 180, 240, fields_[kGiven].text, 0, bgr(200, 200, 210));
    else label(ctx, 180, 180, fields_[kFamily].text, 0, bgr(200, 200, 210));
    box_.draw(fb, ctx.text);
    const struct {
        // References suffice, as the array does not outlive this call; step tests clicks against
        // the same rectangles.
        const Rect& rect;
        const char* text;
    } buttons[] = {{ok_button_, "OK"}, {cancel_button_, "Cancel"}, {default_button_, "Default"}};
    for (const auto& b : buttons) {
        draw_frame_box(fb, b.rect, bgr(42, 68, 108), bgr(255, 255, 255));
        label(ctx, b.rect.x + 14, b.rect.y + 10, b.text);
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
