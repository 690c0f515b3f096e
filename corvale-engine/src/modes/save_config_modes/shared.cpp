/*
 * Holds what the slot screens share: reading their layout, listing the slots of a page, and
 * drawing that page. load_slot_config takes sizes from a data file and then lets the mode's
 * settings override them. list_slots_into turns the tab, page number and page size into entries
 * with text and thumbnails, so the configuration has to be loaded before it. LoadMode::draw_page
 * then paints those entries, with the comment box or overwrite question on top. Positions from
 * settings are unchecked 32-bit values, so sums with them are mostly made in 64 bits and narrowed
 * afterwards.
 */
#include "modes/save_config_modes/shared.hpp"

#include <string>
#include <utility>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/namelist.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/text/font.hpp"

namespace corvale {

// A configured button whose picture failed to load still takes hits over its area, although
// draw_page paints nothing for it.
bool PictureButton::hit(std::int32_t px, std::int32_t py) const {
    return configured && save_config_modes::inside(px, py, x, y, width, height);
}

namespace save_config_modes {

// Wraps at both ends and treats a hidden cursor as standing on entry 0: with 10 entries, Up then
// goes to 9 and Down to 1. Adding the length before taking 1 keeps the unsigned index from
// wrapping below zero. An empty page leaves the cursor alone, which also avoids a remainder by
// zero.
bool move_slot_cursor(SlotPage& page, const InputSnapshot& in) {
    const std::size_t length = page.entries.size();
    if (length == 0) return false;
    if (has_key(in, kUpKey)) {
        page.cursor = ((page.cursor_shown ? page.cursor : 0) + length - 1) % length;
    } else if (has_key(in, kDownKey)) {
        page.cursor = (page.cursor_shown ? page.cursor + 1 : 1) % length;
    } else {
        return false;
    }
    page.cursor_shown = true;
    return true;
}

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14. A zero or negative
// size contains nothing, and the 64-bit sums keep a rectangle near the end of the range from
// overflowing.
bool inside(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int64_t w, std::int64_t h) {
    return px >= x && py >= y && px < std::int64_t{x} + w && py < std::int64_t{y} + h;
}

// One enabled layer or one usable picture is enough. draw_page uses the answer to choose between
// the story as backdrop and a plain colour.
bool story_shows_anything(const EffectStack& effects) {
    return std::any_of(effects.layers.begin(), effects.layers.end(), [](const EffectLayer& l) { return l.enabled != 0; }) ||
           std::any_of(effects.pictures.begin(), effects.pictures.end(), [](const Picture& p) { return stack::usable(p); });
}

void fill(Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour) {
    fb.fill_rect(x, y, w, h, colour);
}
void fill(Framebuffer& fb, const Rect& r, std::uint32_t colour) { fb.fill_rect(r.x, r.y, r.width, r.height, colour); }

// Positions drawn at offsets from settings, which may lie anywhere in 32 bits: summed in 64 and
// held at the 32-bit ends, which are far off the frame either way.
std::int32_t at(std::int64_t position) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, INT32_MIN, INT32_MAX));
}

void text_clipped(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view t, std::int32_t size,
                  std::uint32_t colour, const Rect& clip) {
    const Rect previous = ctx.framebuffer.clip;
    // Narrowed to the part of the rectangle inside the previous clip.
    const std::int64_t left = std::max<std::int64_t>(clip.x, previous.x);
    const std::int64_t top = std::max<std::int64_t>(clip.y, previous.y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{clip.x} + clip.width, std::int64_t{previous.x} + previous.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{clip.y} + clip.height, std::int64_t{previous.y} + previous.height);
    // Leaves before the clip is replaced, so there is nothing to restore on this path. Otherwise a
    // box from 422 to 538 inside a clip ending at 500 is narrowed to a width of 78.
    if (right <= left || bottom <= top) return;
    ctx.framebuffer.clip = Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
    ctx.text.draw_text(ctx.framebuffer, x, y, t, size, colour);
    ctx.framebuffer.clip = previous;
}

void text(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view t, std::int32_t size, std::uint32_t colour) {
    ctx.text.draw_text(ctx.framebuffer, x, y, t, size, colour);
}

