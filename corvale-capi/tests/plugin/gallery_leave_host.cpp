// The voice gallery, the achievements and the results screens opened by the script and left with
// Esc through an exit fade, as a host drives them through the exported entry table: the cancel
// sound is heard in the audio the host pulls, then the fade ends and the script goes on.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

namespace fx = corvale::fixtures;

constexpr int kHidEsc = 41;
constexpr std::int32_t kFramesPerTick = 960;  // 20 ms at 48 kHz

class GalleryLeaveHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_boot(game);
        // Sound 1 (cancel) is the only system sound, so nothing else the walk does is heard.
        game.write_file("yub/systemse.xtx", fx::list_file({"muon", "x", "cancel", "x"}));
        game.write_file("vaw/sys/cancel.vaw", fx::pcm16_vaw(std::vector<std::int16_t>(2205, 8000), 1, 22050));
    }

    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    std::string mode() { return host::debug_document(t, inst)["mode_name"].get<std::string>(); }
    // Takes what the ticks queued (more than one tick's worth); true when any sample is not silent.
    bool heard() {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(kFramesPerTick) * 2 * 4);
        t->pull_audio(inst, samples.data(), 0, kFramesPerTick * 4);
        return std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    }
};

TEST_F(GalleryLeaveHost, EscFromAScriptCallPlaysTheCancelSoundBeforeTheExitFade) {
    struct Case {
        const char* screen;
        const char* settings;
        std::int32_t user_command;  // the screen's place in the default command table
    };
    const Case cases[] = {
        {"listenvoice", "init/ListenVoice.xtx", 19},
        {"printachievement", "init/PrintAchievement.xtx", 11},
        {"printresult", "init/printResult.xtx", 4},
    };
    constexpr int kFadeOut = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        fx::ScriptAssembler s;
        s.usercmd(c.user_command, {});
        s.print(s.message("Back"), 0);
        s.end();
        game.write_file("spt/start.spt", host::story(s));
        game.write_file(c.settings, fx::settings_file({{"fadeOutTime", std::to_string(kFadeOut)}}));
        inst = host::create(t, game.path().string(), R"({"width":800,"height":600,"target_frame_ms":20})", nullptr,
                            48000);
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
        for (int i = 0; i < 10 && mode() != "title"; ++i) frame();
        ASSERT_EQ(mode(), "title");
        host::click(t, inst, 10, 10);  // the title's one button starts the script
        for (int i = 0; i < 10 && mode() != c.screen; ++i) frame();
        ASSERT_EQ(mode(), c.screen);
        for (int i = 0; i < 10; ++i) {
            frame();
            heard();
        }
        ASSERT_FALSE(heard()) << "silent before Esc";

        host::key(t, inst, kHidEsc, true);
        host::key(t, inst, kHidEsc, false);
        bool cancel_heard = false;
        for (int i = 0; i < kFadeOut + 4 && mode() == c.screen; ++i) {
            frame();
            cancel_heard = heard() || cancel_heard;
        }
        EXPECT_TRUE(cancel_heard);
        EXPECT_EQ(mode(), "printmessage") << "the fade ended and the script went on";
        EXPECT_EQ(host::message(t, inst), "Back");
        t->destroy(inst);
        inst = nullptr;
    }
}

}  // namespace
