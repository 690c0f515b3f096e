#include <algorithm>
#include <utility>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {

// a * b / d for a >= 0 and 0 <= b <= d, d >= 1, without forming a * b: a content size from a
// game's parameters times a frame count can pass 64 bits.
std::int64_t scale_down(std::int64_t a, std::int64_t b, std::int64_t d) { return a / d * b + a % d * b / d; }

std::int64_t axis_offset(std::int64_t overflow, std::int32_t duration, std::int32_t counter, std::int32_t direction) {
    if (overflow < 1 || duration < 1) return 0;
    const std::int64_t h = std::clamp<std::int64_t>(counter, 0, duration);
    const std::int64_t offset = direction == 0 ? scale_down(overflow, h, duration) : scale_down(overflow, duration - h, duration);
    return std::clamp<std::int64_t>(offset, 0, overflow);
}

// The entry of a row holding `cell`, if any.
std::optional<std::size_t> entry_of(const ListTable& table, std::uint64_t row, std::uint64_t cell) {
    if (row >= table.entries.size()) return std::nullopt;
    return table.entries[row].entry_of(cell);
}

// The cell the viewer moves to from `from`: the next (or previous) seen cell of the row in
// turn, wrapping, `from` itself last; with the filter on a filtered cell is passed over. None
// when no cell qualifies. Only cells inside the seen matrix can be seen, so a row of millions
// of cells costs at most the matrix's width a key press.
std::optional<std::uint64_t> next_shown_cell(const ListTable& table, const SystemData& data, std::uint64_t row,
                                             std::uint64_t from, bool forward) {
    const std::uint64_t n = std::max<std::uint64_t>(row < table.rows.size() ? table.rows[row].size() : 0, 1);
    const std::uint64_t seeable = std::min<std::uint64_t>(n, ListTable::kSeenWidth);
    const bool filter = filter_on(data);
    const std::uint64_t start = from % n;
    const auto shown = [&](std::uint64_t c) {
        if (!cg_seen(data, row, c)) return false;
        return !(filter && row < table.rows.size() && c < table.rows[row].size() &&
                 table.rows[row].ascii_at(c, 0) == '*');
    };
    // The walk in turn from start, cut to the cells below `seeable`: forward start + 1 up, then
    // 0 up to start; backward start - 1 down to 0, then the top down to start.
    if (forward) {
        for (std::uint64_t c = start + 1; c < seeable; ++c) {
            if (shown(c)) return c;
        }
        for (std::uint64_t c = 0; c <= start && c < seeable; ++c) {
            if (shown(c)) return c;
        }
    } else {
        for (std::uint64_t c = std::min(start, seeable); c-- > 0;) {
            if (shown(c)) return c;
        }
        for (std::uint64_t c = seeable; c-- > start;) {
            if (shown(c)) return c;
        }
    }
    return std::nullopt;
}

}  // namespace

void PrintCgMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "PrintCG");
    if (const auto& s = base_.settings) {
        return_one_ = s->get_int("returnOneLookCGSet", 0) != 0;
        fade_enabled_ = s->get_int("sabunFade", 1) != 0;
        const std::int32_t time = s->get_int("sabunFadeTime", 15);
        fade_duration_ = time < 2 ? 1 : time;
    }
    if (auto bytes = ctx.vfs.read("spt\\cgVoice.xtx", kMaxListFileBytes)) {
        voices_ = CgVoiceList::read(*bytes);
    }
    previous_.reset();
    fade_running_ = false;
    fade_counter_ = fade_duration_;
    load_current(ctx);
    base_.begin_fade_in();
}

void PrintCgMode::leave(ModeContext& ctx) {
    stop_voice(ctx.mixer.voice);
    // The screen object outlives its visit: a name as long as its list file is not kept while
    // the pages read their own names, nor a picture while the thumbnail pages decode theirs
    // (entering again loads the picture afresh).
    drop_label();
    current_.reset();
    previous_.reset();
}

