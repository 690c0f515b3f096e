// The music room: the game's tracks with their locks, a transport that cross-fades each start
// through the music system's second player, loop and shuffle switches, a volume bar and the band
// display of the music being played.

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

// One index serves this table, transport_pictures_ and the first toggles in read_settings, so the
// orders must agree: entry 1 names the play1 settings and moves toggles_[1].
constexpr const char* kTransportPrefixes[5] = {"rew", "play", "ff", "pause", "stop"};
const char* const kToggleLabels[ListenBgmMode::kToggleCount] = {"<<", "PLAY", ">>", "PAUSE", "STOP", "LOOP", "SHUFFLE"};

std::array<ToggleButton, ListenBgmMode::kToggleCount> default_toggles() {
    return {ToggleButton(Rect{66, 480, 72, 36}, 0),  ToggleButton(Rect{139, 480, 85, 36}, 0),
            ToggleButton(Rect{225, 480, 72, 36}, 0), ToggleButton(Rect{298, 480, 48, 36}, 0),
            ToggleButton(Rect{348, 480, 56, 36}, 1), ToggleButton(Rect{416, 480, 72, 36}, 1),
            ToggleButton(Rect{494, 480, 84, 36}, 0)};
}

Slider volume_slider(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    Slider slider;
    slider.x = x;
    slider.y = y;
    slider.width = w;
    slider.height = h;
    // The scale is percent, the same as the 0 to 100 range the volume limits are clamped to.
    slider.max = 100;
    return slider;
}

// Both faces take the same rectangle because draw picks one of them by state; with different ones
// the button would jump when toggled.
void set_rect(ToggleButton& toggle, const Rect& r) {
    toggle.off.rect = r;
    toggle.on.rect = r;
}

Rect rect_of(const PictureButton& b) { return Rect{b.x, b.y, b.width, b.height}; }

// The page buttons sit beside the track list, not at the gallery's places.
NavButtons music_room_nav() {
    return NavButtons(Rect{600, 480, 60, 36}, Rect{668, 480, 60, 36}, Rect{680, 536, 96, 36}, 1);
}

// The shuffle's draw from the engine's random state: one SplitMix64 step, its upper 32 bits.
std::uint32_t next_draw(std::uint64_t& state) {
    // The caller's state advances only by this constant, while the mixing below works on the copy
    // z. The state must be passed by reference, or the next draw would repeat the same number.
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// A negative value is raised to 0 before the unsigned cast, which would otherwise turn -1 into a
// huge number.
std::string two_digits(std::int64_t value) { return padded(static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0)), 2); }

}  // namespace

ListenBgmMode::ListenBgmMode()
    : GalleryScreen(ModeId{7, 0}, "listenbgm_bg"), slider_(volume_slider(66, 538, 220, 18)),
      toggles_(default_toggles()) {
    nav_ = music_room_nav();
}