std::int32_t text_width(ModeContext& ctx, std::string_view t, std::int32_t size) {
    // The size is clamped while still signed; a negative one would turn into a huge number in the
    // conversion.
    return ctx.text.measure_text(t, static_cast<std::uint32_t>(std::clamp(size, 6, 72)), 0);
}

// Has to be the last drawing call of a frame, because the fade must cover everything painted
// before it. The whole frame is marked as changed.
void finish_frame(const ModeBase& base, Framebuffer& fb) {
    base.draw_fade(fb);
    fb.dirty.set_full();
}

void draw_question_panel(ModeContext& ctx, const ConfirmButtons& confirm, std::string_view question,
                         std::int32_t text_dx, std::int32_t text_size, std::int32_t ok_dx, std::int32_t cancel_dx) {
    const std::int32_t w = static_cast<std::int32_t>(ctx.width);
    const std::int32_t h = static_cast<std::int32_t>(ctx.height);
    const std::int32_t px = (w - 440) / 2;
    const std::int32_t py = (h - 160) / 2;
    geo::blend_rect(ctx.framebuffer, px, py, 440, 170, 10, 14, 24, 92);
    text(ctx, px + text_dx, py + 36, question, text_size, 0xFFFFFF);
    // The panel is centred from the frame size, but the buttons are painted at the rectangles
    // stored in confirm, so they do not follow the panel by themselves.
    const Rect ok = confirm.ok.rect;
    const Rect cancel = confirm.cancel.rect;
    fill(ctx.framebuffer, ok, rgb(60, 130, 80));
    text_clipped(ctx, ok.x + ok_dx, ok.y + 10, "OK", text_size, 0xFFFFFF, ok);
    fill(ctx.framebuffer, cancel, rgb(130, 60, 60));
    text_clipped(ctx, cancel.x + cancel_dx, cancel.y + 10, "CANCEL", text_size, 0xFFFFFF, cancel);
}

StepResult back_result(ModeBase& base) {
    return with_sound(base.end_screen(), kCancelSound);
}

