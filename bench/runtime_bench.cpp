// The host runtime's cost, measured the way a host meets it.
//
// Start (large game: 20,000 loose files and a 100,000-entry picture pack, from the fixture kit):
//   BM_Start_EntryTable   create + start + first frame through the C entry table of the built
//                         libcorvale.so, loaded with dlopen as a host loads it; "first frame" is
//                         the frame start presents, fetched with get_framebuffer. Destroy is
//                         left out of the time.
//   BM_Start_Mount        mounting the game folder alone.
//   BM_Start_Split        the same start through the runtime's own functions (linked in, not
//                         dlopened) with the engine wrapped so its parts are timed. Counters, in
//                         milliseconds per start: construct_ms (engine construction), first_frame_ms
//                         (the first engine frame, presentation included), present_ms (of which the
//                         RGBA copy), other_ms (the rest of the start: mount, start probes, fonts,
//                         audio pre-roll, status; compare with BM_Start_Mount).
//   bench/engine_bench.cpp measures mount, construction and first frame on the engine alone.
//
// Idle tick (small game sitting on a message that waits for a click, 1280 x 720, 16 ms frames,
// 48 kHz audio; the host ticks with 1/60 s and pulls 800 audio frames after each tick):
//   BM_IdleTick_EntryTable  tick + pull_audio + get_framebuffer through the C entry table. Time
//                         is per host tick; frame_fraction is that time (runtime and engine
//                         together) over a 16 ms frame (0.05 = 5% of the frame budget);
//                         engine_frames is the engine frames a tick runs (16 ms steps in
//                         16.67 ms ticks: a little above 1).
//   BM_IdleTick_Split     the same loop through the runtime's own functions, engine wrapped.
//                         Per-tick microseconds: engine_us (the engine frame without the
//                         presentation), present_us (the 0x00RRGGBB to RGBA copy), audio_pump_us
//                         (mixer tick and render into the sample ring), audio_pull_us (the host's
//                         pull out of the ring), bookkeeping_us (the rest: lock, fixed-step
//                         arithmetic, status and message refresh, log drain). runtime_fraction is
//                         present + pump + pull + bookkeeping over 16 ms, engine_fraction the
//                         engine frame over 16 ms. The entry table's extra cost over this loop is
//                         the plug-in layer (status, pointer and cursor checks after each tick).
// Timing the parts costs a few clock reads per tick (tens of nanoseconds each), which land in
// the parts and in bookkeeping_us.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../corvale-capi/src/platform_state.hpp"
#include "../corvale-capi/src/runtime.hpp"
#include "../corvale-capi/tests/forwarding_engine.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/script/program.hpp"
#include "bench_support.hpp"

namespace {

using namespace corvale;
using bench::large_game;
using bench::LargeGame;
using bench::Timer;
using bench::seconds;

constexpr double kFrameSeconds = 0.016;
constexpr double kTickSeconds = 1.0 / 60.0;
constexpr std::int32_t kSampleRate = 48000;
constexpr std::int32_t kPullFrames = 800;  // 1/60 s at 48 kHz
constexpr int kWarmUpTicks = 240;

[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "runtime_bench: %s\n", why.c_str());
    std::abort();
}

// ---- the plug-in, as a host loads it --------------------------------------------------------

const PvPluginTable& table() {
    static const PvPluginTable* loaded = [] {
        void* handle = dlopen(CORVALE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) give_up(std::string("dlopen: ") + dlerror());
        auto get = reinterpret_cast<PvGetPluginTableFn>(dlsym(handle, "pv_android_engine_plugin_v1"));
        if (get == nullptr) give_up("no pv_android_engine_plugin_v1 in " CORVALE_PLUGIN_PATH);
        return get();
    }();
    return *loaded;
}

// ---- game folders ---------------------------------------------------------------------------

// A message that waits for a click: once the boot and logo screens are past and the title's one
// button is clicked (kStartClickTick), every frame is the story screen doing nothing but drawing.
constexpr int kStartClickTick = 60;
struct IdleGame {
    fixtures::TempDir dir;
    fixtures::TempDir saves;
    IdleGame() {
        bench::write_one_button_game(dir);
        fixtures::ScriptAssembler script;
        script.print(script.message("Waiting for a click."), 0);
        script.end();
        const vm::ScriptKeys keys = vm::script_keys();
        dir.write_file("spt/start.spt", script.assemble(keys.a, keys.b, keys.c));
    }
};

IdleGame& idle_game() {
    static IdleGame game;
    return game;
}

