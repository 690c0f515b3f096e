// The movie playback screen: plays one movie through the host's movie player, which does all the
// decoding; the screen only starts, times, skips and shows what the player hands it.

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

PrintMovieMode::PrintMovieMode() = default;

// Chooses a movie by its index, counted from 0, for the entry that follows. A missing or out of
// range index leaves the earlier choice untouched. The flag set at the end tells enter to keep the
// index.
void PrintMovieMode::call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) {
    const auto& movies = ctx.content.movies.pairs;
    if (args.empty() || args[0] < 0 || static_cast<std::size_t>(args[0]) >= movies.size()) return;
    file_name_ = movies[static_cast<std::size_t>(args[0])].first;
    movie_index_ = static_cast<std::uint64_t>(args[0]);
    category_ = 0;
    index_from_call_ = true;
}

// Takes a category and a movie index, negative values counting as 0. An index past the list is
// still stored, but the file name then stays as it was.
void PrintMovieMode::apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) {
    if (kind != 1 || args.size() < 2) return;
    category_ = static_cast<std::uint64_t>(std::max(args[0], 0));
    movie_index_ = static_cast<std::uint64_t>(std::max(args[1], 0));
    from_gallery_ = true;
    const auto& movies = ctx.content.movies.pairs;
    if (*movie_index_ < movies.size()) file_name_ = movies[static_cast<std::size_t>(*movie_index_)].first;
}

void PrintMovieMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "printmovie");
    // This must come before the mode requests are taken further down, since they set the flag and
    // the name again for the present entry.
    if (from_gallery_) {
        file_name_.clear();
        from_gallery_ = false;
    }
    // The index a script call has just chosen belongs to this entry: without it the movie it
    // plays would never be marked seen.
    if (!index_from_call_) movie_index_.reset();
    // Used up here, so the index is kept for one entry only.
    index_from_call_ = false;
    no_play_ = false;
    wait_counter_ = 0;

    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        if (const std::string* next = s.find("nextmode")) {
            const ModeId target = mode_from_name(*next);
            // A name that gives no mode leaves next_ as it was.
            if (target.mode >= 0) next_ = target;
        }
        if (const std::string* name = s.find("moviefilename")) default_file_name_ = *name;
        skip_allowed_ = s.get_int("noSKipFlag", 0) == 0;
        // With 0 the variable is not used. With -1 a variable of 0 means that no movie plays; with
        // other settings a 0 falls through to the default file.
        select_by_variable_ = s.get_int("selectByVarFlag", 0);
        variable_.reset();
        if (select_by_variable_ != 0) {
            if (const std::string* name = s.find("selectMovieVarName")) variable_ = ctx.vars.number_by_name(*name);
        }
        last_wait_ = std::max(s.get_int("lastWait", 0), 0);
        fill_exit_screen_ = s.get_int("fillExitScreenFlag", 1) != 0;
        // Only the low byte of each part is kept, so 256 becomes 0 and -1 becomes 255.
        exit_colour_ = {static_cast<std::uint8_t>(s.get_int("exitFadeOutColorR", 0) & 0xFF),
                        static_cast<std::uint8_t>(s.get_int("exitFadeOutColorG", 0) & 0xFF),
                        static_cast<std::uint8_t>(s.get_int("exitFadeOutColorB", 0) & 0xFF)};
        // Counts from 1: a setting of 1 marks movie 0 of category 0, and 0 marks none. The mark is
        // made whether or not a movie plays in this visit.
        const std::int32_t opening = s.get_int("mustOpeningMovieFlagOn", 0);
        if (opening > 0) movie_flags::mark(ctx.system_data.movie_flag, 0, static_cast<std::uint64_t>(opening - 1));
    }

    // Requests are applied in turn, so a later one overwrites the category and index of an earlier
    // one.
    for (const ModeRequest& request : take_mode_requests(ctx.story, 25)) {
        if (request.kind == 1 && request.arguments.size() >= 2) apply_command(1, request.arguments, ctx);
    }

    const auto& movies = ctx.content.movies.pairs;
    // A movie already chosen by a call or request goes first, then the variable, then the default
    // file. The variable counts from 1, so 1 picks the first movie in the list.
    if (file_name_.empty() && select_by_variable_ != 0 && variable_) {
        const std::int32_t v = ctx.vars.get(*variable_);
        if (select_by_variable_ == -1 && v == 0) no_play_ = true;
        if (v >= 1 && static_cast<std::size_t>(v) <= movies.size()) {
            file_name_ = movies[static_cast<std::size_t>(v - 1)].first;
            movie_index_ = static_cast<std::uint64_t>(v - 1);
        }
    }
    if (file_name_.empty() && !no_play_ && !default_file_name_.empty()) file_name_ = default_file_name_;

    playing_ = false;
    // With nothing to play, the sounds go on untouched and the first step finishes, as the wait
    // counter is 0.
    if (file_name_.empty() || ctx.skip_movies || no_play_) return;
    ctx.mixer.music.stop(0);
    for (std::int32_t c = 0; c < static_cast<std::int32_t>(SePlayer::kChannels); ++c) ctx.mixer.se.stop(c, 0);
    for (std::int32_t c = 0; c < static_cast<std::int32_t>(VoicePlayer::kChannels); ++c) ctx.mixer.voice.stop(c, 0);
    // Marked before playback starts, so a movie that is skipped or that the player refuses also
    // counts as seen.
    if (movie_index_) movie_flags::mark(ctx.system_data.movie_flag, category_, *movie_index_);
    const auto& settings = ctx.system_data.settings;
    // Turning movies off in the settings only mutes them; the picture still plays.
    const std::int32_t volume = settings.movie_on != 0 ? std::clamp(settings.movie_volume, 0, 100) : 0;
    // If the player cannot start the movie, playing_ stays false and the next step moves on.
    playing_ = ctx.platform.movie_player().play(file_name_, volume);
}

