// The results and rankings: entries, descriptions and ranking, and the screen.

#include <algorithm>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

namespace results {

namespace {

// Turns a table of saved numbers and a text list into result entries, ranks the unlocked ones and
// runs the screen that shows them page by page. An entry's value drives the rest: 0 or less is
// locked, 1 is unlocked but not yet announced, and other positive numbers are simply unlocked.
// Entering the screen reads the settings first, since they name the files and set the limits, then
// builds entries, ranking and pages in that order. Stepping then handles the announcement dialog,
// the buttons and the hover, and drawing shows the state those steps leave behind.
constexpr std::size_t kRowTokens = 8;

// A leading '@' marks a slot as having no text. An empty token does not count as marked, so an
// empty name is kept as it is, while an empty voice needs its own test.
bool at_sign(const std::string& token) { return !token.empty() && token.front() == '@'; }

}  // namespace

// Numbers run from 1 in both sources, so the value at index 0 and the first eight tokens are
// skipped. Entry 1 takes values[1], its name from token 8, its voice from token 9 and its
// description from token 10 on; entry 3 starts at token 24. Short or missing input still yields
// the full count of entries, with value 0 and a made-up name.
std::vector<ResultEntry> build_entries(std::span<const std::int32_t> values, const TokenList* tokens,
                                       std::int32_t count, std::int32_t pieces) {
    // The lower bound of 1 means a zero or negative count still gives one entry.
    const std::size_t n_entries = static_cast<std::size_t>(std::clamp(count, 1, gallery_limits::kMaxCount));
    const std::size_t n_pieces = static_cast<std::size_t>(std::clamp(pieces, 1, gallery_limits::kMaxCount));
    // A null list is replaced by a static empty one, so the bounds tests below cover that case too
    // and the reference stays valid.
    static const TokenList kNone;
    const TokenList& list = tokens ? *tokens : kNone;

    std::vector<ResultEntry> entries;
    entries.reserve(n_entries);
    for (std::size_t n = 1; n <= n_entries; ++n) {
        ResultEntry entry;
        entry.position = n - 1;
        entry.value = n < values.size() ? values[n] : 0;
        // Kept apart from value, because acknowledging a result later overwrites value with 2
        // while this number stays as read.
        entry.ranking_value = entry.value;
        const std::size_t row = n * kRowTokens;
        if (row < list.size() && !at_sign(list[row])) {
            entry.name = list[row];
        } else {
            entry.name = "RESULT " + std::to_string(n);
        }
        if (row + 1 < list.size() && !list[row + 1].empty() && !at_sign(list[row + 1])) entry.voice = list[row + 1];
        // The pieces may run on into the next row's tokens, but never past the list's end.
        const std::size_t from = row + 2;
        // With 12 tokens and 4 pieces, entry 1 would want tokens 10 to 13 but gets 10 and 11. A
        // start at or past the end gives an empty range.
        const std::size_t to = from >= list.size() ? from : std::min(list.size(), from + n_pieces);
        for (std::size_t i = from; i < to; ++i) {
            if (!at_sign(list[i])) entry.description += list[i];
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<ResultEntry> build_entries(std::span<const std::int32_t> values, const std::vector<std::string>* tokens,
                                       std::int32_t count, std::int32_t pieces) {
    // The cast picks the TokenList overload; a bare nullptr would fit both overloads equally well
    // and not compile.
    if (tokens == nullptr) return build_entries(values, static_cast<const TokenList*>(nullptr), count, pieces);
    const TokenList list(*tokens);
    return build_entries(values, &list, count, pieces);
}

// Returns indexes into entries, best first, leaving out locked ones. The sort is stable, so ties
// keep list order: ranking values 3, 0, 5, 3 give 2, 0, 3.
std::vector<std::size_t> ranking(const std::vector<ResultEntry>& entries) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value > 0) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].ranking_value > entries[b].ranking_value;
    });
    return order;
}

}  // namespace results

PrintResultMode::PrintResultMode() : PagedListScreen(ModeId{30, 0}, "printresult_bg"), ok_(Rect{340, 330, 120, 38}) {
    // Its buttons sit a little lower than the other galleries'.
    nav_ = NavButtons(Rect{260, 526, 76, 36}, Rect{420, 526, 76, 36}, Rect{660, 526, 100, 36}, 1);
}