// ---- timed wrappers around the runtime's engine and platform --------------------------------

struct PartTimes {
    Timer::duration construct{};
    Timer::duration frame{};  // engine frames, presentation included
    Timer::duration present{};
    Timer::duration pump{};
    std::uint64_t frames = 0;

    void clear() { *this = PartTimes{}; }
};

// Forwards everything to the runtime's platform; times the presentation copy.
class TimedPlatform final : public HostPlatform {
public:
    explicit TimedPlatform(PartTimes& times) : times_(times) {}
    void attach(HostPlatform& inner) { inner_ = &inner; }

    const corvale::Clock& clock() const override { return inner_->clock(); }
    corvale::Clock& clock_mut() override { return inner_->clock_mut(); }
    InputSnapshot take_input() override { return inner_->take_input(); }
    void present(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels) override {
        const auto t0 = Timer::now();
        inner_->present(width, height, pixels);
        times_.present += Timer::now() - t0;
    }
    void present_changed(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels,
                         std::span<const Rect> changed, bool whole) override {
        const auto t0 = Timer::now();
        inner_->present_changed(width, height, pixels, changed, whole);
        times_.present += Timer::now() - t0;
    }
    void push_event(PlatformEvent event) override { inner_->push_event(std::move(event)); }
    AudioSink& audio_sink() override { return inner_->audio_sink(); }
    MoviePlayer& movie_player() override { return inner_->movie_player(); }
    AchievementSink& achievements() override { return inner_->achievements(); }

private:
    PartTimes& times_;
    HostPlatform* inner_ = nullptr;
};

// Forwards everything to the engine the runtime would have built; times frames and the mixer.
class TimedEngine final : public capi::testing::ForwardingEngine {
public:
    TimedEngine(std::unique_ptr<RuntimeEngine> inner, PartTimes& times)
        : ForwardingEngine(std::move(inner)), times_(times), platform_(times) {}
    // The engine keeps a pointer to platform_, so it goes first.
    ~TimedEngine() override { release_inner(); }

    Result<bool> frame(std::uint32_t frame_ms, HostPlatform& platform, bool last) override {
        platform_.attach(platform);
        const auto t0 = Timer::now();
        auto result = ForwardingEngine::frame(frame_ms, platform_, last);
        times_.frame += Timer::now() - t0;
        ++times_.frames;
        return result;
    }
    void mixer_tick(std::uint32_t ms) override {
        const auto t0 = Timer::now();
        ForwardingEngine::mixer_tick(ms);
        times_.pump += Timer::now() - t0;
    }
    void mixer_render(std::uint64_t frames, AudioSink& sink) override {
        const auto t0 = Timer::now();
        ForwardingEngine::mixer_render(frames, sink);
        times_.pump += Timer::now() - t0;
    }

private:
    PartTimes& times_;
    TimedPlatform platform_;
};

// A runtime made as plugin_create makes one, with the engine factory wrapped.
RuntimeContext* timed_runtime(const fixtures::TempDir& game, const fixtures::TempDir& saves, PartTimes& times) {
    const std::string root = game.path().string();
    const std::string save_root = saves.path().string();
    CreateConfig config{};
    config.game_root = root.c_str();
    config.save_root = save_root.c_str();
    config.sample_rate = kSampleRate;
    RuntimeContext* rt = pvcorvale_create(&config, nullptr, nullptr);
    if (rt == nullptr) give_up(std::string("pvcorvale_create: ") + pvcorvale_last_error(nullptr));
    rt->engine_factory = [&times](GameMount mount, std::string save_root_in, const EngineConfig& engine_config) {
        const auto t0 = Timer::now();
        auto engine = capi::make_engine(std::move(mount), std::move(save_root_in), engine_config);
        times.construct += Timer::now() - t0;
        return std::unique_ptr<RuntimeEngine>(std::make_unique<TimedEngine>(std::move(engine), times));
    };
    return rt;
}

PvPluginInstance* create_instance(const fixtures::TempDir& game, const fixtures::TempDir& saves) {
    const std::string root = game.path().string();
    const std::string save_root = saves.path().string();
    PvLaunchConfig launch{};
    launch.game_root = root.c_str();
    launch.save_root = save_root.c_str();
    launch.sample_rate = kSampleRate;
    PvPluginInstance* instance = table().create(&launch, nullptr);
    if (instance == nullptr) give_up(std::string("create: ") + table().last_error(nullptr));
    return instance;
}

// ---- start ----------------------------------------------------------------------------------