// Turns the settings into layout_, the slider, the toggles and the navigation buttons. Without
// settings the large block is skipped and those keep the values they had, while the band display
// is still built from the empty list. It has to run before enter() loads the background, cursor
// and volume pictures, whose names are set here.
void ListenBgmMode::read_settings(ModeContext& ctx) {
    static const KeyValueList kNone;
    const KeyValueList& s = base_.settings ? *base_.settings : kNone;
    if (base_.settings) {
        auto text = [&](std::string_view key, std::string fallback) {
            const std::string* value = s.find(key);
            return value ? *value : fallback;
        };
        Layout& l = layout_;
        background_name_ = text("filenamebg", "listenbgm_bg");
        l.rows = settings_count(s.get_int("musicPrintNumber", 8), gallery_limits::kMaxCount);
        l.check_listen = s.get_int("checklisten", 0) != 0;
        l.use_cannot_by_list = s.get_int("useCannotByList", 0) != 0;
        l.cannot_name = text("cannotmusicname", Layout{}.cannot_name);
        l.volume_min = std::clamp(s.get_int("volumeMin", 0), 0, 100);
        // The lower limit of this clamp is volume_min, so the pair can never be reversed: a
        // minimum of 30 with a maximum of 10 gives 30 and 30. The later clamps between the two
        // rely on that, as std::clamp requires ordered bounds.
        l.volume_max = std::clamp(s.get_int("volumeMax", 100), l.volume_min, 100);
        l.fade_in = std::max(s.get_int("musicFadeInTime", 0), 0);
        l.fade_out = std::max(s.get_int("musicFadeOutTime", 0), 0);
        l.loop = s.get_int("bgmLoopFlag", 1) != 0;
        l.bands = settings_count(s.get_int("spectrumPrintNumber", 16), gallery_limits::kMaxBands);
        l.cursor_x = s.get_int("cursorPrintX", 66);
        l.cursor_y = s.get_int("cursorPrintY", 110);
        l.next_x = s.get_int("cursorNextX", 0);
        l.next_y = s.get_int("cursorNextY", 38);
        l.size_x = std::max(s.get_int("cursorSizeX", 420), 16);
        l.size_y = std::max(s.get_int("cursorSizeY", 34), 16);
        l.name_x = s.get_int("musicNamePrintX", 10);
        l.name_y = s.get_int("musicNamePrintY", 8);
        l.font_size = std::clamp(s.get_int("messageFontSize", 16), 10, 32);
        auto channel = [&](std::string_view key, std::int32_t fallback) {
            // Clamped before the narrowing cast: 300 becomes 255, where the cast alone would give
            // 44.
            return static_cast<std::uint8_t>(std::clamp(s.get_int(key, fallback), 0, 255));
        };
        l.colour = {channel("messageColorR", 240), channel("messageColorG", 244), channel("messageColorB", 255)};
        l.cannot_colour = {channel("cannotColorR", 130), channel("cannotColorG", 130), channel("cannotColorB", 150)};
        l.cursor_name = text("filenamecursor", "");
        l.volume_name = text("filenamevolume", "");
        // This one key decides for the group: without it the other position and size keys are not
        // read and the slider stays where it was.
        if (s.find("volumePrintX")) {
            l.volume_x = s.get_int("volumePrintX", 66);
            l.volume_y = s.get_int("volumePrintY", 538);
            l.volume_w = std::max(s.get_int("volumeSizeX", 220), 16);
            l.volume_h = std::max(s.get_int("volumeSizeY", 18), 8);
            slider_ = volume_slider(l.volume_x, l.volume_y, l.volume_w, l.volume_h);
        }

        // Starting again from the built-in places keeps a rectangle taken from an earlier picture
        // from surviving when that picture no longer loads.
        toggles_ = default_toggles();
        for (std::size_t i = 0; i < transport_pictures_.size(); ++i) {
            const std::string prefix = kTransportPrefixes[i];
            transport_pictures_[i] = load_picture_button(s, prefix + "1", ctx.vfs);
            // With no first picture the toggle keeps its built-in place, and the second picture is
            // not looked up.
            if (!transport_pictures_[i]) continue;
            if (const std::string* second = s.find(prefix + "2FileName")) {
                transport_pictures_[i]->alternate = load_picture(ctx.vfs, *second);
            }
            set_rect(toggles_[i], rect_of(*transport_pictures_[i]));
        }
        nav_ = music_room_nav();
        back_picture_ = load_picture_button(s, "Back", ctx.vfs);
        up_picture_ = load_picture_button(s, "Up", ctx.vfs);
        down_picture_ = load_picture_button(s, "Down", ctx.vfs);
        // The rectangle moves along with the picture because step() tests the pointer against
        // nav_, not against the picture.
        if (back_picture_) nav_.back.rect = rect_of(*back_picture_);
        if (up_picture_) nav_.pages.previous.rect = rect_of(*up_picture_);
        if (down_picture_) nav_.pages.next.rect = rect_of(*down_picture_);
    }
    spectrum_ = SpectrumDisplay::from_config(layout_.bands, s);
    // The presence of the position key also sets the default for the flag: given a position the
    // display is on unless switched off, without one it is off unless switched on and uses the
    // fixed place below.
    if (s.find("spectrumPrintX")) {
        layout_.spectrum_on = s.get_int("spectrumPrintFlag", 1) != 0;
    } else {
        layout_.spectrum_on = s.get_int("spectrumPrintFlag", 0) != 0;
        spectrum_.x = 520;
        spectrum_.base_line = 440;
        spectrum_.bar_width = 12;
        spectrum_.bar_height = 120;
        spectrum_.step_x = 15;
    }
}

// Decides between the drawn text look and the picture look for the whole screen. One transport,
// back or cursor picture is enough; the page button and volume pictures do not count.
bool ListenBgmMode::picture_look() const {
    if (back_picture_ && back_picture_->picture) return true;
    if (cursor_picture_) return true;
    return std::any_of(transport_pictures_.begin(), transport_pictures_.end(),
                       [](const auto& b) { return b && b->picture; });
}

