// The movie list of one category: seen movies show their titles and play, the others are locked.

#include <algorithm>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

SelectMovieMode::SelectMovieMode() : MovieListScreen(ModeId{24, 0}, "selectmovie_bg") {}

// Kind 1 carries the category in its first argument. Other kinds, an empty argument list and
// negative numbers leave the present category unchanged.
void SelectMovieMode::apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext&) {
    if (kind == 1 && !args.empty() && args[0] >= 0) category_ = static_cast<std::uint64_t>(args[0]);
}

void SelectMovieMode::enter(ModeContext& ctx) {
    // The category has to be settled before the entries are built, as it decides which seen flags
    // are read. With several valid requests the last one wins, and with none the category of the
    // previous visit stays.
    for (const ModeRequest& request : take_mode_requests(ctx.story, 24)) {
        if (request.kind == 1 && !request.arguments.empty() && request.arguments[0] >= 0) {
            category_ = static_cast<std::uint64_t>(request.arguments[0]);
        }
    }
    load_mode_config(base_, ctx.vfs, "selectMovie");
    // Without settings, the background name, grid size and unlock flag keep the values they
    // already had.
    if (base_.settings) {
        // The default is put back first, so a name from an earlier visit does not linger when the
        // settings give none.
        background_name_ = "selectmovie_bg";
        read_background_name(*base_.settings, background_name_);
        // A grid larger than the screen only makes empty pages; the cap keeps the cell count of
        // a page well inside 32 bits.
        columns_ = settings_count(base_.get_int("blockNumberX", 3), gallery_limits::kMaxCount);
        rows_ = settings_count(base_.get_int("blockNumberY", 3), gallery_limits::kMaxCount);
        unlock_all_ = base_.get_int("allMovieUnlockFlag", 0) != 0;
    }
    background_ = load_picture(ctx.vfs, background_name_);

    const auto& movies = ctx.content.movies.pairs;
    // The entries are rebuilt on each visit, so a movie watched since the last one turns up
    // unlocked.
    entries_.clear();
    entries_.reserve(movies.size());
    for (std::size_t j = 0; j < movies.size(); ++j) {
        Entry entry;
        entry.file_name = movies[j].first;
        // An untitled movie is numbered from one: the third in the list becomes "MOVIE 03".
        entry.label = movies[j].second.empty() ? "MOVIE " + padded(j + 1, 2) : movies[j].second;
        entry.movie = j;
        entry.seen = unlock_all_ || movie_flags::seen(ctx.system_data.movie_flag, category_, j);
        entries_.push_back(std::move(entry));
    }
    paginate(entries_.size(), per_page());
    base_.begin_fade_in();
}

StepResult SelectMovieMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (auto navigated = step_nav(in)) return *navigated;
    // With no entries there is nothing to point at or choose; navigation was already handled
    // above, so the player can still leave.
    if (entries_.empty()) return stay(false);

    const std::size_t cells = per_page();
    hovered_.reset();
    for (std::size_t k = 0; k < cells && std::size_t{page_} * cells + k < entries_.size(); ++k) {
        const auto column = static_cast<std::int32_t>(k % static_cast<std::size_t>(columns_));
        const auto row = static_cast<std::int32_t>(k / static_cast<std::size_t>(columns_));
        // Cells fill a row from left to right: with 3 columns, k = 4 is column 1, row 1, at x 296
        // and y 226. The size and spacing repeat the numbers in draw and must change together with
        // them. Gaps of 20 and 18 pixels keep cells apart, so the search may stop at the first
        // hit.
        if (!inside(in.pointer_x, in.pointer_y, 60 + column * 236, 96 + row * 130, 216, 112)) continue;
        hovered_ = std::size_t{page_} * cells + k;
        if (left_press(in)) return select_movie(*hovered_, ctx);
        break;
    }

    // Left wins when both keys are down, and the cursor stops at either end of the list without
    // wrapping.
    const bool left = has_key(in, kLeftKey) && cursor_ > 0;
    const bool right = !left && has_key(in, kRightKey) && cursor_ + 1 < entries_.size();
    if (left || right) {
        cursor_ = left ? cursor_ - 1 : cursor_ + 1;
        // The page follows the cursor: with 9 cells per page, moving right from entry 8 to 9 turns
        // to page 1. The buttons are told as well, so they agree with the page shown.
        page_ = static_cast<std::uint32_t>(cursor_ / cells);
        set_page(nav_, page_, page_count_);
        return stay(true);
    }
    // The cap keeps a cursor wider than size_t from wrapping round to a valid entry; select_movie
    // then rejects it as out of range.
    if (has_key(in, kEnterKey)) return select_movie(static_cast<std::size_t>(std::min<std::uint64_t>(cursor_, SIZE_MAX)), ctx);
    return stay(false);
}

StepResult SelectMovieMode::select_movie(std::size_t index, ModeContext& ctx) {
    if (index >= entries_.size()) return stay(false);
    if (!entries_[index].seen) return stay(false, kCancelSound);
    cursor_ = index;
    // The playback screen gets its category and movie number through this queued request, so it
    // must be in place when that mode is entered.
    ctx.story.mode_commands.push_back(ModeRequest{
        ModeId{25, 0}, 1, {static_cast<std::int32_t>(category_), static_cast<std::int32_t>(entries_[index].movie)}});
    return change_to(base_, ModeId{25, 0}, kDecideSound);
}

// Back to where the list was opened from; after a movie that is the playback screen, so the
// extras menu instead.
StepResult SelectMovieMode::leave_screen() {
    ModeId target = base_.return_target;
    if (target.mode == 24 || target.mode == 25) target.mode = mode_numbers::kExtras;
    return change_to(base_, target, kCancelSound);
}

void SelectMovieMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    draw_picture_or_fill(fb, background_, 0x101A24u);
    draw_label(fb, ctx.text, 48, 32, "MOVIE GALLERY - CATEGORY " + padded(category_ + 1, 2), 20, Rgb{220, 245, 255});
    const std::size_t cells = per_page();
    for (std::size_t k = 0; k < cells && std::size_t{page_} * cells + k < entries_.size(); ++k) {
        const std::size_t e = std::size_t{page_} * cells + k;
        const auto column = static_cast<std::int32_t>(k % static_cast<std::size_t>(columns_));
        const auto row = static_cast<std::int32_t>(k / static_cast<std::size_t>(columns_));
        const std::int32_t x = 60 + column * 236, y = 96 + row * 130;
        const Entry& entry = entries_[e];
        // A locked movie is drawn the same way even under the pointer or cursor, and its title
        // stays hidden.
        if (!entry.seen) {
            geo::blend_rect(fb, x, y, 216, 112, 34, 38, 44, 88);
            draw_label(fb, ctx.text, x + 12, y + 42, "LOCKED", 16, Rgb{140, 140, 150});
            continue;
        }
        // An empty hovered_ equals no index, so without a pointer hit the cursor's entry alone is
        // lit.
        if (hovered_ == e || cursor_ == e) {
            geo::blend_rect(fb, x, y, 216, 112, 76, 148, 185, 88);
        } else {
            geo::blend_rect(fb, x, y, 216, 112, 44, 72, 96, 88);
        }
        draw_label(fb, ctx.text, x + 12, y + 42, entry.label, 16, Rgb{255, 255, 255});
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
