/*
 * Lets a test run the engine without a window, a sound device or a moving clock, and inspect
 * afterwards what it did. GameFolder writes encoded fixture files into one temporary directory,
 * opens that directory as a Vfs and builds an engine that saves into a second one. FakePlatform is
 * then passed to each frame: input goes in through its queue, and pictures, events, movie starts
 * and achievement reports come back as plain public fields. Its present_changed also keeps its own
 * copy of the screen from the change lists alone and fails the test when the two drift apart.
 */
#pragma once

// A recording host platform and a game-folder builder for the engine tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"

namespace corvale::testing {

// Time stands still and the local date is fixed, so nothing derived from the clock varies between
// runs. Tests move time forward by the milliseconds they pass to a frame.
class FakeClock final : public Clock {
public:
    std::uint64_t now_millis() const override { return 0; }
    LocalTime now_local() const override { return LocalTime{2026, 12, 16, 3, 6, 0, 0, 0}; }
};

class NullSink final : public AudioSink {
public:
    std::uint32_t sample_rate() const override { return 44100; }
    // Drops the audio but adds up the number of 16-bit values received, which counts each channel
    // of a stereo signal separately.
    void write_samples(std::span<const std::int16_t> samples) override { written += samples.size(); }
    void host_music_play(const std::string&, std::int32_t) override {}
    void host_music_stop() override {}
    void host_music_set(std::int32_t) override {}
    void host_music_stop_alt() override {}
    std::size_t written = 0;
};

// The runtime's movie player as the host interface builds it (a run of 500 ms, no pictures),
// recording what the screens ask of it; a test may refuse starts or hand out a frame.
class StubMovies final : public MoviePlayer {
public:
    bool play(const std::string& name, std::int32_t volume) override {
        // Recorded before the refusal check, so a refused start is listed too. A refusal leaves a
        // movie that is already running untouched.
        started.push_back({name, volume});
        if (!accept) return false;
        remaining_ms = 500;
        running = true;
        return true;
    }
    bool tick(std::uint32_t elapsed_ms) override {
        if (!running) return false;
        // The comparison is strict, so a tick that uses up exactly what is left ends the movie.
        // With 16 ms ticks, 31 of them bring 500 down to 4, and the 32nd returns false. Testing
        // first also keeps the unsigned subtraction from wrapping below zero.
        const bool still = elapsed_ms < remaining_ms;
        remaining_ms = still ? remaining_ms - elapsed_ms : 0;
        running = still;
        return still;
    }
    bool is_playing() const override { return running; }
    void stop() override {
        // Counts every call, including those made while no movie is running.
        ++stops;
        running = false;
        remaining_ms = 0;
    }
    // Hands out whatever the test stored, whether or not a movie is running.
    std::optional<Frame> current_frame() override { return frame; }

    std::vector<std::pair<std::string, std::int32_t>> started;
    std::optional<Frame> frame;
    std::uint32_t remaining_ms = 0;
    int stops = 0;
    bool accept = true;
    bool running = false;
};

// Keeps every report in order.
class RecordingAchievements final : public AchievementSink {
public:
    void set_progress(std::int32_t index, std::int32_t percent) override { reports.push_back({index, percent}); }
    void flush() override { ++flushes; }
    std::vector<std::pair<std::int32_t, std::int32_t>> reports;
    int flushes = 0;
};

// Hands out queued inputs (an empty one when none is queued) and records what comes back.
class FakePlatform final : public HostPlatform {
public:
    const Clock& clock() const override { return clock_; }
    Clock& clock_mut() override { return clock_; }
    InputSnapshot take_input() override {
        // Each call uses up one snapshot, and an empty queue yields one with nothing pressed. A
        // queued key or click therefore lasts a single call and reads as released on the next.
        if (inputs.empty()) return InputSnapshot{};
        InputSnapshot next = std::move(inputs.front());
        inputs.erase(inputs.begin());
        return next;
    }
    void present(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels) override {
        ++presents;
        last_width = width;
        last_height = height;
        // Copied because the span merely views the caller's pixels and the tests look at them
        // after the frame has ended.
        last_pixels.assign(pixels.begin(), pixels.end());
    }
    // Keeps a copy refreshed only where the engine says the frame changed, as a host's converted
    // copy is, and fails the running test when it differs anywhere from the frame itself: every
    // test that runs engine frames checks the change lists are complete.
    void present_changed(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels,
                         std::span<const Rect> changed, bool whole) override {
        last_whole = whole;
        last_changed_area = 0;
        // Adds up the rectangles as given, before clipping, so overlaps count twice; a negative
        // size counts as 0.
        for (const Rect& r : changed)
            last_changed_area += static_cast<std::uint64_t>(std::max(r.width, 0)) * static_cast<std::uint64_t>(std::max(r.height, 0));
        const std::size_t n = std::size_t{width} * height;
        // Falls back to a full copy when there is no earlier copy of the same size to update.
        // last_width and last_height still describe the previous picture here, since present()
        // runs at the end. The last test keeps the indexing below from reading past a short span.
        if (whole || width != last_width || height != last_height || host_copy.size() != n || pixels.size() < n) {
            host_copy.assign(pixels.begin(), pixels.end());
        } else {
            for (const Rect& r : changed) {
                // Clips to the picture in 64 bits, so adding a position and a size cannot
                // overflow. A rectangle at x = -4 with width 10 covers columns 0 to 5, and one
                // wholly outside leaves the loops nothing to do.
                const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), y0 = std::max<std::int64_t>(r.y, 0);
                const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, width);
                const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, height);
                for (std::int64_t y = y0; y < y1; ++y)
                    for (std::int64_t x = x0; x < x1; ++x) {
                        const auto at = static_cast<std::size_t>(y * width + x);
                        host_copy[at] = pixels[at];
                    }
            }
            // Safe to walk with a single end, because this branch is reached only when host_copy
            // holds n pixels and the span at least as many.
            const auto [stale, fresh] = std::mismatch(host_copy.begin(), host_copy.end(), pixels.begin());
            if (stale != host_copy.end()) {
                const auto at = static_cast<std::size_t>(stale - host_copy.begin());
                // Non-fatal, so the frame carries on. The index is turned back into a position: at
                // width 64, index 131 is pixel (3, 2). The count is one ahead because present()
                // has not run yet.
                ADD_FAILURE() << "presentation " << presents + 1 << ": pixel (" << at % width << ", "
                              << at / width << ") changed outside the " << changed.size()
                              << " areas handed to the host";
                // Brings the copy back in line, so one missed area is reported once and not again
                // on each later frame.
                host_copy.assign(pixels.begin(), pixels.end());
            }
        }
        // Has to come last: it overwrites the size compared above, and it keeps `presents` and the
        // last picture the same for both ways of presenting.
        present(width, height, pixels);
    }
    void push_event(PlatformEvent event) override { events.push_back(std::move(event)); }
    AudioSink& audio_sink() override { return sink_; }
    MoviePlayer& movie_player() override { return movies; }
    AchievementSink& achievements() override { return achievement_sink; }

    // Sets the button as both newly pressed and held, as in the first frame of a real click. It is
    // queued behind any input already waiting.
    void click() {
        InputSnapshot input;
        input.buttons_pressed = InputSnapshot::kButtonLeft;
        input.buttons_down = InputSnapshot::kButtonLeft;
        inputs.push_back(input);
    }

    // The key appears in both the new and the held list. The tests pass codes such as 13 for
    // Enter, 27 for Esc and 32 for space.
    void press(std::uint8_t key) {
        InputSnapshot input;
        input.new_keys = {key};
        input.keys = {key};
        inputs.push_back(input);
    }

    std::vector<InputSnapshot> inputs;
    std::vector<PlatformEvent> events;
    int presents = 0;
    std::uint32_t last_width = 0;
    std::uint32_t last_height = 0;
    std::vector<std::uint32_t> last_pixels;
    std::vector<std::uint32_t> host_copy;
    // What the last presentation with change lists said had changed.
    bool last_whole = false;
    // Written by present_changed alone; a direct call to present() leaves it and last_whole as
    // they were.
    std::uint64_t last_changed_area = 0;
    StubMovies movies;
    RecordingAchievements achievement_sink;