// Prepares a visit in an order that matters: settings first, then pictures and the track list,
// then the lock table that depends on both. Only after playable_ is filled can the cursor be held
// inside it, and the toggles and published values come last, once state_ and loop_ are set.
void ListenBgmMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "ListenBGM");
    read_settings(ctx);
    background_ = load_picture(ctx.vfs, background_name_);
    cursor_picture_ = load_picture(ctx.vfs, layout_.cursor_name);
    volume_picture_ = load_picture(ctx.vfs, layout_.volume_name);

    NamePairList& music = ctx.content.music;
    // The list is read only while it is empty, so a later visit reuses the rows held in
    // ctx.content, including variable numbers already resolved below.
    if (music.music_room.empty()) {
        if (auto bytes = read_list_file(ctx.vfs, "yub\\listenbgmlist.xtx", ctx.warnings)) MusicRoomList::parse(music, *bytes);
    }
    MusicRoomRows& rows = music.music_room;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // -1 marks a row whose variable is not resolved yet. If the row has no name, or the name
        // is unknown, the number stays -1 and the lock test below treats the row as having no
        // variable condition.
        if (rows.variable_number(r) != -1) continue;
        const std::optional<std::string> name = rows.variable_name(r);
        if (!name) continue;
        if (auto number = ctx.vars.number_by_name(*name)) rows.set_variable_number(r, static_cast<std::int32_t>(*number));
    }

    const std::vector<std::int32_t>& heard = ctx.system_data.music_flag;
    // A track past the end of the flag table counts as not heard, so a short table locks tracks
    // instead of being read out of bounds.
    auto heard_at = [&](std::size_t n) { return n < heard.size() && heard[n] > 0; };
    playable_.clear();
    length_.clear();
    if (!music.music_room.empty()) {
        playable_.reserve(rows.size());
        length_.reserve(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            bool open = true;
            if (layout_.check_listen) {
                const std::optional<std::uint32_t> music_index = rows.music_index(r);
                const std::int32_t variable_number = rows.variable_number(r);
                // Both conditions must hold, and a condition the row does not have counts as met.
                // A row with an index that was heard but a variable equal to 0 stays locked; a row
                // with neither is open.
                open = (!music_index || heard_at(*music_index)) &&
                       (variable_number < 0 || ctx.vars.get(static_cast<std::uint32_t>(variable_number)) != 0);
            }
            playable_.push_back(open);
            // Minutes and seconds come from the list: taken wide, so a hostile length cannot wrap.
            length_.push_back(std::int64_t{std::max(rows.second_number(r), 0)} +
                              std::int64_t{std::max(rows.first_number(r), 0)} * 60);
        }
    } else {
        // Without list rows the music pairs themselves are the tracks, locked by the flag at their
        // own index. Their length is 0, which draw() takes as unknown and leaves out.
        for (std::size_t i = 0; i < music.pairs.size(); ++i) {
            playable_.push_back(!layout_.check_listen || heard_at(i));
            length_.push_back(0);
        }
    }

    // The cursor is carried over from before and only held inside the new list. The empty case is
    // split off because size() - 1 would wrap to the largest value.
    cursor_ = playable_.empty() ? 0 : std::min(cursor_, playable_.size() - 1);
    follow_cursor();
    // The stored volume is only shown within the layout's limits here; system_data is not written
    // until the slider is moved.
    const std::int32_t v = std::clamp(ctx.system_data.music_volume(), layout_.volume_min, layout_.volume_max);
    slider_.set_value(std::clamp(v, 0, 100));
    slider_.dragging = false;
    // Both players are switched, since a cross-fade moves the sound from one to the other.
    // leave_screen() and leave() switch both off again.
    ctx.mixer.music.players[0].capture_on = true;
    ctx.mixer.music.players[1].capture_on = true;
    state_ = MusicRoomState::Stopped;
    current_.reset();
    elapsed_ms_ = 0;
    loop_ = layout_.loop;
    set_toggles();
    publish(ctx);
    base_.begin_fade_in();
}

// Each track counts as one page, so the page buttons walk the list track by track and the page
// number is the cursor. An empty list still reports one page.
void ListenBgmMode::follow_cursor() {
    const auto count = static_cast<std::uint32_t>(std::max<std::size_t>(playable_.size(), 1));
    nav_.pages.page_count = count;
    nav_.pages.set_page(static_cast<std::uint32_t>(cursor_));
}