// Widens but never cuts: 7 at width 3 gives "007", while 1234 stays "1234". The width must not be
// negative, since it is converted to an unsigned size.
std::string padded(std::uint64_t value, int width) {
    std::string digits = std::to_string(value);
    if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

namespace {

// A signed value zero-padded as "{:02}" pads it: the sign counts toward the width and the zeros
// follow it, so -5 stays "-5" and 5 becomes "05".
std::string signed_padded(std::int64_t value, int width) {
    const bool negative = value < 0;
    // The subtraction is done unsigned because negating the lowest 64-bit value as a signed number
    // would overflow.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string text(negative ? "-" : "");
    text += padded(magnitude, width - (negative ? 1 : 0));
    return text;
}

}  // namespace

// ---- Slot pages ----

std::optional<Picture> load_save_picture(const Vfs& vfs, std::string_view raw) {
    // Settings may give the name with or without the extension, even repeated, so "cur" and
    // "cur.dwq" lead to the same files. Only all-lower and all-upper endings are stripped.
    std::string_view name = utf8::trim_space(raw);
    while (name.ends_with(".dwq")) name.remove_suffix(4);
    while (name.ends_with(".DWQ")) name.remove_suffix(4);
    if (name.empty()) return std::nullopt;
    const std::string n(name);
    // The folders are tried in this order and the first file that both reads and decodes wins; a
    // damaged one does not stop the search.
    for (const std::string& path : {"dwq\\sys\\" + n + ".dwq", "dwq\\" + n + ".dwq", "dwq\\ta\\" + n + ".dwq", n + ".dwq"}) {
        auto bytes = vfs.read(path, dwq::kMaxFileBytes);
        if (!bytes) continue;
        if (auto picture = dwq::decode(*bytes)) return std::move(*picture);
    }
    return std::nullopt;
}

namespace {

// Gives null for a missing key, which lets callers tell an absent setting from one that equals the
// default of get_int.
const std::string* find_key(const KeyValueList& list, std::string_view key) {
    const auto pair = list.pairs.index_of(key);
    return pair ? list.pairs.value_at(*pair) : nullptr;
}

bool has_key_named(const KeyValueList& list, std::string_view key) { return find_key(list, key) != nullptr; }

}  // namespace

PictureButton load_button_set(const KeyValueList& settings, std::string_view prefix, const Vfs& vfs) {
    PictureButton button;
    const std::string p(prefix);
    const std::string* name = find_key(settings, p + "fileName");
    // The file name key alone decides whether the button exists; without it the other keys of the
    // prefix are not read.
    if (name == nullptr) return button;
    button.configured = true;
    button.picture = load_save_picture(vfs, *name);
    button.x = settings.get_int(p + "PrintX", 0);
    button.y = settings.get_int(p + "PrintY", 0);
    const std::int32_t w = button.picture ? static_cast<std::int32_t>(std::min<std::uint32_t>(button.picture->width, INT32_MAX)) : 100;
    // The default height is a quarter of the picture's, so a 120 by 128 picture gives a 120 by 32
    // button. Without a picture the button defaults to 100 by 32.
    const std::int32_t h =
        button.picture ? static_cast<std::int32_t>(std::min<std::uint32_t>(button.picture->height, INT32_MAX) / 4) : 32;
    button.width = std::max(settings.get_int(p + "SizeX", w), 1);
    button.height = std::max(settings.get_int(p + "SizeY", h), 1);
    // The offset inside the picture from which the hovered look is copied. Left at 0, 0, the
    // button looks the same with the pointer over it.
    button.hover_x = settings.get_int(p + "PicSrcX2", 0);
    button.hover_y = settings.get_int(p + "PicSrcY2", 0);
    return button;
}

// Missing keys mostly keep the value already in c or page, so both must hold usable defaults on
// entry. The is_save flag affects nothing but which cursor picture is loaded.
void load_slot_config(SlotScreenConfig& c, SlotPage& page, const ModeBase& base, const Vfs& vfs, bool is_save) {
    static constexpr std::pair<const char*, bool> kDatafile[] = {
        {"init2\\datafile.fxf", true}, {"init2\\datafile.xtx", false}, {"init\\datafile.fxf", true}, {"init\\datafile.xtx", false}};
    for (const auto& [path, inverted] : kDatafile) {
        auto bytes = vfs.read(path, kMaxListFileBytes);
        // The first file that can be read is the only one used: the break below ends the search
        // even if it lacks some of the keys. The flag beside each path is handed to the parser,
        // and is set for the .fxf files.
        if (!bytes) continue;
        const KeyValueList d = KeyValueList::parse(std::move(*bytes), inverted);
        const std::int32_t aw = d.get_int("areaSizeX", 0);
        const std::int32_t ah = d.get_int("areaSizeY", 0);
        // A size counts only when both sides are positive. Setting area also switches draw_page to
        // the layout where the thumbnail and label lie inside a tinted block.
        if (aw > 0 && ah > 0) {
            c.block_width = aw;
            c.block_height = ah;
            c.area = true;
        }
        const std::int32_t pw = d.get_int("picSizeX", 0);
        const std::int32_t ph = d.get_int("picSizeY", 0);
        if (pw > 0 && ph > 0) {
            c.thumb_width = pw;
            c.thumb_height = ph;
        }
        // Either key is enough to replace both offsets; the one left out becomes 6 rather than
        // keeping its earlier value.
        if (has_key_named(d, "picPrintX") || has_key_named(d, "picPrintY")) {
            c.thumb_x = d.get_int("picPrintX", 6);
            c.thumb_y = d.get_int("picPrintY", 6);
        }
        if (const std::string* cursor = find_key(d, is_save ? "filenameSaveCursor" : "filenameLoadCursor")) {
            c.cursor = load_save_picture(vfs, *cursor);
        }
        break;
    }
    // Without settings the grid, page count and buttons stay as they were, though the sizes from
    // the data file still apply.
    if (!base.settings) return;
    const KeyValueList& s = *base.settings;
    auto at_least_one = [](std::int32_t v) { return v < 2 ? 1 : v; };
    // The longer key wins over the shorter one, and the present value is the last resort. Columns
    // and rows are held between 1 and kMaxGrid, so per_page is never zero and draw_page can divide
    // by the column count.
    c.columns = std::min(at_least_one(s.get_int("blockNumberX", s.get_int("blockX", c.columns))), SlotScreenConfig::kMaxGrid);
    c.rows = std::min(at_least_one(s.get_int("blockNumberY", s.get_int("blockY", c.rows))), SlotScreenConfig::kMaxGrid);
    page.per_page = static_cast<std::uint32_t>(c.columns * c.rows);
    page.page_count = static_cast<std::uint32_t>(at_least_one(s.get_int("page", s.get_int("pageMax", static_cast<std::int32_t>(page.page_count)))));
    c.print_x = s.get_int("printX", c.print_x);
    c.print_y = s.get_int("printY", c.print_y);
    const std::int32_t raw_next_x = s.get_int("nextX", c.next_x);
    const std::int32_t raw_next_y = s.get_int("nextY", c.next_y);
    c.next_x = at_least_one(raw_next_x);
    c.next_y = at_least_one(raw_next_y);
    // Compared as unsigned, a negative size counts as enormous, so the other value is taken: -1
    // against 100 gives 100.
    auto unsigned_min = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::uint32_t>(a) <= static_cast<std::uint32_t>(b) ? a : b;
    };
    // Sizes in the settings beat those of the data file. If neither gives one, the block is
    // limited to the step between blocks less 8: a step of 200 allows 192, and a step below 24
    // allows 16.
    if (has_key_named(s, "sizeX") || has_key_named(s, "sizeY")) {
        c.block_width = std::max(s.get_int("sizeX", c.block_width), 16);
        c.block_height = std::max(s.get_int("sizeY", c.block_height), 16);
    } else if (!c.area) {
        c.block_width = unsigned_min(c.block_width, std::max(raw_next_x, 24) - 8);
        c.block_height = unsigned_min(c.block_height, std::max(raw_next_y, 24) - 8);
    }
    // Applied whatever the source of the size, to leave a gap of 4 between neighbours: a step of
    // 200 limits the block to 196. The floor of 16 takes precedence, so very small steps can still
    // make blocks overlap.
    if (c.columns >= 2) c.block_width = unsigned_min(c.block_width, std::max(c.next_x - 4, 16));
    if (c.rows >= 2) c.block_height = unsigned_min(c.block_height, std::max(c.next_y - 4, 16));
    c.warning = s.get_int("warningPrintFlag", s.get_int("warningFlag", c.warning ? 1 : 0)) != 0;
    c.quick_slot = std::max(s.get_int("quickSaveSlot", c.quick_slot), 0);
    c.first_auto_slot = std::max(s.get_int("autoSaveBaseSlot", c.first_auto_slot), 0);
    c.auto_count = at_least_one(s.get_int("autoSaveCount", c.auto_count));
    c.comment_input = s.get_int("commentInputFlag", c.comment_input ? 1 : 0) != 0;
    c.back = load_button_set(s, "Back", vfs);
    c.up = load_button_set(s, "Up", vfs);
    c.down = load_button_set(s, "Down", vfs);
    c.page_text_x = s.get_int("pagePrintX", c.page_text_x);
    c.page_text_y = s.get_int("pagePrintY", c.page_text_y);
    // The tabs of the drawn header reach down to y 72, so the first row of blocks starts at 82 or
    // lower.
    if (c.built_in_header()) c.print_y = std::max(c.print_y, 82);
}

