// The font options of the set-option slot as a host uses them, before and after start.

#include <gtest/gtest.h>

#include <string>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "loaded_plugin.hpp"

namespace {

// Runs one plug-in instance through two tables of option calls, one before start and one after it,
// and checks each return code and, where a case names one, the last error. Both tables work on
// that same instance, so settings carry over from case to case and into start. The fixture files
// stand in a folder apart from the game root, and the final tick checks that rejected fonts have
// not stopped the engine.
corvale::Bytes good_font() {
    corvale::fixtures::TtfDescription font;
    font.glyphs.push_back({U'a', 600, {corvale::fixtures::ttf_box(0, 0, 500, 500)}});
    return corvale::fixtures::ttf_file(font);
}

TEST(FontOptionsHost, FontKeysBeforeAndAfterStart) {
    const PvPluginTable* t = loaded_plugin().table;
    ASSERT_NE(t, nullptr) << dlerror();
    corvale::fixtures::TempDir game;
    corvale::fixtures::TempDir host;
    const std::string good = host.write_file("good.ttf", good_font()).string();
    const std::string bad = host.write_file("bad.ttf", "not a font at all").string();
    const std::string missing = host.resolve("missing.ttf").string();
    const std::string folder = host.make_dir("folder.ttf").string();
    const std::string root = game.path().string();
    PvLaunchConfig cfg{};
    // The config borrows this pointer, so root is a named string that is still alive when create
    // reads it.
    cfg.game_root = root.c_str();
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);

    struct Case {
        const char* key;
        std::string value;
        std::int32_t result;
        const char* error;  // the last error a failure leaves, or null
    };
    // Order matters, since start runs on what these calls leave behind: the unparsable file goes
    // in first and the good font_path follows last. The two path keys also differ: a missing file
    // or a folder gives -1 for custom_font_path but 0 for font_path.
    const Case before[] = {
        {"custom_font_path", "", 0, nullptr},
        {"custom_font_path", "   ", 0, nullptr},
        {"custom_font_path", missing, -1, nullptr},
        {"custom_font_path", folder, -1, nullptr},
        {"custom_font_path", "  " + good + "  ", 0, nullptr},
        {"custom_font_policy", " Force_All ", 0, nullptr},
        {"custom_font_policy", "always", -1, "Unsupported custom font policy: always"},
        {"custom_font_policy", "", 0, nullptr},
        {"font_path", missing, 0, nullptr},
        {"font_path", folder, 0, nullptr},
        {"font_path", "", 0, nullptr},
        // Not parsed before start: the file is kept and fails only when start loads it.
        {"translation_font_path", bad, 0, nullptr},
        {"font_path", good, 0, nullptr},
    };
    for (const Case& c : before) {
        EXPECT_EQ(t->set_option(inst, c.key, c.value.c_str()), c.result) << c.key << " = " << c.value;
        if (c.error) {
            EXPECT_STREQ(t->last_error(inst), c.error) << c.key;
        }
    }
    ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);

    // Only the fixed start of each message is spelled out; the parser's own reason follows the
    // colon. The table below keeps pointers into these strings, so they must outlive it.
    const std::string parse_failure = "Failed to parse TTF/OTF font '" + bad + "': ";
    const std::string custom_failure = "Failed to parse custom font '" + bad + "': ";
    const Case after[] = {
        {"font_path", bad, -1, parse_failure.c_str()},
        {"translation_font_path", good, 0, nullptr},
        {"custom_font_path", bad, -1, custom_failure.c_str()},
        {"custom_font_path", good, 0, nullptr},
        {"custom_font_policy", "preserve_special", 0, nullptr},
        {"custom_font_path", "", 0, nullptr},
    };
    for (const Case& c : after) {
        EXPECT_EQ(t->set_option(inst, c.key, c.value.c_str()), c.result) << c.key << " = " << c.value;
        if (c.error) {
            // With a start position of 0, rfind can match only at the very beginning, so 0 means
            // the message has the expected prefix and npos means it does not.
            EXPECT_EQ(std::string(t->last_error(inst)).rfind(c.error, 0), 0u) << t->last_error(inst);
        }
    }
    EXPECT_EQ(t->tick(inst, 0.05), 1) << "the engine runs on with the fonts it has";
    t->destroy(inst);
}

}  // namespace