// Moves the window by the least amount that shows the cursor. With 8 rows and top_ at 0, cursor 8
// gives top_ 1; going back to cursor 0 gives top_ 0.
void ListenBgmMode::scroll_to_cursor() {
    const auto page = static_cast<std::size_t>(layout_.rows);
    if (cursor_ < top_) top_ = cursor_;
    if (cursor_ >= top_ + page) top_ = cursor_ - page + 1;
    follow_cursor();
}

// Derives the buttons from state_, loop_ and shuffle_, so it must be called after these change.
// The previous and next toggles have no state behind them and are left to step().
void ListenBgmMode::set_toggles() {
    toggles_[kPlay].set_state(state_ == MusicRoomState::Playing ? 1 : 0);
    toggles_[kPause].set_state(state_ == MusicRoomState::Paused ? 1 : 0);
    toggles_[kStop].set_state(state_ == MusicRoomState::Stopped ? 1 : 0);
    toggles_[kLoop].set_state(loop_ ? 1 : 0);
    toggles_[kShuffle].set_state(shuffle_ ? 1 : 0);
}

// Exposes the state and a track number counted from 1, with 0 for an empty list. The index is
// capped one below INT32_MAX so that adding 1 cannot overflow. It uses playing_index_, which
// stop_track() keeps, so the number still names the last started track after a stop.
void ListenBgmMode::publish(ModeContext& ctx) const {
    ctx.music_room_mode = static_cast<std::int32_t>(state_);
    ctx.music_room_number = playable_.empty() ? 0 : static_cast<std::int32_t>(std::min<std::size_t>(playing_index_, INT32_MAX - 1) + 1);
}

// Moves the cursor to the track even when it is locked, and then returns false with the current
// music untouched. On success it starts the file, records the track and resets the clock. An index
// outside the list changes nothing.
bool ListenBgmMode::play_track(std::size_t index, ModeContext& ctx) {
    if (index >= playable_.size()) return false;
    cursor_ = index;
    scroll_to_cursor();
    if (!playable_[index]) return false;

    // Clamped again because set_volume() keeps the slider's raw value, which can lie outside the
    // layout's limits.
    const std::int32_t v = std::clamp(slider_.value, layout_.volume_min, layout_.volume_max);
    const NamePairList& music = ctx.content.music;
    std::string file;
    if (!music.music_room.empty()) {
        const MusicRoomEntry& row = music.music_room[index];
        // The row's index into the music pairs comes first, then the file name in the row, then
        // the pair at the same position. An index past the end of the pairs is treated as missing.
        if (row.music_index && *row.music_index < music.pairs.size()) {
            file = music.pairs[*row.music_index].first;
        } else if (!row.music_name.empty()) {
            file = row.music_name;
        } else if (index < music.pairs.size()) {
            file = music.pairs[index].first;
        }
    } else if (index < music.pairs.size()) {
        file = music.pairs[index].first;
    }
    if (!file.empty()) {
        MusicSystem& system = ctx.mixer.music;
        system.requested_volume = std::clamp(v, 0, 100);
        // The switch comes before active_player() is asked, so the old track gets the fade-out
        // time and the player chosen afterwards starts the new one with the fade-in time.
        system.switch_out(layout_.fade_out);
        // A track that does not play still shows as playing; the end check moves on from it.
        (void)system.active_player().play(ctx.vfs, file, loop_ ? 0 : 1, v, layout_.fade_in);
    }
    // current_ is emptied by a stop and marks the playing row in draw(), while playing_index_
    // stays for publish().
    current_ = index;
    playing_index_ = index;
    state_ = MusicRoomState::Playing;
    elapsed_ms_ = 0;
    set_toggles();
    publish(ctx);
    return true;
}

// Also called by step() when a track ends under shuffle. Shuffle draws among the unlocked tracks
// only; if there are none, it falls through to the plain order, which counts from the cursor and
// not from the track being played.
void ListenBgmMode::play_next(ModeContext& ctx) {
    if (playable_.empty()) return;
    if (shuffle_) {
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < playable_.size(); ++i) {
            if (playable_[i]) candidates.push_back(i);
        }
        // The only unlocked track is started again, since there is no other to move to.
        if (candidates.size() == 1) {
            play_track(candidates.front(), ctx);
            return;
        }
        if (candidates.size() > 1) {
            std::size_t pick = next_draw(ctx.counters.random_state) % candidates.size();
            // Avoids playing the same track twice in a row by taking the next candidate. With
            // candidates 4, 6 and 9 and track 6 current, pick 1 becomes 2 and track 9 plays.
            if (current_ && candidates[pick] == *current_) pick = (pick + 1) % candidates.size();
            play_track(candidates[pick], ctx);
            return;
        }
    }
    const std::size_t c = cursor_ + 1;
    if (layout_.check_listen && c < playable_.size()) {
        for (std::size_t i = c; i < playable_.size(); ++i) {
            if (playable_[i]) {
                play_track(i, ctx);
                return;
            }
        }
    }
    // At the last row this starts the last track again instead of wrapping round. If every later
    // track is locked, the cursor still moves one row down and play_track() refuses the start.
    play_track(std::min(c, playable_.size() - 1), ctx);
}

