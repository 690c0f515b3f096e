// Starting a game on a large folder: 20,000 loose files and one picture pack of 100,000
// entries, with the game's settings, lists and a start script that prints a message. Split into
// the three stages of a start: mounting the file system, constructing the engine (every settings
// and list file it reads), and the first engine frame (entering the logo screen and presenting).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../corvale-capi/src/platform_state.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/fixtures/large_game.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"

namespace {

using namespace corvale;

// Built once for the whole run: writing the folder is not what is measured.
struct Game {
    fixtures::TempDir dir;
    fixtures::TempDir saves;

    Game() {
        const vm::ScriptKeys keys = vm::script_keys();
        fixtures::write_large_game(dir, {keys.a, keys.b, keys.c});
    }

    EngineConfig config() const {
        EngineConfig config;
        config.start_script = "start";
        config.width = 1280;
        config.height = 720;
        config.frame_ms = 16;
        config.seed = 1;
        const vm::ScriptKeys keys = vm::script_keys();
        config.script_params[0] = static_cast<std::int32_t>(keys.a);
        config.script_params[1] = static_cast<std::int32_t>(keys.b);
        config.script_params[2] = static_cast<std::int32_t>(keys.c);
        return config;
    }
};

Game& game() {
    static Game instance;
    return instance;
}

Vfs mount() {
    auto opened = Vfs::open(game().dir.path());
    if (!opened) std::abort();
    return std::move(*opened);
}

class NullPlatform final : public HostPlatform, Clock, AudioSink, MoviePlayer, AchievementSink {
public:
    const Clock& clock() const override { return *this; }
    Clock& clock_mut() override { return *this; }
    InputSnapshot take_input() override { return {}; }
    void present(std::uint32_t, std::uint32_t, std::span<const std::uint32_t> pixels) override {
        rgba_.resize(pixels.size() * 4);
        capi::pixels_to_rgba(pixels, rgba_.data());
    }
    void push_event(PlatformEvent) override {}
    AudioSink& audio_sink() override { return *this; }
    MoviePlayer& movie_player() override { return *this; }
    AchievementSink& achievements() override { return *this; }

    std::uint64_t now_millis() const override { return 0; }
    LocalTime now_local() const override { return {}; }
    std::uint32_t sample_rate() const override { return 48000; }
    void write_samples(std::span<const std::int16_t>) override {}
    void host_music_play(const std::string&, std::int32_t) override {}
    void host_music_stop() override {}
    void host_music_set(std::int32_t) override {}
    void host_music_stop_alt() override {}
    bool play(const std::string&, std::int32_t) override { return false; }
    bool tick(std::uint32_t) override { return false; }
    bool is_playing() const override { return false; }
    void stop() override {}
    std::optional<Frame> current_frame() override { return std::nullopt; }
    void set_progress(std::int32_t, std::int32_t) override {}
    void flush() override {}

private:
    std::vector<std::uint8_t> rgba_;
};

void BM_Mount(benchmark::State& state) {
    game();
    for (auto _ : state) {
        Vfs vfs = mount();
        benchmark::DoNotOptimize(vfs.packs().size());
    }
}
BENCHMARK(BM_Mount)->Unit(benchmark::kMillisecond);

void BM_Construction(benchmark::State& state) {
    game();
    for (auto _ : state) {
        state.PauseTiming();
        Vfs vfs = mount();
        state.ResumeTiming();
        auto engine = Engine::create(std::move(vfs), game().saves.path(), game().config());
        benchmark::DoNotOptimize(engine.get());
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Construction)->Unit(benchmark::kMillisecond);

void BM_FirstFrame(benchmark::State& state) {
    game();
    NullPlatform platform;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = Engine::create(mount(), game().saves.path(), game().config());
        state.ResumeTiming();
        auto quit = engine->frame(16, platform, true);
        benchmark::DoNotOptimize(quit);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// The whole start as the runtime makes it: mount, construct, one frame.
void BM_MountConstructFirstFrame(benchmark::State& state) {
    game();
    NullPlatform platform;
    for (auto _ : state) {
        auto engine = Engine::create(mount(), game().saves.path(), game().config());
        auto quit = engine->frame(16, platform, true);
        benchmark::DoNotOptimize(quit);
    }
}
BENCHMARK(BM_MountConstructFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
