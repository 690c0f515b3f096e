// Mode changes, screen music and background scripts.

#include <algorithm>

#include "corvale/engine/engine.hpp"
#include "corvale/engine/script_bridge.hpp"

namespace corvale {

// The layers' pictures are not copied here: while a system screen is up only a script replaces
// one of them, so the snapshot takes its copy when a script is about to run (bridge_parts), and
// until then the stack's own pictures are the story's. An empty `pictures` means none was taken.
// A large picture is then not held twice for a look at the save screen or the system menu.
void Engine::take_snapshot(ModeId story_mode) {
    StoryScreenSnapshot snap;
    snap.mode = story_mode;
    snap.layers = effects_.layers;
    snap.layer_names = effects_.layer_names;
    snap.states = effects_.states;
    snap.saved_screen = effects_.saved_screen;
    snap.visible = effects_.visible;
    // The script value and the window flag belong to the story state, not to the layer stack, so
    // they are kept here and put back one by one in restore_snapshot.
    snap.script_value = story_.script_value;
    snap.message_window = story_.flags[StoryState::kWindowShown];
    const std::uint32_t w = framebuffer_.width;
    // The height is clamped before the cast because a negative one would turn into a huge unsigned
    // number and a huge picture.
    const std::uint32_t h = static_cast<std::uint32_t>(std::max(framebuffer_.height, 0));
    snap.grab = Picture::blank(w, h);
    // With a zero width or height nothing is copied, and change_mode checks the grab's size again
    // before it uses it.
    if (w > 0 && h > 0) std::copy_n(framebuffer_.pixels.begin(), static_cast<std::size_t>(w) * h, snap.grab.pixels.begin());
    snapshot_ = std::move(snap);
}

// Gives the layer stack and story state back as they were when the system screen opened. The
// fields are moved out, so a snapshot serves once; without one the call does nothing and the
// current screen stays.
void Engine::restore_snapshot() {
    if (!snapshot_) return;
    StoryScreenSnapshot& snap = *snapshot_;
    effects_.layers = std::move(snap.layers);
    effects_.layer_names = std::move(snap.layer_names);
    effects_.states = std::move(snap.states);
    // Empty means no script ran while the snapshot was held, so the pictures in the stack are
    // still the story's and must not be replaced by nothing.
    if (!snap.pictures.empty()) effects_.pictures = std::move(snap.pictures);
    ++effects_.picture_serial;
    effects_.saved_screen = std::move(snap.saved_screen);
    effects_.visible = std::move(snap.visible);
    story_.script_value = snap.script_value;
    story_.flags[StoryState::kWindowShown] = snap.message_window;
    // The moved-from snapshot must go, both so it is not restored again and because change_mode
    // takes a new one only when none is held.
    snapshot_.reset();
}

// The order matters: the old screen leaves first, then the snapshot is taken or dropped, mode_
// changes, a story screen is restored, and only then does the new screen enter. Saved screen,
// music and background script follow, so they work on a screen already entered.
void Engine::change_mode(ModeId target, HostPlatform& platform, bool skip_set_return, bool from_script) {
    const ModeId old = mode_;
    if (mode_entered_ && old.mode != kExternalMode) {
        if (Mode* screen = modes_.get_mut(old.mode)) {
            ModeContext ctx = context(platform, 0);
            screen->leave(ctx);
        }
    }

    if (is_story_mode(old.mode)) {
        if (is_system_screen(target.mode)) {
            // A snapshot already held is kept, since it shows the story as it was before the first
            // system screen.
            if (!snapshot_) take_snapshot(old);
        } else if (target.mode >= 0 && target.mode <= 3) {
            // Dropped before restore_snapshot can run further down, so that call finds nothing and
            // the old story screen does not come back over the new mode.
            snapshot_.reset();
        }
    } else if (target.mode >= 0 && target.mode <= 3) {
        snapshot_.reset();
    }

    Mode* screen = target.mode == kExternalMode ? nullptr : modes_.get_mut(target.mode);
    if (!skip_set_return && screen != nullptr) screen->set_return(old);

    // Set before the new screen enters and before the background script starts, because
    // bridge_parts hands the script the mode it reads from here.
    mode_ = target;

    if (is_story_mode(target.mode)) {
        back_script_.reset();
        restore_snapshot();
    }

    {
        ModeContext ctx = context(platform, 0);
        if (target.mode == kExternalMode) {
            if (modes_.external) modes_.external->enter(target.argument, ctx);
        } else if (screen != nullptr) {
            // Only an entry made by the script's user command resumes the script when the
            // screen ends; any other entry goes back to the return target.
            screen->set_called_from_script(from_script);
            screen->enter(ctx);
        }
    }
    mode_entered_ = true;

    // The screen's own setting asks for a saved screen. The story frame from the snapshot is
    // preferred, and it is copied rather than moved because the snapshot may still have to be used
    // for a later return.
    if (target.mode != kExternalMode && has_screen_music(target.mode) && screen != nullptr &&
        screen->base().get_int("screenToGetPutFlag", 0) != 0) {
        if (snapshot_ && snapshot_->grab.width > 0 && snapshot_->grab.height > 0) {
            effects_.saved_screen = snapshot_->grab;
        } else {
            // The saved screen starts empty; sized here, the first capture (the title's still)
            // is not lost.
            effects_.capture_screen(framebuffer_);
        }
    }

    apply_mode_bgm(target.mode);
    start_back_script(target.mode, platform);
}

// bgmNumber counts from one: 5 plays track 4, 0 stops the music, and a negative or absent number
// leaves whatever is playing alone.
void Engine::apply_mode_bgm(std::int32_t m) {
    if (!has_screen_music(m)) return;
    const Mode* screen = modes_.get(m);
    if (screen == nullptr || !screen->base().settings) return;
    const ModeBase& base = screen->base();
    const std::int32_t number = base.get_int("bgmNumber", -1);
    const std::int32_t restart = base.get_int("bgmRestartFlag", 0);
    const std::int32_t fade_in = base.get_int("bgmFadeInTime", 0);
    const std::int32_t fade_out = base.get_int("bgmFadeOutTime", 0);
    // Read again with another default: with no fade given, a stop uses the mixer's default fade
    // while a switch of tracks uses 0. A given 0 means 0 in both cases.
    const std::int32_t stop_fade = base.get_int("bgmFadeOutTime", -1);
    if (number == 0) {
        story_.last_music = -1;
        mixer_.music.stop(stop_fade < 0 ? MusicSystem::kDefaultFadeOut : stop_fade);
        return;
    }
    if (number < 0) return;
    const std::int32_t track = number - 1;
    // Without the restart flag a track that is already playing goes on unbroken from one screen to
    // the next.
    if (restart == 0 && story_.last_music == track && mixer_.music.is_playing()) return;
    story_.last_music = track;
    auto& counts = system_data_.music_play_counts();
    // The count stops at 9999, and a track beyond the end of the table is not counted. This comes
    // before the name check, so a track without a name is still counted and remembered as the last
    // one.
    if (static_cast<std::size_t>(track) < counts.size() && counts[static_cast<std::size_t>(track)] < 9999) {
        ++counts[static_cast<std::size_t>(track)];
    }
    if (static_cast<std::size_t>(track) >= story_.music_names.size()) return;
    const std::int32_t volume = std::clamp(system_data_.music_volume(), 0, 100);
    mixer_.music.requested_volume = volume;
    mixer_.music.switch_out(fade_out < 0 ? MusicSystem::kDefaultFadeOut : fade_out);
    (void)mixer_.music.active_player().play(vfs_, story_.music_names[static_cast<std::size_t>(track)], 0, volume,
                                            fade_in < 0 ? MusicSystem::kDefaultFadeIn : fade_in);
}

// The old background script is dropped first, so each early return below leaves the screen without
// one.
void Engine::start_back_script(std::int32_t m, HostPlatform& platform) {
    back_script_.reset();
    if (!has_screen_music(m)) return;
    const Mode* screen = modes_.get(m);
    if (screen == nullptr || !screen->base().settings) return;
    const KeyValueList& settings = *screen->base().settings;
    if (settings.get_int("backScriptFlag", 0) == 0) return;
    const std::string* name = settings.find("backscriptname");
    if (name == nullptr) return;
    const bool loop = settings.get_int("backScriptLoopFlag", 1) != 0;
    auto bytes = vfs_.read("spt\\" + *name + ".spt", vm::ScriptProgram::kMaxFileBytes);
    if (!bytes) return;
    auto program = vm::ScriptProgram::load(*bytes, static_cast<std::uint32_t>(config_.script_params[0]),
                                           static_cast<std::uint32_t>(config_.script_params[1]),
                                           static_cast<std::uint32_t>(config_.script_params[2]));
    if (!program) return;
    if (!sjis_ext_.empty()) program->set_decode_table(sjis_ext_);
    back_script_ = BackScript{vm::ScriptVm(std::make_shared<const vm::ScriptProgram>(std::move(*program))), {}};
    back_script_->vm.set_step_limit(config_.script_step_limit);
    back_script_->vm.set_work_limit(config_.script_work_limit);
    back_script_loop_ = loop;
    // The forced first pass runs at once, without waiting for a frame and without moving the wait
    // counter.
    run_back_script(true, platform);
}

void Engine::run_back_script(bool force, HostPlatform& platform) {
    if (!back_script_) return;
    // The script is moved out for the length of the run, so back_script_ is empty meanwhile and is
    // filled again only if the script has to go on.
    BackScript script = std::move(*back_script_);
    back_script_.reset();
    const bool loop = back_script_loop_;
    if (!force) {
        vm::BackgroundWait& wait = script.wait;
        // Kind 1 counts up and stays at its target, so a target of 3 gives 1, 2, 3, 3; other kinds
        // count down and stay at 0.
        if (wait.kind == 1) wait.counter = std::min(wait.counter + 1, wait.target);
        else wait.counter = std::max(wait.counter - 1, 0);
    }
    // The flag is 1 only while the background script runs; the earlier value is put back
    // afterwards rather than a plain 0.
    const std::uint8_t old_flag = story_.flags[StoryState::kBackgroundRun];
    story_.flags[StoryState::kBackgroundRun] = 1;
    std::vector<PlatformEvent> events;
    ScriptBridge bridge(bridge_parts(platform, events));
    auto finished = script.vm.run_background(script.wait, force, loop, bridge);
    story_.flags[StoryState::kBackgroundRun] = old_flag;
    for (PlatformEvent& event : events) platform.push_event(std::move(event));
    // A looping script is kept whatever the result. Without the loop it is kept only if it ran
    // without error and has not finished, so an error ends it.
    if ((finished && !*finished) || loop) {
        back_script_ = std::move(script);
        back_script_loop_ = loop;
    }
}

}  // namespace corvale