private:
    FakeClock clock_;
    NullSink sink_;
};

// A game folder under construction; `build` opens it and constructs the engine.
class GameFolder {
public:
    void write(std::string_view path, ByteView bytes) const { dir_.write_file(path, bytes); }
    void write(std::string_view path, std::string_view text) const { dir_.write_file(path, text); }
    void settings(std::string_view path, const fixtures::SettingsPairs& pairs,
                  fixtures::Form form = fixtures::Form::Xtx) const {
        dir_.write_file(path, fixtures::settings_file(pairs, form));
    }
    void list(std::string_view path, const std::vector<std::string>& tokens,
              fixtures::Form form = fixtures::Form::Xtx) const {
        dir_.write_file(path, fixtures::list_file(tokens, form));
    }
    void script(std::string_view name, const fixtures::ScriptAssembler& assembler) const {
        // These must be the same keys that config() puts into script_params, or the engine could
        // not read the scripts written here. Both take them from vm::script_keys().
        const vm::ScriptKeys keys = vm::script_keys();
        dir_.write_file("spt/" + std::string(name) + ".spt", assembler.assemble(keys.a, keys.b, keys.c));
    }
    // A title menu of one new-game button in the top-left corner of the small test screen
    // (the default menu lies outside it).
    void title_on_screen() const {
        // The button covers x from 0 to 32 and y from 0 to 16, well inside the 64 by 48 screen
        // that config() sets.
        settings("init/title.xtx", {{"menu1Button1PrintX", "0"}, {"menu1Button1PrintY", "0"},
                                    {"menu1Button1SizeX", "32"}, {"menu1Button1SizeY", "16"}});
    }
    // Removing a file that does not exist does nothing, while other file system errors throw.
    void remove(std::string_view path) const { std::filesystem::remove(dir_.resolve(path)); }

    // Returns a fresh value on each call, so a test can change the mode or size and pass it to
    // build(). The fixed seed keeps random choices the same from run to run.
    EngineConfig config() const {
        EngineConfig config;
        config.start_script = "start";
        config.width = 64;
        config.height = 48;
        config.frame_ms = 16;
        config.seed = 1234;
        const vm::ScriptKeys keys = vm::script_keys();
        config.script_params[0] = static_cast<std::int32_t>(keys.a);
        config.script_params[1] = static_cast<std::int32_t>(keys.b);
        config.script_params[2] = static_cast<std::int32_t>(keys.c);
        return config;
    }
    std::unique_ptr<Engine> build(EngineConfig config) const {
        auto vfs = Vfs::open(dir_.path());
        // Thrown so that build() can return a plain pointer; googletest reports an exception that
        // escapes a test as a failure.
        if (!vfs) throw std::runtime_error(vfs.error().display());
        return Engine::create(std::move(*vfs), saves_.path(), std::move(config));
    }
    std::unique_ptr<Engine> build() const { return build(config()); }

    const fixtures::TempDir& dir() const { return dir_; }
    const fixtures::TempDir& saves() const { return saves_; }

private:
    fixtures::TempDir dir_;
    // Kept apart from the game files, so a test can spoil the save location, for example with a
    // file named "sav", without touching the game itself.
    fixtures::TempDir saves_;
};

}  // namespace corvale::testing
