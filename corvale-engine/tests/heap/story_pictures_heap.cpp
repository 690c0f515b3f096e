// A story picture at a size where a second copy shows (2048 x 2048: 16 MiB of pixels and a 4 MiB
// mask, from a file of a few hundred bytes): a system screen opened over the story, and a slot
// loaded whose layer names the picture the layer already shows, each hold it once.

#include <gtest/gtest.h>

#include <functional>

#include "../engine_test_support.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace corvale {
namespace {

constexpr std::int32_t kSide = 2048;
constexpr std::size_t kLayer = 2;

fixtures::ScriptAssembler two_messages() {
    fixtures::ScriptAssembler s;
    s.print(s.message("First"), 0);
    s.print(s.message("Second"), 1);
    s.end();
    return s;
}

TEST(StoryPictureHeap, ASystemScreenAndASlotLoadHoldTheStoryPictureOnce) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    testing::GameFolder game;
    testing::FakePlatform platform;
    game.script("start", two_messages());
    game.settings("init/nothing.xtx", {{"startupJumpScriptFlag", "1"}});
    // A translucent 1 x 1 PNG in a container of the full size: a picture and a mask of that size.
    game.write("dwq/bg/big.dwq", fixtures::dwq_container(fixtures::DwqHeader{kSide, kSide, '8'},
                                                         fixtures::png_file(1, 1, {9, 9, 9, 100})));
    EngineConfig config = game.config();
    config.initial_mode = mode_numbers::kNothing;
    auto engine = game.build(config);
    ASSERT_TRUE(engine->frame(16, platform, true));
    ASSERT_EQ(engine->message_text(), "First");
    const auto frame = [&] { ASSERT_TRUE(engine->frame(16, platform, true)); };

    // The story shows the picture, and a slot is saved over it from the save screen.
    engine->effects().layer_names[kLayer] = "big";
    engine->effects().layers[kLayer].enabled = true;
    engine->change_mode(ModeId{mode_numbers::kSave, 0}, platform, false);
    ASSERT_TRUE(engine->save_slot(1));
    engine->change_mode(ModeId{mode_numbers::kPrintMessage, 0}, platform, false);
    ASSERT_TRUE(engine->load_slot(1, platform));
    frame();
    const Picture& shown = engine->effects().pictures[kLayer];
    ASSERT_EQ(shown.width, static_cast<std::uint32_t>(kSide));
    ASSERT_TRUE(shown.mask);
    const std::uint64_t picture_bytes = shown.pixels.size() * 4 + shown.mask->size();

    // Each step's peak above what was live before it: the picture shown then is the one shown
    // after, so a copy of it, or its replacement decoded beside it, shows as a picture's worth.
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"the save screen opened over the story",
         [&] { engine->change_mode(ModeId{mode_numbers::kSave, 0}, platform, false); }},
        {"back to the story", [&] { engine->change_mode(ModeId{mode_numbers::kPrintMessage, 0}, platform, false); }},
        {"the slot loaded over the picture it names", [&] { ASSERT_TRUE(engine->load_slot(1, platform)); }},
    };
    for (const Step& step : steps) {
        fixtures::HeapMeter meter;
        step.run();
        EXPECT_LE(meter.peak_bytes(), picture_bytes / 8) << step.what;
        const Picture& now = engine->effects().pictures[kLayer];
        EXPECT_EQ(now.width, static_cast<std::uint32_t>(kSide)) << step.what;
        EXPECT_TRUE(now.mask) << step.what;
    }
}

}  // namespace
}  // namespace corvale