// Takes the first text that is not blank, without its outer spaces, from text32 and then the first
// four of texts256. An empty result makes list_slots_into try the remaining four.
std::string slot_comment(const GameStatus& status) {
    for (const std::string* t : {&status.text32, &status.texts256[0], &status.texts256[1], &status.texts256[2],
                                 &status.texts256[3]}) {
        if (!utf8::trim_space(*t).empty()) return std::string(utf8::trim_space(*t));
    }
    return {};
}

// Starts from an empty vector, so it has no earlier pixel memory to reuse; a caller that lists
// repeatedly gains by keeping its vector and calling list_slots_into.
std::vector<SlotEntry> list_slots(const SlotScreenConfig& c, const SlotPage& page, const SaveStorage& storage,
                                  const SaveNaming& naming) {
    std::vector<SlotEntry> entries;
    list_slots_into(entries, c, page, storage, naming);
    return entries;
}

// Replaces the contents of entries, but first takes the pixel buffers out of them. A slot that
// cannot be loaded still gets an entry, with present left unset, so the position in the vector
// matches the block on screen.
void list_slots_into(std::vector<SlotEntry>& entries, const SlotScreenConfig& c, const SlotPage& page,
                     const SaveStorage& storage, const SaveNaming& naming) {
    std::vector<std::uint64_t> slots;
    if (page.tab == 1) {
        slots.push_back(static_cast<std::uint64_t>(c.quick_slot));
    } else if (page.tab == 2) {
        // Tab 2 has no further pages, so with 20 automatic slots and 10 blocks just the first 10
        // are listed.
        const std::uint64_t n = std::min<std::uint64_t>(page.per_page, static_cast<std::uint64_t>(c.auto_count));
        for (std::uint64_t i = 0; i < n; ++i) slots.push_back(static_cast<std::uint64_t>(c.first_auto_slot) + i);
    } else {
        // Page 2 with 10 per page lists slots 20 to 29. The product is made in 64 bits so that a
        // high page number cannot wrap.
        for (std::uint64_t i = 0; i < page.per_page; ++i) slots.push_back(std::uint64_t{page.page} * page.per_page + i);
    }
    // The thumbnails listed before lend their pixel memory to this listing: freed, half a
    // megabyte of it would go back to the system and be faulted in again page by page.
    std::vector<std::vector<std::uint32_t>> spare;
    for (SlotEntry& e : entries) {
        if (e.thumbnail && e.thumbnail->pixels.capacity() > 0) spare.push_back(std::move(e.thumbnail->pixels));
    }
    entries.clear();
    entries.reserve(slots.size());
    // Most slots of a page are usually missing, and each missing name is looked for ignoring
    // case in a listing of the save folder: one listing serves the whole page.
    const SaveListingScope one_listing(storage);
    // Shared by all slots of the page. The entry copies from it only after a successful load, so a
    // missing slot does not show the text of the one before.
    SlotSummary header;
    for (std::uint64_t slot : slots) {
        SlotEntry e;
        e.slot = slot;
        // A spare buffer is needed only when the header has none, as happens after its pixels
        // moved into an entry.
        if (header.thumbnail.pixels.capacity() == 0 && !spare.empty()) {
            header.thumbnail.pixels = std::move(spare.back());
            spare.pop_back();
        }
        if (GameSave::load_header_into(naming, storage, slot, header)) {
            const GameStatus& st = header.status;
            const TimeBlock& t = st.saved_at;
            // A year below 1 counts as no date. The string then stays empty, and the narrow and
            // area layouts print the slot number instead.
            if (t.year() >= 1) {
                // The stored values as they are, a negative one with its sign: the date shows
                // what the slot holds.
                e.date = signed_padded(t.year(), 4) + "/" + signed_padded(t.month(), 2) + "/" + signed_padded(t.day(), 2) +
                         " " + signed_padded(t.hour(), 2) + ":" + signed_padded(t.minute(), 2);
            }
            // Both numbers must be positive, which also makes the unsigned conversion exact: 3 and
            // 7 give "03/07".
            if (st.t[0] >= 1 && st.t[1] >= 1) {
                e.pair = padded(static_cast<std::uint64_t>(st.t[0]), 2) + "/" + padded(static_cast<std::uint64_t>(st.t[1]), 2);
            }
            e.comment = slot_comment(st);
            if (e.comment.empty()) {
                // Unlike the result of slot_comment, these later texts are kept with their outer
                // spaces.
                for (std::size_t i = 4; i < 8 && e.comment.empty(); ++i) {
                    if (!utf8::trim_space(st.texts256[i]).empty()) e.comment = st.texts256[i];
                }
            }
            e.second = st.text16_1;
            SlotThumbnail& th = header.thumbnail;
            // A buffer shorter than its stated size is refused, because drawing would read past
            // its end: 160 by 120 needs at least 19200 pixels.
            if (th.width > 0 && th.height > 0 && th.pixels.size() >= std::size_t{th.width} * th.height) {
                Picture p;
                p.width = th.width;
                p.height = th.height;
                // Leaves the header with an empty vector, whose zero capacity tells the next round
                // to hand it a spare buffer.
                p.pixels = std::exchange(th.pixels, {});
                p.visible = Rect{0, 0, static_cast<std::int32_t>(th.width), static_cast<std::int32_t>(th.height)};
                e.thumbnail = std::move(p);
            }
            e.present = true;
        }
        entries.push_back(std::move(e));
    }
}