void PrintResultMode::enter(ModeContext& ctx) {
    using namespace gallery_modes;
    load_mode_config(base_, ctx.vfs, "printResult");
    description_name_ = "yub\\resultDesc.xtx";
    // Starting from defaults keeps values of an earlier visit from surviving when the settings are
    // absent this time.
    layout_ = Layout{};
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        if (const std::string* next = s.find("nextmode")) {
            const ModeId target = mode_from_name(*next);
            // A negative mode means the name gave no usable target, so the previous one stays.
            if (target.mode >= 0) next_ = target;
        }
        read_background_name(s, background_name_);
        if (const std::string* name = s.find("resultdescname")) description_name_ = *name;
        Layout& l = layout_;
        l.results_max = std::clamp(s.get_int("resultsMax", 20), 1, gallery_limits::kMaxCount);
        l.columns = std::clamp(s.get_int("resultsNumberX", 5), 1, gallery_limits::kMaxCount);
        l.rows = std::clamp(s.get_int("resultsNumberY", 2), 1, gallery_limits::kMaxCount);
        l.x = s.get_int("resultsPrintX", 25);
        l.y = s.get_int("resultsPrintY", 70);
        l.width = std::max(s.get_int("resultsSizeX", 140), 16);
        l.height = std::max(s.get_int("resultsSizeY", 186), 16);
        if (l.width < 17) l.width = 16;
        if (l.height < 17) l.height = 16;
        // The step defaults to the cell size after its lower bound is applied, so cells touch
        // without a gap unless the settings say otherwise.
        l.next_x = s.get_int("resultsNextX", l.width);
        l.next_y = s.get_int("resultsNextY", l.height);
        l.message_x = s.get_int("messagePrintX", 56);
        l.message_y = s.get_int("messagePrintY", 484);
        l.font_size = std::max(s.get_int("messageFontSize", 20), 8);
        // Clamped before the narrowing cast, which would otherwise turn 256 into 0.
        l.colour = {static_cast<std::uint8_t>(std::clamp(s.get_int("messageColorR", 255), 0, 255)),
                    static_cast<std::uint8_t>(std::clamp(s.get_int("messageColorG", 247), 0, 255)),
                    static_cast<std::uint8_t>(std::clamp(s.get_int("messageColorB", 153), 0, 255))};
        l.pieces = std::clamp(s.get_int("messageBlockMax", 4), 1, gallery_limits::kMaxCount);
        l.dialog = s.get_int("dialogFlag", 1) != 0;
        l.voice = s.get_int("voiceFlag", 0) != 0;
        l.voice_wait = std::max(s.get_int("voiceStartWait", 25), 0);
        l.scroll_wait = std::max(s.get_int("scrollStartWait", 150), 0);
        l.scroll_speed = std::max(s.get_int("scrollSpeed", 3), 1);
    }
    background_ = load_picture(ctx.vfs, background_name_);
    const auto tokens = load_text_list(ctx.vfs, description_name_);
    entries_ = results::build_entries(ctx.content.results.file.values, tokens ? &*tokens : nullptr, layout_.results_max,
                                      layout_.pieces);
    ranking_ = results::ranking(entries_);
    paginate(entries_.size(), per_page());
    // Must follow the building of the entries, as the dialog holds an index into them. With the
    // dialog switched off, new results keep the value 1.
    dialog_ = layout_.dialog ? next_new() : std::nullopt;
    ok_.reset();
    hovered_.reset();
    previous_hovered_.reset();
    scroll_ = 0;
    voice_wait_ = layout_.voice_wait;
    base_.begin_fade_in();
}

// Finds the lowest entry still at 1, so several new results are announced one after another in
// list order.
std::optional<std::size_t> PrintResultMode::next_new() const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].value == 1) return i;
    }
    return std::nullopt;
}

// Needs an open dialog, as it reads the index without a test; step calls it under that condition.
// The entry and the value table are both updated, because the screen reads one and the save takes
// the other.
void PrintResultMode::acknowledge(ModeContext& ctx) {
    const std::size_t index = *dialog_;
    // Has to happen before the next search, which would otherwise find the same entry again and
    // keep the dialog open.
    entries_[index].value = 2;
    ValueFile& file = ctx.content.results.file;
    // Undoes the shift made when the entries were built: entry index 0 belongs to values[1].
    const std::size_t row = index + 1;
    if (row < file.values.size()) {
        file.values[row] = 2;
        file.changed = true;
    }
    // The table stays marked changed when the write fails, so the next acknowledgement tries
    // again; the player and the host still hear of it.
    if (auto written = progression::save_value_file(file, ctx.save_storage, ctx.save_naming); !written) {
        ctx.frame_warnings.push_back(FrameWarning{StepCode::Save, 0, std::move(written.error()), false, true});
    }
    dialog_ = layout_.dialog ? next_new() : std::nullopt;
    ok_.reset();
}