void ListenBgmMode::play_previous(ModeContext& ctx) {
    if (playable_.empty()) return;
    if (layout_.check_listen && cursor_ > 0) {
        // The test comes before the decrement, so the unsigned index stops at 0: from cursor 3 it
        // tries 2, 1 and 0.
        for (std::size_t i = cursor_; i-- > 0;) {
            if (playable_[i]) {
                play_track(i, ctx);
                return;
            }
        }
    }
    // Reached with no unlocked track above, where only the cursor moves up, or without locks,
    // where the track above starts. On the first row that row is tried again.
    play_track(cursor_ > 0 ? cursor_ - 1 : 0, ctx);
}

void ListenBgmMode::stop_track(ModeContext& ctx) {
    ctx.mixer.music.stop(layout_.fade_out);
    current_.reset();
    state_ = MusicRoomState::Stopped;
    elapsed_ms_ = 0;
    set_toggles();
    publish(ctx);
}

void ListenBgmMode::toggle_pause(ModeContext& ctx) {
    // Nothing to pause when stopped. The button may already have flipped itself, and the
    // set_toggles() call in step() puts it back.
    if (state_ == MusicRoomState::Stopped) return;
    if (state_ == MusicRoomState::Playing) {
        ctx.mixer.music.pause();
        state_ = MusicRoomState::Paused;
    } else {
        ctx.mixer.music.resume();
        state_ = MusicRoomState::Playing;
    }
    set_toggles();
    publish(ctx);
}

// Returns the visible row under the pointer, not the track; callers add top_.
std::optional<std::size_t> ListenBgmMode::row_at(std::int32_t x, std::int32_t y) const {
    // The inner minimum keeps the unsigned subtraction from wrapping when top_ lies past the end
    // of a shorter list.
    const std::size_t visible = std::min(playable_.size() - std::min(top_, playable_.size()),
                                         static_cast<std::size_t>(layout_.rows));
    // Rows spaced closer than their height are tested by the spacing, so that they do not overlap:
    // spacing 30 with size 34 gives 30. A spacing of 0, as in a horizontal layout, uses the full
    // size.
    const std::int32_t height =
        layout_.next_y >= 1 && layout_.next_y <= layout_.size_y ? layout_.next_y : layout_.size_y;
    for (std::size_t r = 0; r < visible; ++r) {
        const std::int64_t bx = std::int64_t{layout_.cursor_x} + static_cast<std::int64_t>(r) * layout_.next_x;
        const std::int64_t by = std::int64_t{layout_.cursor_y} + static_cast<std::int64_t>(r) * layout_.next_y;
        if (x >= bx && x < bx + layout_.size_x && y >= by && y < by + height) return r;
    }
    return std::nullopt;
}

// The slider keeps the value as dragged, while the saved setting, the mixer and the music system
// get the value held to the layout's limits. With a minimum of 20, dragging to 5 shows 5 and plays
// at 20.
void ListenBgmMode::set_volume(std::int32_t value, ModeContext& ctx) {
    slider_.value = value;
    const std::int32_t v = std::clamp(value, layout_.volume_min, layout_.volume_max);
    ctx.system_data.music_volume() = v;
    ctx.mixer.volumes[Mixer::kMusic] = v;
    ctx.mixer.music.set_volume(v);
}

StepResult ListenBgmMode::leave_screen(ModeContext& ctx) {
    // The stop publishes the Stopped state first, so the plain 0 written to music_room_mode below
    // has to follow it.
    stop_track(ctx);
    ctx.mixer.music.players[0].capture_on = false;
    ctx.mixer.music.players[1].capture_on = false;
    ctx.music_room_mode = 0;
    return with_sound(base_.end_screen(), kCancelSound);
}

// Repeats the capture and mode resets of leave_screen() without stopping the music or ending the
// screen.
void ListenBgmMode::leave(ModeContext& ctx) {
    ctx.mixer.music.players[0].capture_on = false;
    ctx.mixer.music.players[1].capture_on = false;
    ctx.music_room_mode = 0;
}