void PrintCgMode::drop_label() {
    // Exchanged, not assigned: a string assigned an empty one keeps its storage.
    (void)std::exchange(label_, std::string());
    (void)std::exchange(label_layout_, markup::CompactLayout{});
    name_at_ = name_size_ = 0;
    label_offset_.reset();
}

void PrintCgMode::load_current(ModeContext& ctx) {
    const ListTable& table = ctx.content.cg_lists;
    const std::uint64_t row = table.current_row;
    const std::uint64_t cell = table.current_cell;
    // The last cell's label and layout go before the new name is read.
    drop_label();
    loaded_row_ = row;
    loaded_cell_ = cell;
    compose_label(ListTable::cell_name(table, row, cell).value_or(""), row, cell);
    // The picture shown goes first, so it and the next are never decoded side by side.
    current_.reset();
    current_ = load_picture(ctx.vfs, current_name());
    const ListTable::Params p = ListTable::cell_params(table, row, cell);
    if (current_) {
        content_width_ = current_->width;
        content_height_ = current_->height;
    } else {
        content_width_ = std::int64_t{std::max(p.h_first, 1)} * ctx.width;
        content_height_ = std::int64_t{std::max(p.v_first, 1)} * ctx.height;
    }
    manual_x_ = manual_y_ = 0;
    dragging_ = manual_ = false;
    scroll_x_ = content_width_ > ctx.width;
    scroll_y_ = content_height_ > ctx.height;
    direction_x_ = std::max(p.h_direction, 0);
    direction_y_ = std::max(p.v_direction, 0);
    duration_x_ = p.h_second < 1 ? 60 : p.h_second;
    duration_y_ = p.v_second < 1 ? 60 : p.v_second;
    // The delay is added to the countdown: the picture rests at its start until the counter
    // comes down to the duration.
    counter_x_ = scroll_x_ ? static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{duration_x_} + std::max(p.h_third, 0), INT32_MAX)) : 0;
    counter_y_ = scroll_y_ ? static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{duration_y_} + std::max(p.v_third, 0), INT32_MAX)) : 0;
    if (const auto record = voices_.record_at(row, cell)) play_record_voice(ctx, *record);
}

void PrintCgMode::play_record_voice(ModeContext& ctx, std::size_t record) {
    const std::string_view bytes = voices_.voice_bytes(record);
    if (bytes.empty()) return;
    // Decoding a name can halve it (UTF-16) at most: one longer than this is never found, and a
    // record as long as the list must not be decoded, copied and kept to learn that.
    constexpr std::size_t kDecodedAtMost = 2 * vfs::kMaxNameBytes + 8;
    std::string scratch;
    if (bytes.size() > kDecodedAtMost) {
        // Recorded missing by the path a lookup would take, from its start and its length in the
        // file (the length of its text when it is ASCII).
        VoicePlayer& player = ctx.mixer.voice;
        stop_voice(player);
        const std::string_view head = ListTokens::text_of(bytes.substr(0, 256), scratch);
        std::string path = player.directory + "/";
        path.append(head.substr(0, 2)).append("/").append(head);
        ctx.vfs.note_long_missing(path, player.directory.size() + 2 + std::min<std::size_t>(bytes.size(), 2) + bytes.size() + 4);
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) last_voice_ = vfs::cut_name(bytes);
        return;
    }
    const std::string_view voice = voices_.voice_text(record, scratch);
    if (voice.empty()) return;
    play_voice(ctx.mixer.voice, ctx.vfs, voice);
    // What a test reads back; a name the lookups never take is kept by its start and length.
    last_voice_ = vfs::cut_name(voice);
}

namespace {

constexpr Rgb kLabelColour{220, 235, 255};
// Room after the name for the offset's text, so that a new offset never moves the label.
constexpr std::size_t kOffsetRoom = 64;

void append_offset(std::string& label, std::pair<std::int64_t, std::int64_t> offset) {
    label.append("  offset=(").append(std::to_string(offset.first)).append(",").append(std::to_string(offset.second)).append(")");
}

}  // namespace