// A screen opened by a script hands control back to it; otherwise the configured next mode
// follows.
StepResult PrintResultMode::leave_screen() {
    using namespace gallery_modes;
    if (base_.called_from_script) return with_sound(base_.finish_with(StepResult::of(StepCode::ResumeScript)), kCancelSound);
    return change_to(base_, next_, kCancelSound);
}

// The order of the tests is the priority of input: a running transition first, then the dialog,
// the back button, the page buttons, Escape and last the hover. The first that applies ends the
// step.
StepResult PrintResultMode::step(ModeContext& ctx) {
    using namespace gallery_modes;
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    // While an announcement is up, the other controls get no input, so Escape cannot leave the
    // screen before it is confirmed.
    if (dialog_) {
        if (ok_.update(in).state == 3 || has_key(in, kEnterKey)) {
            acknowledge(ctx);
            return stay(true, kDecideSound);
        }
        return stay(false);
    }
    if (nav_.back.update(in).state == 3) return leave_screen();
    if (auto [changed, page] = nav_.pages.update(in); changed) {
        page_ = page;
        scroll_ = 0;
        return stay(true, kPageSound);
    }
    if (has_key(in, kEscKey)) return leave_screen();

    // The old hover is saved before the new search, so that entering, changing and leaving a cell
    // can be told apart below.
    previous_hovered_ = hovered_;
    hovered_.reset();
    const std::size_t per = per_page();
    for (std::size_t i = 0; i < per && std::size_t{page_} * per + i < entries_.size(); ++i) {
        // Cells fill row by row. With the fallback settings of 5 columns, i = 7 is column 2, row
        // 1, at x = 25 + 2 * 140 = 305 and y = 70 + 186 = 256.
        const std::int64_t column = static_cast<std::int64_t>(i % static_cast<std::size_t>(layout_.columns));
        const std::int64_t row = static_cast<std::int64_t>(i / static_cast<std::size_t>(layout_.columns));
        const std::int64_t x = layout_.x + column * layout_.next_x;
        const std::int64_t y = layout_.y + row * layout_.next_y;
        // The steps come from settings and may be huge, so positions are worked out in 64 bits and
        // cells outside the 32-bit range are skipped before the casts.
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
        if (inside(in.pointer_x, in.pointer_y, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), layout_.width,
                   layout_.height)) {
            hovered_ = std::size_t{page_} * per + i;
            // If small steps make cells overlap, the lowest entry under the pointer wins.
            break;
        }
    }
    if (hovered_) {
        if (hovered_ != previous_hovered_) {
            scroll_ = 0;
            voice_wait_ = layout_.voice_wait;
            return stay(true);
        }
        const ResultEntry& entry = entries_[*hovered_];
        if (entry.value > 0) {
            // Stops at the maximum, since overflowing a signed counter is undefined.
            if (scroll_ < INT32_MAX) ++scroll_;
            // The countdown reaches zero once per hover, so the voice does not repeat. A wait of
            // 25 plays it on the 25th step after the one where the hover began.
            if (layout_.voice && voice_wait_ > 0 && --voice_wait_ == 0 && entry.voice) {
                play_voice(ctx.mixer.voice, ctx.vfs, *entry.voice);
            }
        }
        return stay(false);
    }
    // Runs once when the pointer leaves the cells; on the next step the previous hover is empty
    // too.
    if (previous_hovered_) {
        scroll_ = 0;
        voice_wait_ = layout_.voice_wait;
        if (layout_.voice) stop_voice(ctx.mixer.voice);
        return stay(true);
    }
    return stay(false);
}