// Handles at most one input per step: the first that applies returns, in the order back button,
// page buttons, Escape, volume, toggles, keys, wheel and rows. The end-of-track check runs before
// them and does not return, so input still counts in the step where a track ends.
StepResult ListenBgmMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;

    if (state_ == MusicRoomState::Playing) {
        // The sum stops at UINT32_MAX instead of wrapping to a small number, which would restart
        // the clock and the waiting time below. Time passes only while Playing, so a pause holds
        // the clock.
        elapsed_ms_ = ctx.elapsed_ms > UINT32_MAX - elapsed_ms_ ? UINT32_MAX : elapsed_ms_ + ctx.elapsed_ms;
        // Silence counts as the end only after more than 500 ms, which gives a newly started track
        // time to sound. A looping track is never ended here.
        if (!loop_ && elapsed_ms_ > 500 && !ctx.mixer.music.is_playing()) {
            if (shuffle_) {
                play_next(ctx);
            } else {
                stop_track(ctx);
            }
        }
    }

    if (nav_.back.update(in).state == 3) return leave_screen(ctx);
    if (auto [changed, page] = nav_.pages.update(in); changed) {
        if (!playable_.empty()) {
            cursor_ = std::min<std::size_t>(page, playable_.size() - 1);
            scroll_to_cursor();
        }
        return stay(true, kPageSound);
    }
    if (has_key(in, kEscKey)) return leave_screen(ctx);

    if (slider_.dragging) {
        // The release step still takes the pointer's position, so the volume ends where the button
        // was let go.
        if (!left_held(in)) slider_.dragging = false;
        set_volume(slider_.value_at(in.pointer_x, in.pointer_y), ctx);
        return stay(true);
    }
    // Only the first press has to be on the bar; after it the drag branch above follows the
    // pointer wherever it goes.
    if (left_press(in) && inside(in.pointer_x, in.pointer_y, slider_.x, slider_.y, slider_.width, slider_.height)) {
        set_volume(slider_.value_at(in.pointer_x, in.pointer_y), ctx);
        slider_.dragging = true;
        return stay(true);
    }

    // The previous-track toggle is run by hand, the others through their update; the first
    // decided one acts.
    for (std::size_t t = 0; t < kToggleCount; ++t) {
        ToggleButton& toggle = toggles_[t];
        const std::uint8_t before = toggle.state;
        const std::uint8_t changed = toggle.update(in);
        // 2 means the toggle was not changed in this step; 1 means it was switched on, which the
        // loop and shuffle cases take as their new value.
        if (changed == 2) continue;
        switch (static_cast<Toggle>(t)) {
            case kPrevious: play_previous(ctx); break;
            case kPlay: play_track(cursor_, ctx); break;
            case kNext: play_next(ctx); break;
            case kPause: toggle_pause(ctx); break;
            case kStop: stop_track(ctx); break;
            case kLoop: loop_ = changed == 1; break;
            case kShuffle: shuffle_ = changed == 1; break;
            default: break;
        }
        if (t == kPrevious || t == kNext) {
            toggle.set_state(before == 0 ? 1 : 0);
        } else {
            // Called even when the action did nothing, such as playing a locked track, so that a
            // button flipped by its own update shows the real state again.
            set_toggles();
        }
        return stay(true, kDecideSound);
    }

    if (has_key(in, kUpKey) && cursor_ > 0) {
        --cursor_;
        scroll_to_cursor();
        return stay(true);
    }
    // Written as cursor_ + 1 because size() - 1 would wrap on an empty list. The up and down keys
    // only move the cursor; Enter starts the track.
    if (has_key(in, kDownKey) && cursor_ + 1 < playable_.size()) {
        ++cursor_;
        scroll_to_cursor();
        return stay(true);
    }
    if (has_key(in, kLeftKey)) {
        play_previous(ctx);
        return stay(true, kDecideSound);
    }
    if (has_key(in, kRightKey)) {
        play_next(ctx);
        return stay(true, kDecideSound);
    }
    if (has_key(in, kEnterKey)) {
        play_track(cursor_, ctx);
        return stay(true, kDecideSound);
    }
    if (in.wheel > 0 && cursor_ > 0) {
        --cursor_;
        scroll_to_cursor();
        return stay(true);
    }
    if (in.wheel < 0 && cursor_ + 1 < playable_.size()) {
        ++cursor_;
        scroll_to_cursor();
        return stay(true);
    }

    // Reached only when no earlier input was taken, so hovered_ keeps its last value in the other
    // steps.
    hovered_ = row_at(in.pointer_x, in.pointer_y);
    if (hovered_ && left_press(in) && top_ + *hovered_ < playable_.size()) {
        cursor_ = top_ + *hovered_;
        // A click on a locked row moves the cursor there and answers with the cancel sound, taken
        // from play_track() returning false.
        return stay(true, play_track(cursor_, ctx) ? kDecideSound : kCancelSound);
    }
    return stay(layout_.spectrum_on && state_ == MusicRoomState::Playing);
}