void PrintCgMode::compose_label(std::string_view name, std::uint64_t row, std::uint64_t cell) {
    // The label goes through the text markup, where '#' and a digit name a user string;
    // doubled, the sign shows itself before the cell number.
    const std::string head = "CG VIEWER  Chara:" + std::to_string(row + 1) + "  ##" + std::to_string(cell + 1) + "  ";
    std::string label;
    label.reserve(head.size() + name.size() + kOffsetRoom);
    label.append(head).append(name);
    // `name` may be a view of the old label: it is replaced only now.
    label_ = std::move(label);
    name_at_ = head.size();
    name_size_ = name.size();
    label_row_ = row;
    label_cell_ = cell;
    label_offset_.reset();
}

const markup::CompactLayout& PrintCgMode::label_layout(std::pair<std::int64_t, std::int64_t> offset) {
    if (label_offset_ != offset) {
        (void)std::exchange(label_layout_, markup::CompactLayout{});  // the old one goes first
        label_.resize(name_at_ + name_size_);
        append_offset(label_, offset);
        label_layout_ = layout_label(label_, kLabelColour);
        label_offset_ = offset;
    }
    return label_layout_;
}

std::pair<std::int64_t, std::int64_t> PrintCgMode::scroll_offset(std::uint32_t width, std::uint32_t height) const {
    const std::int64_t over_x = std::max<std::int64_t>(content_width_ - width, 0);
    const std::int64_t over_y = std::max<std::int64_t>(content_height_ - height, 0);
    if (manual_) return {std::clamp<std::int64_t>(manual_x_, 0, over_x), std::clamp<std::int64_t>(manual_y_, 0, over_y)};
    return {axis_offset(over_x, duration_x_, counter_x_, direction_x_), axis_offset(over_y, duration_y_, counter_y_, direction_y_)};
}

