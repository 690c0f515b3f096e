// A SELECT at its largest: the choice screen holds the script's string numbers, whatever the
// number of choices and however long or often repeated their texts, and reads only the texts a
// frame shows.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../engine_test_support.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/script_assembler.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using testing::GameFolder;

std::vector<std::uint32_t> one_text_choices() {
    ScriptAssembler s;
    const std::int32_t a = s.string("a");
    s.select(std::vector<std::int32_t>(std::size_t{1} << 20, a));
    s.end();
    return s.words();
}

std::vector<std::uint32_t> own_text_choices() {
    ScriptAssembler s;
    std::vector<std::int32_t> choices(std::size_t{1} << 20);
    for (std::int32_t& choice : choices) choice = s.string("a");
    s.select(choices);
    s.end();
    return s.words();
}

// Each choice's text runs from a word of one long text to its end: the string table's entries
// point into it, so the texts overlap and the file holds each byte once.
std::vector<std::uint32_t> overlapping_long_choices() {
    constexpr std::size_t kChoices = 256;
    ScriptAssembler s;
    std::vector<std::int32_t> choices(kChoices);
    for (std::int32_t& choice : choices) choice = s.string_raw({});
    const std::int32_t long_text = s.string_raw(Bytes(std::size_t{1} << 20, 'a'));
    s.select(choices);
    s.end();
    std::vector<std::uint32_t> words = s.words();
    const std::uint32_t table = words[7];
    const std::uint32_t start = words[table + static_cast<std::uint32_t>(long_text)];
    for (std::size_t i = 0; i < kChoices; ++i) words[table + i] = start + static_cast<std::uint32_t>(i);
    return words;
}

TEST(ChoiceHeap, ASelectionCostsItsStringNumbers) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    struct Case {
        const char* what;
        std::function<std::vector<std::uint32_t>()> words;
    };
    const Case cases[] = {
        {"a million choices of one text", one_text_choices},
        {"a million choices of a text each", own_text_choices},
        {"texts overlapping to the end of a long one", overlapping_long_choices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.settings("init/nothing.xtx", {{"startupJumpScriptFlag", "1"}});
        const vm::ScriptKeys keys = vm::script_keys();
        const Bytes script = ScriptAssembler::scramble(c.words(), keys.a, keys.b, keys.c);
        game.write("spt/start.spt", script);
        EngineConfig config = game.config();
        config.initial_mode = mode_numbers::kNothing;
        config.width = 800;
        config.height = 600;
        testing::FakePlatform platform;
        std::unique_ptr<Engine> engine = game.build(config);

        fixtures::HeapMeter meter;
        // The script runs, the choice screen comes up and shows a few frames.
        for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(engine->frame(16, platform, true).has_value());
        ASSERT_EQ(engine->current_mode().mode, mode_numbers::kSelectMessage);
        const std::uint64_t peak = meter.peak_bytes();
            EXPECT_GT(engine->modes().core.select_message.choice_count(), 0u);
        // The script as the engine holds it (its words, the statements decoded once, the string
        // numbers of the selection), and the texts a frame shows with their layouts, each text
        // read up to its limit.
        constexpr std::uint64_t kFrameTexts = std::uint64_t{12} << 20;
        EXPECT_LE(peak, 3 * script.size() + kFrameTexts) << "peak " << peak << " for a script of " << script.size();
    }
}

}  // namespace
}  // namespace corvale
