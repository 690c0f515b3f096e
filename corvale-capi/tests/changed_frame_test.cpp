// The host's frame bytes are refreshed only where the engine's frame changed. Whatever a game
// does, the bytes the host copies out after a tick must be exactly the full conversion of the
// frame the engine presented last.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"
#include "forwarding_engine.hpp"
#include "platform_state.hpp"
#include "runtime.hpp"

namespace corvale::capi {
namespace {

// Forwards to the runtime's platform, keeps a copy of the last frame presented and counts the
// presentations handed on in parts.
class RecordingPlatform final : public HostPlatform {
public:
    RecordingPlatform(std::vector<std::uint32_t>& last, int& partial) : last_(last), partial_(partial) {}
    void attach(HostPlatform& inner) { inner_ = &inner; }
    const Clock& clock() const override { return inner_->clock(); }
    Clock& clock_mut() override { return inner_->clock_mut(); }
    InputSnapshot take_input() override { return inner_->take_input(); }
    void present(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels) override {
        last_.assign(pixels.begin(), pixels.end());
        inner_->present(width, height, pixels);
    }
    void present_changed(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels,
                         std::span<const Rect> changed, bool whole) override {
        last_.assign(pixels.begin(), pixels.end());
        if (!whole) ++partial_;
        inner_->present_changed(width, height, pixels, changed, whole);
    }
    void push_event(PlatformEvent event) override { inner_->push_event(std::move(event)); }
    AudioSink& audio_sink() override { return inner_->audio_sink(); }
    MoviePlayer& movie_player() override { return inner_->movie_player(); }
    AchievementSink& achievements() override { return inner_->achievements(); }

private:
    std::vector<std::uint32_t>& last_;
    int& partial_;
    HostPlatform* inner_ = nullptr;
};

class RecordingEngine final : public testing::ForwardingEngine {
public:
    RecordingEngine(std::unique_ptr<RuntimeEngine> inner, std::vector<std::uint32_t>& last, int& partial)
        : ForwardingEngine(std::move(inner)), platform_(last, partial) {}
    // The engine may keep a pointer to platform_, so it goes first.
    ~RecordingEngine() override { release_inner(); }
    Result<bool> frame(std::uint32_t frame_ms, HostPlatform& platform, bool last) override {
        platform_.attach(platform);
        return ForwardingEngine::frame(frame_ms, platform_, last);
    }

private:
    RecordingPlatform platform_;
};

std::vector<std::uint8_t> full_conversion(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out(pixels.size() * 4);
    pixels_to_rgba(pixels, out.data());
    return out;
}

// A logo that fades, a title, messages that wait for clicks and a text scale change.
void write_game(const fixtures::TempDir& game) {
    game.write_file("init/game.xtx",
                    fixtures::settings_file({{"screenSizeX", "320"}, {"screenSizeY", "240"}, {"frameTime", "16"}}));
    game.write_file("init/logo.xtx",
                    fixtures::settings_file({{"fadeInTime", "3"}, {"keepTime", "2"}, {"fadeOutTime", "3"}}));
    // The title's one button lies under the clicks below.
    game.write_file("init/title.xtx", fixtures::settings_file({{"menu1Button1PrintX", "90"},
                                                                {"menu1Button1PrintY", "90"},
                                                                {"menu1Button1SizeX", "32"},
                                                                {"menu1Button1SizeY", "16"}}));
    fixtures::ScriptAssembler script;
    script.print(script.message("abc"), 0);
    script.print(script.message("bcabcacb"), 0);
    script.print(script.message("cc"), 0);
    script.exit();
    const vm::ScriptKeys keys = vm::script_keys();
    game.write_file("spt/start.spt", script.assemble(keys.a, keys.b, keys.c));
}

TEST(ChangedFrame, HostBytesEqualAFullConversionAfterEveryTick) {
    fixtures::TempDir game;
    write_game(game);
    CreateConfig cfg{};
    const std::string root = game.path().string();
    cfg.game_root = root.c_str();
    cfg.frame_ms = 16;
    cfg.sample_rate = 0;
    RuntimeContext* rt = pvcorvale_create(&cfg, nullptr, nullptr);
    ASSERT_NE(rt, nullptr);
    std::vector<std::uint32_t> last;
    int partial = 0;
    rt->engine_factory = [&](GameMount mount, std::string save, const EngineConfig& config) {
        return std::unique_ptr<RuntimeEngine>(std::make_unique<RecordingEngine>(
            make_engine(std::move(mount), std::move(save), config), last, partial));
    };
    ASSERT_EQ(pvcorvale_start(rt), 0);

    std::vector<std::uint8_t> host(320 * 240 * 4);
    RuntimeStatus started{};
    pvcorvale_status(rt, &started);
    std::uint64_t previous_sequence = started.frame_sequence;
    for (int tick = 0; tick < 200; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        if (tick % 25 == 24) {
            pvcorvale_pointer(rt, 1, 100, 100, 1);
            pvcorvale_pointer(rt, 2, 100, 100, 0);
        }
        if (tick == 60) {
            ASSERT_EQ(pvcorvale_set_text_scale(rt, 1.5f), 0);
        }
        const std::int32_t ticked = pvcorvale_tick(rt, 1.0 / 60.0);
        if (ticked != 1) break;
        RuntimeStatus status{};
        pvcorvale_status(rt, &status);
        if (status.frame_sequence == previous_sequence) continue;
        // One presentation, one step of the sequence, changed or not.
        EXPECT_EQ(status.frame_sequence, previous_sequence + 1);
        previous_sequence = status.frame_sequence;
        std::int32_t w = 0, h = 0;
        ASSERT_EQ(pvcorvale_copy_frame(rt, host.data(), host.size(), &w, &h), 1);
        ASSERT_EQ(w, 320);
        ASSERT_EQ(h, 240);
        ASSERT_EQ(last.size(), 320u * 240u);
        ASSERT_TRUE(host == full_conversion(last));
    }
    EXPECT_GT(previous_sequence, 10u);
    // The messages waiting for clicks redraw unchanged layers: their frames go in parts, so the
    // comparison above covered presentations of changed areas, not only whole frames.
    EXPECT_GT(partial, 10);
    pvcorvale_destroy(rt);
}

}  // namespace
}  // namespace corvale::capi