// The track must be inside playable_. A locked row hides its title behind its own text when the
// settings allow that and the text is not empty, otherwise behind the common name. Without list
// rows the second half of the pair is the title; the first is the file.
std::string ListenBgmMode::row_name(std::size_t track, const ModeContext& ctx) const {
    const NamePairList& music = ctx.content.music;
    if (!music.music_room.empty()) {
        const MusicRoomEntry& row = music.music_room[track];
        if (playable_[track]) return row.title;
        if (layout_.use_cannot_by_list && !row.text.empty()) return row.text;
        return layout_.cannot_name;
    }
    if (!playable_[track]) return layout_.cannot_name;
    return track < music.pairs.size() ? music.pairs[track].second : std::string();
}

void ListenBgmMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    draw_background(fb, ctx.effects, background_ ? &*background_ : nullptr, 0x261612u);
    const bool pictures = picture_look();
    const std::size_t count = playable_.size();
    if (!pictures) {
        // Indexed by state_, so this order must match the values of MusicRoomState.
        static const char* const kStates[] = {"STOP", "PLAY", "PAUSE"};
        draw_label(fb, ctx.text, 40, 28,
                   std::string("MUSIC ROOM  [") + kStates[static_cast<int>(state_)] + "]  TRK " +
                       two_digits(count == 0 ? 0 : static_cast<std::int64_t>(cursor_) + 1) + "/" +
                       two_digits(static_cast<std::int64_t>(count)) + "  " + two_digits(elapsed_ms_ / 60000) + ":" +
                       two_digits(elapsed_ms_ / 1000 % 60),
                   20, Rgb{220, 235, 255});
    }

    const Rgb playable_colour{layout_.colour[0], layout_.colour[1], layout_.colour[2]};
    const Rgb locked_colour{layout_.cannot_colour[0], layout_.cannot_colour[1], layout_.cannot_colour[2]};
    for (std::size_t r = 0; r < static_cast<std::size_t>(layout_.rows) && top_ + r < count; ++r) {
        const std::size_t t = top_ + r;
        const std::int64_t bx64 = std::int64_t{layout_.cursor_x} + static_cast<std::int64_t>(r) * layout_.next_x;
        const std::int64_t by64 = std::int64_t{layout_.cursor_y} + static_cast<std::int64_t>(r) * layout_.next_y;
        // Rows far outside the screen are dropped while still in 64 bits, so the cast below and
        // the small offsets added later stay within 32 bits.
        if (bx64 < -(1 << 20) || bx64 > (1 << 20) || by64 < -(1 << 20) || by64 > (1 << 20)) continue;
        const auto bx = static_cast<std::int32_t>(bx64), by = static_cast<std::int32_t>(by64);
        // An empty current_ equals no track, so nothing is marked after a stop.
        const bool playing_row = current_ == t;
        // The pointer takes over from the cursor, which keeps the highlight on one row. hovered_
        // is a visible row and is compared with r, the cursor is a track and is compared with t.
        const bool highlighted = hovered_ ? *hovered_ == r : t == cursor_;
        const std::string name = row_name(t, ctx);
        const Rgb colour = playable_[t] ? playable_colour : locked_colour;
        if (!pictures) {
            if (playing_row) {
                geo::blend_rect(fb, bx, by, layout_.size_x, layout_.size_y, 64, 140, 96, 80);
            } else if (highlighted) {
                geo::blend_rect(fb, bx, by, layout_.size_x, layout_.size_y, 70, 96, 150, 75);
            } else {
                geo::blend_rect(fb, bx, by, layout_.size_x, layout_.size_y, 30, 36, 56, 65);
            }
            std::string label = two_digits(static_cast<std::int64_t>(t) + 1) + ". " + name;
            if (length_[t] > 0) label += "  (" + two_digits(length_[t] / 60) + ":" + two_digits(length_[t] % 60) + ")";
            draw_label(fb, ctx.text, bx + 10, by + 8, label, 16, colour);
            continue;
        }
        if ((playing_row || highlighted) && cursor_picture_) {
            // The picture is cut to the row's size, not scaled.
            const auto w = std::min<std::int32_t>(static_cast<std::int32_t>(cursor_picture_->width), layout_.size_x);
            const auto h = std::min<std::int32_t>(static_cast<std::int32_t>(cursor_picture_->height), layout_.size_y);
            draw_part(fb, *cursor_picture_, bx, by, 0, 0, w, h);
        }
        const Rgb label_colour = !playable_[t] ? locked_colour : playing_row ? Rgb{255, 240, 150} : playable_colour;
        // The name gets the row's width less its offset and 8 pixels at the right, but at least
        // 40: a row of 420 with offset 10 leaves 402.
        const Rect clip{bx + layout_.name_x, by + layout_.name_y, std::max(40, layout_.size_x - layout_.name_x - 8),
                        layout_.font_size + 4};
        // The name's box is intersected with the clip already set, so a long name can spill
        // neither out of its row nor out of the outer clip. An empty result draws nothing, and the
        // saved clip must be put back or later drawing would be cut to this row.
        const Rect saved = fb.clip;
        const std::int32_t x0 = std::max(clip.x, saved.x), y0 = std::max(clip.y, saved.y);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{clip.x} + clip.width, std::int64_t{saved.x} + saved.width);
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{clip.y} + clip.height, std::int64_t{saved.y} + saved.height);
        if (x1 > x0 && y1 > y0) {
            fb.clip = Rect{x0, y0, static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
            draw_label(fb, ctx.text, clip.x, clip.y, name, layout_.font_size, label_colour);
            fb.clip = saved;
        }
    }

    if (layout_.spectrum_on) spectrum_.update_and_draw(ctx.mixer.analyzer.band_levels(), fb, fb.dirty);

    // The filled part in pixels: a width of 220 at value 45 of 100 gives 99. The product is taken
    // in 64 bits because the width comes from settings, and the divisor is held at 1 or more.
    const std::int64_t filled = std::int64_t{slider_.width} * slider_.value / std::max(slider_.max, 1);
    const auto f = static_cast<std::int32_t>(std::clamp<std::int64_t>(filled, 0, slider_.width));
    if (!volume_picture_) {
        geo::blend_rect(fb, slider_.x, slider_.y, slider_.width, slider_.height, 40, 46, 66, 90);
        if (f > 0) fb.fill_rect(slider_.x, slider_.y, f, slider_.height, 0x64D2A0u);
        // The slider's place and size come from settings: summed in 64 bits, held at the 32-bit end.
        const auto label_x = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{slider_.x} + slider_.width + 10, INT32_MIN, INT32_MAX));
        draw_label(fb, ctx.text, label_x, slider_.y, "VOL " + std::to_string(slider_.value) + "%",
                   16, Rgb{255, 255, 255});
    } else if (f > 0) {
        // The picture is uncovered from the left up to the filled width, so it shows the level
        // without a separate bar.
        const auto w = std::min<std::int32_t>(static_cast<std::int32_t>(volume_picture_->width), f);
        const auto h = std::min<std::int32_t>(static_cast<std::int32_t>(volume_picture_->height), slider_.height);
        draw_part(fb, *volume_picture_, slider_.x, slider_.y, 0, 0, w, h);
    }

    if (!pictures) {
        for (std::size_t t = 0; t < kToggleCount; ++t) {
            const ToggleButton& toggle = toggles_[t];
            draw_text_button(fb, ctx.text, toggle.state ? toggle.on : toggle.off, kToggleLabels[t], toggle.state != 0);
        }
        // Matches follow_cursor(): the cursor goes in as the page and the track count, at least 1,
        // as the number of pages.
        draw_page_buttons(fb, ctx.text, nav_, static_cast<std::uint32_t>(cursor_),
                          static_cast<std::uint32_t>(std::max<std::size_t>(count, 1)));
    } else {
        for (std::size_t t = 0; t < transport_pictures_.size(); ++t) {
            if (transport_pictures_[t]) {
                draw_picture_button(*transport_pictures_[t], fb, ctx.input.pointer_x, ctx.input.pointer_y,
                                    toggles_[t].state != 0);
            }
        }
        for (const auto* button : {&up_picture_, &down_picture_, &back_picture_}) {
            if (*button) draw_picture_button(**button, fb, ctx.input.pointer_x, ctx.input.pointer_y, false);
        }
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