void BM_Start_EntryTable(benchmark::State& state) {
    const PvPluginTable& t = table();
    LargeGame& game = large_game();
    for (auto _ : state) {
        PvPluginInstance* instance = create_instance(game.dir, game.saves);
        if (t.start(instance) != 0) give_up(std::string("start: ") + t.last_error(instance));
        PvFrameDescriptor frame{};
        if (t.get_framebuffer(instance, &frame) != 1 || frame.sequence == 0) give_up("no first frame after start");
        benchmark::DoNotOptimize(frame.pixels[0]);
        state.PauseTiming();
        t.destroy(instance);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Start_EntryTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Start_Mount(benchmark::State& state) {
    LargeGame& game = large_game();
    for (auto _ : state) {
        auto vfs = Vfs::open(game.dir.path());
        if (!vfs) give_up("mount: " + vfs.error().display());
        benchmark::DoNotOptimize(vfs->packs().size());
        // Releasing the mount is not part of a start.
        state.PauseTiming();
        { const Vfs released = std::move(*vfs); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Start_Mount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Start_Split(benchmark::State& state) {
    LargeGame& game = large_game();
    PartTimes times;
    Timer::duration total{};
    for (auto _ : state) {
        state.PauseTiming();
        RuntimeContext* rt = timed_runtime(game.dir, game.saves, times);
        state.ResumeTiming();
        const auto t0 = Timer::now();
        if (pvcorvale_start(rt) != 0) give_up(std::string("start: ") + pvcorvale_last_error(rt));
        total += Timer::now() - t0;
        state.PauseTiming();
        pvcorvale_destroy(rt);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    const double ms = 1000.0 / n;
    state.counters["construct_ms"] = seconds(times.construct) * ms;
    state.counters["first_frame_ms"] = seconds(times.frame) * ms;
    state.counters["present_ms"] = seconds(times.present) * ms;
    state.counters["other_ms"] = seconds(total - times.construct - times.frame) * ms;
}
BENCHMARK(BM_Start_Split)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- idle tick ------------------------------------------------------------------------------

void BM_IdleTick_EntryTable(benchmark::State& state) {
    const PvPluginTable& t = table();
    IdleGame& game = idle_game();
    PvPluginInstance* instance = create_instance(game.dir, game.saves);
    if (t.start(instance) != 0) give_up(std::string("start: ") + t.last_error(instance));
    std::vector<std::int16_t> audio(static_cast<std::size_t>(kPullFrames) * 2);
    auto host_tick = [&] {
        if (t.tick(instance, kTickSeconds) != 1) give_up(std::string("tick: ") + t.last_error(instance));
        t.pull_audio(instance, audio.data(), audio.size(), kPullFrames);
        PvFrameDescriptor frame{};
        if (t.get_framebuffer(instance, &frame) != 1) give_up("no frame after a tick");
        benchmark::DoNotOptimize(frame.pixels[0]);
    };
    for (int i = 0; i < kWarmUpTicks; ++i) {
        if (i == kStartClickTick) {
            PvInputEvent click{};
            click.kind = 1;
            click.x = 10;
            click.y = 10;
            click.b = 1;
            t.input_event(instance, &click);
            click.b = 0;
            t.input_event(instance, &click);
        }
        host_tick();
    }
    PvInstanceState before{};
    before.size = sizeof before;
    t.get_state(instance, &before);
    std::uint64_t sequence = 0;
    if (t.copy_message_text(instance, &sequence, nullptr, 0, nullptr, 0) != 1) give_up("the message is not showing");

    const auto t0 = Timer::now();
    for (auto _ : state) host_tick();
    const double elapsed = seconds(Timer::now() - t0);

    PvInstanceState after{};
    after.size = sizeof after;
    t.get_state(instance, &after);
    if (after.running != 1) give_up("the game left its idle screen");
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_fraction"] = elapsed / n / kFrameSeconds;
    state.counters["engine_frames"] = static_cast<double>(after.engine_frames - before.engine_frames) / n;
    state.SetLabel("1280x720, idle message");
    t.destroy(instance);
}
BENCHMARK(BM_IdleTick_EntryTable)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_IdleTick_Split(benchmark::State& state) {
    IdleGame& game = idle_game();
    PartTimes times;
    RuntimeContext* rt = timed_runtime(game.dir, game.saves, times);
    if (pvcorvale_start(rt) != 0) give_up(std::string("start: ") + pvcorvale_last_error(rt));
    std::vector<std::int16_t> audio(static_cast<std::size_t>(kPullFrames) * 2);
    for (int i = 0; i < kWarmUpTicks; ++i) {
        if (i == kStartClickTick) {
            pvcorvale_pointer(rt, 1, 10, 10, 1);
            pvcorvale_pointer(rt, 2, 10, 10, 0);
        }
        if (pvcorvale_tick(rt, kTickSeconds) != 1) give_up(std::string("tick: ") + pvcorvale_last_error(rt));
        pvcorvale_pull_audio(rt, audio.data(), kPullFrames);
    }
    RuntimeStatus before{};
    pvcorvale_status(rt, &before);
    times.clear();

    Timer::duration pull{};
    const auto t0 = Timer::now();
    for (auto _ : state) {
        if (pvcorvale_tick(rt, kTickSeconds) != 1) give_up(std::string("tick: ") + pvcorvale_last_error(rt));
        const auto p0 = Timer::now();
        pvcorvale_pull_audio(rt, audio.data(), kPullFrames);
        pull += Timer::now() - p0;
    }
    const Timer::duration total = Timer::now() - t0;

    RuntimeStatus after{};
    pvcorvale_status(rt, &after);
    if (after.running != 1 || after.mode != before.mode) give_up("the game left its idle screen");
    const double us = 1e6 / static_cast<double>(state.iterations());
    const double engine = seconds(times.frame - times.present) * us;
    const double present = seconds(times.present) * us;
    const double pump = seconds(times.pump) * us;
    const double pulled = seconds(pull) * us;
    const double bookkeeping = seconds(total - times.frame - times.pump - pull) * us;
    state.counters["engine_us"] = engine;
    state.counters["present_us"] = present;
    state.counters["audio_pump_us"] = pump;
    state.counters["audio_pull_us"] = pulled;
    state.counters["bookkeeping_us"] = bookkeeping;
    state.counters["runtime_fraction"] = (present + pump + pulled + bookkeeping) / (kFrameSeconds * 1e6);
    state.counters["engine_fraction"] = engine / (kFrameSeconds * 1e6);
    state.counters["engine_frames"] = static_cast<double>(times.frames) / static_cast<double>(state.iterations());
    state.SetLabel("1280x720, idle message");
    pvcorvale_destroy(rt);
}
BENCHMARK(BM_IdleTick_Split)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- presentation of a changed rectangle ----------------------------------------------------

// A tick that changes one 200 x 50 rectangle of a 1280 x 720 frame, less the engine frame around
// it: the rectangle drawn (a blit), then presented to the runtime's platform with the frame's
// change lists, as the engine presents. Beside it, the same frame presented whole, as before
// presentations carried their changes. frame_fraction is per presentation over 16 ms.
void present_rect(benchmark::State& state, bool whole) {
    auto ring = std::make_shared<capi::AudioRing>();
    auto mute = std::make_shared<std::atomic<bool>>(false);
    auto focus = std::make_shared<std::atomic<bool>>(false);
    capi::HostPlatformState platform(ring, mute, focus, kSampleRate);
    Framebuffer fb(1280, 720);
    std::vector<std::uint32_t> sprite(200 * 50);
    for (std::size_t i = 0; i < sprite.size(); ++i) sprite[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    std::vector<Rect> changed;
    auto present = [&] {
        changed.assign(fb.drawn.rects().begin(), fb.drawn.rects().end());
        changed.insert(changed.end(), fb.dirty.rects().begin(), fb.dirty.rects().end());
        const bool full = whole || fb.drawn.is_full() || fb.dirty.is_full();
        platform.present_changed(fb.width, 720, fb.pixels, changed, full);
        fb.presented();
    };
    present();
    std::int32_t x = 0;
    const auto t0 = Timer::now();
    for (auto _ : state) {
        blitter::copy(fb, x, 300, 0, 0, 200, 50, sprite, 200);
        present();
        benchmark::DoNotOptimize(platform.frame_bytes.data());
        x = (x + 37) % 1000;
    }
    const double elapsed = seconds(Timer::now() - t0);
    state.counters["frame_fraction"] = elapsed / static_cast<double>(state.iterations()) / kFrameSeconds;
    state.SetLabel(whole ? "1280x720, whole frame converted" : "1280x720, 200x50 changed");
}

void BM_PresentRect_Changed(benchmark::State& state) { present_rect(state, false); }
BENCHMARK(BM_PresentRect_Changed)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PresentRect_Whole(benchmark::State& state) { present_rect(state, true); }
BENCHMARK(BM_PresentRect_Whole)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