void PrintResultMode::draw(ModeContext& ctx) {
    using namespace gallery_modes;
    Framebuffer& fb = ctx.framebuffer;
    draw_picture_or_fill(fb, background_, 0x161424u);
    const auto unlocked = std::count_if(entries_.begin(), entries_.end(), [](const ResultEntry& e) { return e.value > 0; });
    draw_label(fb, ctx.text, 32, 24,
               "RESULTS & RANKINGS  (" + std::to_string(unlocked) + "/" + std::to_string(entries_.size()) + ")", 20,
               Rgb{255, 236, 170});
    const std::size_t per = per_page();
    for (std::size_t i = 0; i < per && std::size_t{page_} * per + i < entries_.size(); ++i) {
        const std::size_t index = std::size_t{page_} * per + i;
        const ResultEntry& entry = entries_[index];
        const std::int64_t column = static_cast<std::int64_t>(i % static_cast<std::size_t>(layout_.columns));
        const std::int64_t row = static_cast<std::int64_t>(i / static_cast<std::size_t>(layout_.columns));
        const std::int64_t x64 = layout_.x + column * layout_.next_x;
        const std::int64_t y64 = layout_.y + row * layout_.next_y;
        // The margins leave room for the label offsets added below, up to 8 across and 80 down,
        // without overflowing 32 bits.
        if (x64 < INT32_MIN || x64 > INT32_MAX - 8 || y64 < INT32_MIN || y64 > INT32_MAX - 80) continue;
        const auto x = static_cast<std::int32_t>(x64), y = static_cast<std::int32_t>(y64);
        const bool open = entry.value > 0;
        if (open && hovered_ == index) {
            geo::blend_rect(fb, x, y, layout_.width, layout_.height, 148, 120, 62, 88);
        } else if (open) {
            geo::blend_rect(fb, x, y, layout_.width, layout_.height, 64, 58, 92, 88);
        } else {
            geo::blend_rect(fb, x, y, layout_.width, layout_.height, 36, 34, 46, 88);
        }
        if (open) {
            draw_label(fb, ctx.text, x + 8, y + 16, entry.name, 14, Rgb{255, 255, 255});
        } else {
            draw_label(fb, ctx.text, x + 8, y + 16, "???", 14, Rgb{130, 130, 145});
        }
        // The ranking dates from entering the screen, so acknowledging a result does not move it.
        // Entries that were locked then are not found and get dashes. If the ranking is 2, 0, 3,
        // entry 0 is at offset 1 and shows rank 2.
        const auto place = std::find(ranking_.begin(), ranking_.end(), index);
        std::string rank = "RANK: ";
        if (place == ranking_.end()) {
            rank += "---";
        } else {
            // Labels go through the text markup, where '#' and a digit name a user string;
            // doubled, it is the sign itself.
            rank += "##";
            rank += std::to_string(place - ranking_.begin() + 1);
        }
        draw_label(fb, ctx.text, x + 8, y + 52, rank, 14, Rgb{255, 224, 120});
        if (open) draw_label(fb, ctx.text, x + 8, y + 80, "VAL: " + std::to_string(entry.value), 14, Rgb{200, 235, 255});
    }
    if (hovered_ && entries_[*hovered_].value > 0 && !entries_[*hovered_].description.empty()) {
        // The description keeps moving left while the entry stays hovered; 64 bits so a long
        // hover cannot wrap it back onto the screen.
        const std::int64_t moved = std::max<std::int64_t>(0, std::int64_t{scroll_} - layout_.scroll_wait) * layout_.scroll_speed;
        // With a wait of 150, a speed of 3 and a start at 56, a count of 160 gives 56 - 10 * 3 =
        // 26.
        const std::int64_t x = std::int64_t{layout_.message_x} - moved;
        // Keeps the cast below in range; text this far to the left is no longer drawn.
        if (x > -(std::int64_t{1} << 30)) {
            draw_label(fb, ctx.text, static_cast<std::int32_t>(x), layout_.message_y, entries_[*hovered_].description,
                       std::clamp(layout_.font_size, 8, 64),
                       Rgb{layout_.colour[0], layout_.colour[1], layout_.colour[2]});
        }
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    // Drawn after the cells and page buttons so that it lies over them.
    if (dialog_) {
        geo::blend_rect(fb, 170, 130, 460, 260, 20, 24, 40, 94);
        draw_label(fb, ctx.text, 220, 175, "NEW RESULT UNLOCKED: " + entries_[*dialog_].name, 18, Rgb{255, 228, 110});
        draw_text_button(fb, ctx.text, ok_, "OK", true);
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