// Runs in two phases, playback and then the wait, and finishes after both. Input is read only
// during playback, so the wait cannot be skipped.
StepResult PrintMovieMode::step(ModeContext& ctx) {
    if (playing_) {
        const InputSnapshot& in = ctx.input;
        MoviePlayer& player = ctx.platform.movie_player();
        bool ended = false;
        if (skip_allowed_ && (left_press(in) || right_press(in) || has_key(in, kEnterKey) || has_key(in, kEscKey))) {
            player.stop();
            ended = true;
        } else {
            ended = !player.tick(ctx.elapsed_ms);
        }
        if (!ended) return stay(true);
        playing_ = false;
        // The wait is counted in steps: with 2, the ending step and two more stay on the screen,
        // and the one after them finishes.
        wait_counter_ = last_wait_;
        if (wait_counter_ != 0) return stay(true);
        return finish();
    }
    if (wait_counter_ > 0) {
        --wait_counter_;
        return stay(true);
    }
    return finish();
}

// Returning to a script takes precedence over the gallery. The choice reads from_gallery_, so that
// flag must still hold its value when playback ends.
StepResult PrintMovieMode::finish() const {
    if (base_.called_from_script) return StepResult::of(StepCode::ResumeScript);
    return StepResult::change_mode(from_gallery_ ? ModeId{24, 0} : next_);
}

void PrintMovieMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    if (playing_) {
        if (auto frame = ctx.platform.movie_player().current_frame()) {
            // The frame is copied unscaled to the top left corner and cut to the framebuffer;
            // pixels outside a smaller frame are not written.
            const std::size_t w = std::min<std::size_t>(frame->width, fb.width);
            const std::size_t h = std::min<std::size_t>(frame->height, static_cast<std::size_t>(std::max(fb.height, 0)));
            for (std::size_t y = 0; y < h; ++y) {
                const std::size_t from = y * frame->width;
                // The player may hand over fewer pixels than width times height: copying stops at
                // the end of the data, and a last partial row is copied as far as it goes.
                if (from >= frame->pixels.size()) break;
                const std::size_t n = std::min(w, frame->pixels.size() - from);
                std::copy_n(frame->pixels.begin() + static_cast<std::ptrdiff_t>(from), n,
                            fb.pixels.begin() + static_cast<std::ptrdiff_t>(y * fb.width));
            }
            fb.mark_all_drawn();
            return;
        }
    }
    // Reached during the wait and also while the player has no frame yet. With the fill off, the
    // framebuffer keeps its contents.
    if (fill_exit_screen_) {
        // Packed with red highest: 255, 0 and 16 give 0xFF0010.
        const std::uint32_t colour = (std::uint32_t{exit_colour_[0]} << 16) | (std::uint32_t{exit_colour_[1]} << 8) |
                                     exit_colour_[2];
        std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
    }
    fb.mark_all_drawn();
}

// Clears the choice made by a gallery or script visit, so that it does not carry over into the
// next entry.
void PrintMovieMode::leave(ModeContext&) {
    if (!from_gallery_ && !base_.called_from_script) return;
    file_name_.clear();
    from_gallery_ = false;
    movie_index_.reset();
}

}  // namespace corvale
