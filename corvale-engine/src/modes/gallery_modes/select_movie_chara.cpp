// The movie gallery's categories: one cell per category of the movie list with the share of its
// movies the player has seen.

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

namespace {

// Eight cells in four columns make two rows, the lower one ending at y 468. A larger page would
// add rows below that.
constexpr std::size_t kPerPage = 8;
constexpr std::int32_t kColumns = 4;

// Both step and draw take their rectangles from here, so the clickable area matches the picture.
// Cell 5 is column 1, row 1, which gives x 236 and y 300.
Rect cell_rect(std::size_t k) {
    const auto column = static_cast<std::int32_t>(k % kColumns);
    const auto row = static_cast<std::int32_t>(k / kColumns);
    return Rect{64 + column * 172, 110 + row * 190, 152, 168};
}

}  // namespace

SelectMovieCharaMode::SelectMovieCharaMode() : MovieListScreen(ModeId{23, 0}, "selectmoviechara_bg") {}

void SelectMovieCharaMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "selectMovieChara");
    background_name_ = "selectmoviechara_bg";
    // The default name set above stands when there are no settings.
    if (base_.settings) read_background_name(*base_.settings, background_name_);
    background_ = load_picture(ctx.vfs, background_name_);

    const std::vector<std::uint32_t>& sizes = ctx.content.movies.groups;
    // One percentage is kept per category, starting at zero. Drawing takes its number of cells
    // from this vector, while step counts the groups themselves, so the two must have the same
    // length.
    percents_.assign(sizes.size(), 0);
    std::uint64_t seen_all = 0, size_all = 0;
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        std::uint64_t seen = 0;
        // The flags are asked for no further than their width, however large the category claims
        // to be. The percentage below still uses the full size, so movies past the width count as
        // unseen.
        const std::uint64_t counted = std::min<std::uint64_t>(sizes[c], movie_flags::kWidth);
        for (std::uint64_t j = 0; j < counted; ++j) seen += movie_flags::seen(ctx.system_data.movie_flag, c, j) ? 1 : 0;
        percents_[c] = completion_percent(seen, sizes[c]);
        seen_all += seen;
        size_all += sizes[c];
    }
    // Summing first gives large categories their proper weight: 2 of 2 and 0 of 8 seen count as 2
    // of 10.
    total_percent_ = completion_percent(seen_all, size_all);

    page_ = 0;
    paginate(sizes.size(), kPerPage);
    base_.begin_fade_in();
}

StepResult SelectMovieCharaMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    // Navigation comes before the cells, so input it has handled is not also taken as a choice of
    // category.
    if (auto navigated = step_nav(in)) return *navigated;

    const std::size_t count = ctx.content.movies.groups.size();
    hovered_.reset();
    for (std::size_t k = 0; k < kPerPage && std::size_t{page_} * kPerPage + k < count; ++k) {
        const Rect r = cell_rect(k);
        if (!inside(in.pointer_x, in.pointer_y, r.x, r.y, r.width, r.height)) continue;
        hovered_ = std::size_t{page_} * kPerPage + k;
        if (left_press(in)) return select_category(*hovered_, ctx);
        break;
    }
    if (has_key(in, kEnterKey) && count > 0) {
        // A cursor left beyond the end, for example by a longer list, picks the last category. The
        // test for count > 0 keeps count - 1 from wrapping.
        return select_category(static_cast<std::size_t>(std::min<std::uint64_t>(cursor_, count - 1)), ctx);
    }
    return stay(false);
}

// The index is not checked here: the pointer loop stays below the count and the Enter key path
// limits the cursor to the last category.
StepResult SelectMovieCharaMode::select_category(std::size_t index, ModeContext& ctx) {
    cursor_ = index;
    // The movie list reads this request on entry and takes its first argument as the category.
    // Without it, that screen would show the category it had before.
    ctx.story.mode_commands.push_back(ModeRequest{ModeId{24, 0}, 1, {static_cast<std::int32_t>(index)}});
    return change_to(base_, ModeId{24, 0}, kDecideSound);
}

// Always the extras menu, also when the script opened the gallery.
StepResult SelectMovieCharaMode::leave_screen() { return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound); }

void SelectMovieCharaMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    draw_picture_or_fill(fb, background_, 0x121C24u);
    draw_label(fb, ctx.text, 48, 36, "MOVIE GALLERY - CHARACTERS  (TOTAL: " + std::to_string(total_percent_) + "%)", 20,
               Rgb{220, 245, 255});
    const std::size_t count = percents_.size();
    for (std::size_t k = 0; k < kPerPage && std::size_t{page_} * kPerPage + k < count; ++k) {
        const std::size_t c = std::size_t{page_} * kPerPage + k;
        const Rect r = cell_rect(k);
        // The pointer does not move the cursor, so two cells can be lit at once: the one under the
        // pointer and the one Enter would choose.
        const bool lit = c == cursor_ || hovered_ == c;
        if (lit) {
            geo::blend_rect(fb, r.x, r.y, r.width, r.height, 72, 136, 165, 88);
        } else {
            geo::blend_rect(fb, r.x, r.y, r.width, r.height, 40, 62, 82, 88);
        }
        draw_label(fb, ctx.text, r.x + 12, r.y + 20, "CATEGORY " + padded(c + 1, 2), 16, Rgb{255, 255, 255});
        draw_label(fb, ctx.text, r.x + 12, r.y + 72, std::to_string(percents_[c]) + "%", 20, Rgb{255, 224, 120});
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