void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t src_x,
                       std::int32_t src_y, std::int32_t w, std::int32_t h) {
    core_modes::draw_picture_part(fb, picture, x, y, src_x, src_y, w, h);
}

}  // namespace save_config_modes

// ---- The slot page drawing of both slot screens ----

void LoadMode::draw_page(ModeContext& ctx, const char* title, std::uint32_t background, const std::string* question,
                         const InputBox* input) {
    using namespace save_config_modes;
    Framebuffer& fb = ctx.framebuffer;
    const SlotScreenConfig& c = config_;
    const InputSnapshot& in = ctx.input;
    // With story pictures active they are redrawn as the backdrop, and the area layout blends its
    // blocks over them; otherwise the frame is cleared to the given colour.
    const bool translucent = story_shows_anything(ctx.effects);
    if (translucent) {
        ctx.effects.draw_all(fb);
    } else {
        fill(fb, 0, 0, fb.signed_width(), std::max(fb.height, 0), background);
    }

    // Header.
    auto draw_button = [&](const PictureButton& b) {
        if (!b.has_picture()) return;
        const bool hover = inside(in.pointer_x, in.pointer_y, b.x, b.y, b.width, b.height);
        draw_picture_part(fb, *b.picture, b.x, b.y, hover ? b.hover_x : 0, hover ? b.hover_y : 0, b.width, b.height);
    };
    const std::string page_text = padded(std::uint64_t{page_.page} + 1, 2) + "/" + padded(page_.page_count, 2);
    // A picture for Back or Up replaces the whole drawn header, including title and tabs. A
    // picture for Down alone does not.
    if (c.back.has_picture() || c.up.has_picture()) {
        draw_button(c.back);
        draw_button(c.up);
        draw_button(c.down);
        text(ctx, c.page_text_x, at(std::int64_t{c.page_text_y} + 2), page_text, 15, rgb(255, 238, 220));
    } else {
        text(ctx, 40, 14, title, 18, 0xFFFFFF);
        const std::string label = page_.tab == 0 ? "PAGE " + page_text : page_.tab == 1 ? "QUICK" : "AUTO";
        // Centres the label in the 116-wide box at x 422: a width of 60 leaves 28 on each side, so
        // it starts at 450. A label too wide for the box starts at its left edge and is clipped.
        const std::int32_t offset = (116 - text_width(ctx, label, 13)) / 2;
        text_clipped(ctx, offset < 1 ? 422 : 422 + offset, 51, label, 13, rgb(255, 230, 220), Rect{422, 44, 116, 28});
        auto centred = [&](const Rect& box, std::string_view label_text, std::int32_t y, std::int32_t size) {
            // Keeps a margin of 4 on the left when the text nearly fills the box, so a long label
            // loses its end and not its beginning.
            const std::int32_t dx = (box.width - text_width(ctx, label_text, size)) / 2;
            text_clipped(ctx, dx < 5 ? box.x + 4 : box.x + dx, y, label_text, size, 0xFFFFFF, box);
        };
        static constexpr std::pair<Rect, const char*> kTabs[] = {
            {Rect{40, 44, 88, 28}, "NORMAL"}, {Rect{134, 44, 82, 28}, "QUICK"}, {Rect{222, 44, 78, 28}, "AUTO"}};
        for (std::int32_t t = 0; t < 3; ++t) {
            fill(fb, kTabs[t].first, t == page_.tab ? rgb(70, 110, 180) : rgb(40, 48, 68));
            centred(kTabs[t].first, kTabs[t].second, 51, 13);
        }
        // The other two tabs show a single page, so they get no buttons for turning it.
        if (page_.tab == 0) {
            for (const auto& [box, label_text] : {std::pair{Rect{350, 44, 68, 28}, "< PREV"}, std::pair{Rect{542, 44, 68, 28}, "NEXT >"}}) {
                fill(fb, box, rgb(50, 62, 92));
                centred(box, label_text, 52, 12);
            }
        }
    }

    // Slot blocks.
    const std::int32_t bw = c.block_width;
    const std::int32_t bh = c.block_height;
    for (std::size_t i = 0; i < page_.entries.size(); ++i) {
        const SlotEntry& e = page_.entries[i];
        // Blocks fill row by row: with 3 columns, entry 4 lands in column 1 of row 1.
        const std::int64_t column = static_cast<std::int64_t>(i % static_cast<std::size_t>(c.columns));
        const std::int64_t row = static_cast<std::int64_t>(i / static_cast<std::size_t>(c.columns));
        const std::int64_t x64 = std::int64_t{c.print_x} + column * c.next_x;
        const std::int64_t y64 = std::int64_t{c.print_y} + row * c.next_y;
        // Skipped and not clamped, since clamping would pull a far-off block to a place it does
        // not belong.
        if (x64 > INT32_MAX || y64 > INT32_MAX || x64 < INT32_MIN || y64 < INT32_MIN) continue;
        const auto x = static_cast<std::int32_t>(x64);
        const auto y = static_cast<std::int32_t>(y64);
        const bool selected = page_.cursor_shown && page_.cursor == i;
        const Rect block{x, y, bw, bh};
        const std::string number = padded(e.slot + 1, 3);
        if (c.area) {
            const std::uint32_t colour = selected ? rgb(64, 96, 150) : e.present ? rgb(24, 34, 56) : rgb(16, 22, 36);
            const std::int32_t percent = selected ? 55 : e.present ? 45 : 38;
            if (translucent) {
                geo::blend_rect(fb, x, y, bw, bh, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, percent);
            } else {
                fill(fb, block, colour);
            }
            const std::int32_t tx = at(std::int64_t{x} + c.thumb_x);
            const std::int32_t ty = at(std::int64_t{y} + c.thumb_y);
            // The thumbnail may use just the width right of its offset: a block of 160 with offset
            // 6 leaves 154. A negative offset adds no room, and one beyond the block gives a
            // negative size, which the copy below checks for.
            const std::int32_t tw = at(std::min<std::int64_t>(std::int64_t{bw} - std::max(c.thumb_x, 0), c.thumb_width));
            const std::int32_t th = at(std::min<std::int64_t>(std::int64_t{bh} - std::max(c.thumb_y, 0), c.thumb_height));
            if (!e.thumbnail) {
                geo::blend_rect(fb, tx, ty, tw, th, 12, 16, 28, 60);
            } else {
                // Nothing is scaled: a larger thumbnail is cropped at the right and bottom, a
                // smaller one leaves the rest of its area as it was.
                const auto w = std::min<std::int64_t>(tw, e.thumbnail->width);
                const auto h = std::min<std::int64_t>(th, e.thumbnail->height);
                if (w > 0 && h > 0) {
                    blitter::copy(fb, tx, ty, 0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                                  blitter::pixels_of(*e.thumbnail), e.thumbnail->width);
                }
            }
            // Drawn after the thumbnail and before the label, so the cursor picture lies over the
            // image without hiding the text.
            if (selected && c.cursor) draw_picture_part(fb, *c.cursor, x, y, 0, 0, bw, bh);
            if (e.present && !e.date.empty()) {
                text_clipped(ctx, at(std::int64_t{x} + 8), at(std::int64_t{y} + bh - 17), padded(e.slot + 1, 2) + " " + e.date, 11, 0xFFFFFF, block);
            } else if (e.present) {
                text_clipped(ctx, at(std::int64_t{x} + 8), at(std::int64_t{y} + bh - 17), "NO." + number, 11, 0xFFFFFF, block);
            } else {
                text_clipped(ctx, at(std::int64_t{x} + 8), at(std::int64_t{y} + bh - 17), "NO." + number + "  EMPTY", 11, rgb(196, 168, 150), block);
            }
            continue;
        }
        fill(fb, block, selected ? rgb(72, 92, 136) : e.present ? rgb(42, 52, 78) : rgb(28, 34, 50));
        auto thumb_area = [&](std::int32_t w, std::int32_t h) {
            const Rect area{at(std::int64_t{x} + 6), at(std::int64_t{y} + 6), w, h};
            if (!e.thumbnail) {
                fill(fb, area, rgb(16, 20, 30));
                return;
            }
            const auto cw = std::min<std::int64_t>(w, e.thumbnail->width);
            const auto ch = std::min<std::int64_t>(h, e.thumbnail->height);
            if (cw > 0 && ch > 0) {
                blitter::copy(fb, area.x, area.y, 0, 0, static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch),
                              blitter::pixels_of(*e.thumbnail), e.thumbnail->width);
            }
        };
        // Wide blocks put the text beside the thumbnail, which takes a third of the width up to
        // 112: a width of 300 gives 100, and the text starts 116 from the block's left edge. At
        // 219 or less the text goes underneath.
        if (bw > 219) {
            const std::int32_t tw = std::min(bw / 3, 112);
            const std::int32_t th = at(std::max<std::int64_t>(std::int64_t{bh} - 12, 8));
            thumb_area(tw, th);
            const std::int32_t lx = at(std::int64_t{x} + 6 + tw + 10);
            if (e.present) {
                text_clipped(ctx, lx, at(std::int64_t{y} + 8), "NO." + number + " " + e.date, 14, 0xFFFFFF, block);
                // The second line shows the comment, else the second text, else the pair. The
                // closing e.second is empty at that point and gives the reference something to
                // bind to.
                const std::string& line2 = !e.comment.empty() ? e.comment : !e.second.empty() ? e.second : e.pair ? *e.pair : e.second;
                text_clipped(ctx, lx, at(std::int64_t{y} + 30), line2, 13, rgb(240, 224, 220), block);
            } else {
                text_clipped(ctx, lx, at(std::int64_t{y} + 8), "NO." + number + " ---- NO DATA ----", 14, rgb(168, 148, 140), block);
            }
        } else {
            // Leaves 28 of the height for the margin and the label line, but never goes below 8
            // for a tiny block.
            thumb_area(at(std::max<std::int64_t>(std::int64_t{bw} - 12, 8)), at(std::max<std::int64_t>(std::int64_t{bh} - 28, 8)));
            if (e.present && !e.date.empty()) {
                text_clipped(ctx, at(std::int64_t{x} + 6), at(std::int64_t{y} + bh - 18), padded(e.slot + 1, 2) + " " + e.date, 12, 0xFFFFFF, block);
            } else if (e.present) {
                text_clipped(ctx, at(std::int64_t{x} + 6), at(std::int64_t{y} + bh - 18), "NO." + number, 12, 0xFFFFFF, block);
            } else {
                text_clipped(ctx, at(std::int64_t{x} + 6), at(std::int64_t{y} + bh - 18), "NO." + number + " EMPTY", 12, rgb(186, 162, 150), block);
            }
        }
    }

    // Painted after the blocks so that it covers them. SaveMode places the entry at 164, 276,
    // which falls inside this panel, below the heading.
    if (input != nullptr) {
        geo::blend_rect(fb, 140, 220, 520, 120, 12, 16, 28, 90);
        text(ctx, 164, 236, "COMMENT (ENTER TO CONFIRM, ESC TO CANCEL):", 14, 0xFFFFFF);
        input->draw(fb, ctx.text);
    }
    if (question != nullptr) {
        geo::blend_rect(fb, 180, 220, 440, 170, 10, 14, 24, 92);
        text(ctx, 210, 256, *question, 16, 0xFFFFFF);
        // Both rectangles come from confirm_, whose buttons the save screen updates with the
        // input, while the panel above has a fixed place; moving one means moving the other.
        const Rect ok = confirm_.ok.rect;
        const Rect cancel = confirm_.cancel.rect;
        fill(fb, ok, rgb(60, 130, 80));
        text_clipped(ctx, ok.x + 42, ok.y + 10, "OK", 16, 0xFFFFFF, ok);
        fill(fb, cancel, rgb(130, 60, 60));
        text_clipped(ctx, cancel.x + 26, cancel.y + 10, "CANCEL", 16, 0xFFFFFF, cancel);
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