StepResult PrintCgMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (has_key(in, kEscKey) || right_press(in)) {
        stop_voice(ctx.mixer.voice);
        if (base_.called_from_script) return with_sound(base_.finish_with(StepResult::of(StepCode::ResumeScript)), kCancelSound);
        return change_to(base_, ModeId{16, 0}, kCancelSound);
    }
    const std::int64_t over_x = std::max<std::int64_t>(content_width_ - ctx.width, 0);
    const std::int64_t over_y = std::max<std::int64_t>(content_height_ - ctx.height, 0);
    const bool scrollable = over_x > 0 || over_y > 0;
    enum class Request { None, Next, Previous } request = Request::None;
    if (left_press(in)) {
        if (scrollable && key_held(in, kCtrlKey)) {
            if (!manual_) std::tie(manual_x_, manual_y_) = scroll_offset(ctx.width, ctx.height);
            manual_ = true;
            dragging_ = true;
            anchor_x_ = in.pointer_x;
            anchor_y_ = in.pointer_y;
        } else {
            request = Request::Next;
        }
    } else if (!left_held(in)) {
        dragging_ = false;
    } else if (scrollable && dragging_ && (in.pointer_x != anchor_x_ || in.pointer_y != anchor_y_)) {
        manual_x_ = std::clamp<std::int64_t>(manual_x_ + anchor_x_ - in.pointer_x, 0, over_x);
        manual_y_ = std::clamp<std::int64_t>(manual_y_ + anchor_y_ - in.pointer_y, 0, over_y);
        manual_ = true;
        scroll_x_ = scroll_y_ = false;
        anchor_x_ = in.pointer_x;
        anchor_y_ = in.pointer_y;
    }
    if (request == Request::None) {
        if (has_key(in, kRightKey) || has_key(in, kEnterKey) || in.wheel < 0) request = Request::Next;
        else if (has_key(in, kLeftKey) || in.wheel > 0) request = Request::Previous;
    }
    bool moved = false;
    if (scrollable) {
        const bool up = key_held(in, kUpKey);
        const bool down = key_held(in, kDownKey);
        if (up) manual_y_ = std::clamp<std::int64_t>(manual_y_ - 12, 0, over_y);
        if (down) manual_y_ = std::clamp<std::int64_t>(manual_y_ + 12, 0, over_y);
        if (up || down) {
            manual_ = true;
            moved = true;
        }
    }
    ListTable& table = ctx.content.cg_lists;
    const std::uint64_t row = table.current_row;
    const std::uint64_t old_cell = table.current_cell;
    std::uint64_t new_cell = old_cell;
    if (request != Request::None) {
        if (const auto found = next_shown_cell(table, ctx.system_data, row, old_cell, request == Request::Next)) {
            new_cell = *found;
        }
        table.current_cell = static_cast<std::uint32_t>(new_cell);
    }
    if (request != Request::None && new_cell != old_cell) {
        const std::optional<std::size_t> old_entry = entry_of(table, row, old_cell);
        const std::optional<std::size_t> new_entry = entry_of(table, row, new_cell);
        const bool same_entry = old_entry && new_entry && *old_entry == *new_entry;
        if (return_one_ && !same_entry) {
            stop_voice(ctx.mixer.voice);
            return change_to(base_, ModeId{16, 0}, kCancelSound);
        }
        // A fade of one frame would show the old picture in the frame of the change: it is no fade.
        if (same_entry && !ListTable::cell_offset(table, row, new_cell) && fade_enabled_ && fade_duration_ > 1) {
            previous_ = std::move(current_);
            fade_counter_ = 0;
            fade_running_ = true;
        } else {
            previous_.reset();
            fade_counter_ = fade_duration_;
            fade_running_ = false;
        }
        load_current(ctx);
        return stay(true, request == Request::Next ? kDecideSound : kPageSound);
    }
    if (scroll_x_ && counter_x_ > 0) {
        moved = true;
        if (--counter_x_ == 0) scroll_x_ = false;
    }
    if (scroll_y_ && counter_y_ > 0) {
        moved = true;
        if (--counter_y_ == 0) scroll_y_ = false;
    }
    if (fade_running_ && fade_enabled_ && fade_counter_ < fade_duration_) {
        ++fade_counter_;
        moved = true;
        if (fade_counter_ >= fade_duration_) fade_running_ = false;
    }
    return stay(moved || dragging_);
}

void PrintCgMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    const auto [x, y] = scroll_offset(ctx.width, ctx.height);
    if (!current_) {
        std::fill(fb.pixels.begin(), fb.pixels.end(), rgb(14, 18, 30));
        const ListTable& table = ctx.content.cg_lists;
        if (label_.empty()) {
            // Dropped on leaving: the name of the cell last loaded is read again.
            compose_label(ListTable::cell_name(table, loaded_row_, loaded_cell_).value_or(""), table.current_row,
                          table.current_cell);
        } else if (table.current_row != label_row_ || table.current_cell != label_cell_) {
            compose_label(current_name(), table.current_row, table.current_cell);
        }
        draw_label(fb, ctx.text, 40, 40, label_layout({x, y}), 18);
        finish_frame(base_, fb);
        return;
    }
    const Picture* shown = &*current_;
    if (fade_running_ && fade_enabled_ && fade_counter_ < fade_duration_ && previous_) {
        const std::int64_t m = std::int64_t{fade_counter_} * 100 / fade_duration_;
        if (m < 1) {
            shown = &*previous_;
        } else if (m < 100) {
            cross_fade(fb, *previous_, *current_, x, y, static_cast<std::uint32_t>(m));
            finish_frame(base_, fb);
            return;
        }
    }
    const std::int64_t w = std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{shown->width} - x, 0), fb.width);
    const std::int64_t h = std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{shown->height} - y, 0), fb.height);
    draw_part(fb, *shown, 0, 0, x, y, w, h);
    finish_frame(base_, fb);
}

}  // namespace corvale
