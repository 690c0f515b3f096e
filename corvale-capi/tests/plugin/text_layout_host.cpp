// The text layout as a host reads it: a game prints a marked-up message, the plug-in draws it
// and the host copies the layout through the exported copy function. The expected document and
// pixels come from the text component itself, drawing the same message with the same fonts and
// style as the message window's default area.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/text/font.hpp"
#include "host_moves.hpp"
#include "loaded_plugin.hpp"

namespace {

// Every Latin letter the message uses is one full em wide with ink from x = 0, so no letter is
// narrowed into a proportional cell.
corvale::Bytes even_font() {
    corvale::fixtures::TtfDescription font;
    for (char32_t c : std::u32string(U"abABx1")) {
        font.glyphs.push_back({c, 1000, {corvale::fixtures::ttf_box(0, 0, 900, 700)}});
    }
    font.glyphs.push_back({U' ', 1000, {}});
    return corvale::fixtures::ttf_file(font);
}

// Red, a ruby annotation over "A", a new line, the default colour again.
constexpr char kMessage[] = "#Rab A#[1x#]\n#KBa";
// The last of the device fonts start loads on this kind of machine, when it is installed.
constexpr char kDeviceFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 600;

struct Expected {
    std::string json;
    corvale::Framebuffer frame{kWidth, kHeight};
};

// The message window's default look: box (40, 420, 720, 150) in (12, 18, 36), text at (56, 436)
// in size 24 with spacing 1 and lines 28 apart, white with a black shadow, wrapped and fitted to
// the default window (0, 440, 800, 160).
Expected expected_drawing() {
    Expected out;
    corvale::TextRenderer text(24);
    EXPECT_TRUE(text.add_game_font(even_font()));
    if (std::ifstream device(kDeviceFont, std::ios::binary); device) {
        corvale::Bytes bytes((std::istreambuf_iterator<char>(device)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(text.add_system_font(std::move(bytes)));
    }
    corvale::geo::blend_rect(out.frame, 40, 420, 720, 150, 12, 18, 36, 100);
    corvale::TextStyle style;
    style.shadow = true;
    style.size = 24;
    style.spacing = 1;
    style.line_height = 28;
    style.wrap_width = 800 - 56 - 16;
    style.fit_height = 600 - 436 - 8;
    style.colour = corvale::Rgb{255, 255, 255};
    text.begin_layout_frame(kWidth, kHeight);
    text.set_layout_block("dialogue-0", corvale::TextRole::Dialogue);
    text.draw_styled_text(out.frame, 56, 436, kMessage, style, corvale::ReplaceStrings{}, 0, UINT32_MAX);
    text.clear_layout_block();
    auto capture = text.take_layout_capture();
    EXPECT_TRUE(capture);
    if (!capture) return out;
    text.layout_snapshot()->publish(std::move(*capture));
    std::vector<std::uint8_t> buffer(1 << 16);
    const std::int32_t length = text.layout_snapshot()->copy_json(nullptr, buffer.data(), buffer.size());
    EXPECT_GT(length, 0);
    if (length > 0) out.json.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
    return out;
}

class TextLayoutHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(loaded_plugin().handle, nullptr) << dlerror();
        ASSERT_NE(loaded_plugin().table, nullptr);
        ASSERT_NE(loaded_plugin().copy_layout, nullptr);
        t = loaded_plugin().table;
        using corvale::fixtures::settings_file;
        game.write_file("init/game.xtx", settings_file({{"screenSizeX", std::to_string(kWidth)},
                                                        {"screenSizeY", std::to_string(kHeight)},
                                                        {"frameTime", "16"}}));
        game.write_file("font/even.ttf", even_font());
        corvale::fixtures::ScriptAssembler script;
        script.print(script.message(kMessage), 0);
        script.exit();
        game.write_file("spt/start.spt", script.assemble(static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A),
                                                         static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                                                         static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C)));
    }

    std::int32_t copy(PvPluginInstance* inst, std::uint64_t* sequence, char* out, std::size_t capacity) {
        return loaded_plugin().copy_layout(inst, sequence, out, capacity);
    }

    // The host's skip mode shows a message whole at once; clicks on the title's first button
    // (they also pass the logo and opening) start the game. Ticks until the message window
    // records its text; its length, or 0 when it never does.
    std::int32_t play_to_message(PvPluginInstance* inst, std::uint64_t* sequence, char* out, std::size_t capacity) {
        EXPECT_EQ(t->command(inst, 20, 1, nullptr), 0);
        std::int32_t length = 0;
        for (int i = 0; i < 400 && length <= 0; ++i) {
            host::click(t, inst, 310, 270);
            EXPECT_EQ(t->tick(inst, 0.05), 1) << t->last_error(inst);
            length = copy(inst, sequence, out, capacity);
        }
        return length;
    }

    corvale::fixtures::TempDir game;
    const PvPluginTable* t = nullptr;
};

TEST_F(TextLayoutHost, MessageLayoutIsCopiedWithItsReturnCodes) {
    const std::string root = game.path().string();
    PvLaunchConfig cfg{};
    cfg.game_root = root.c_str();
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr) << t->last_error(nullptr);

    char small[8] = "xxxxxxx";
    std::uint64_t sequence = 99;
    EXPECT_EQ(copy(nullptr, &sequence, small, sizeof small), -1) << "null instance";
    EXPECT_EQ(sequence, 99u);
    EXPECT_EQ(copy(inst, &sequence, small, sizeof small), 0) << "no engine yet";
    EXPECT_EQ(sequence, 0u);
    EXPECT_EQ(small[0], '\0');

    ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    // Through the logo and the title; the message then stays until a click.
    const std::int32_t length = play_to_message(inst, &sequence, nullptr, 0);
    ASSERT_GT(length, 0) << "the message window never recorded its text";

    const Expected expected = expected_drawing();
    EXPECT_EQ(sequence, 1u) << "one message, published unchanged frame after frame";
    EXPECT_EQ(length, static_cast<std::int32_t>(expected.json.size()));

    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, 'x');
    EXPECT_EQ(copy(inst, &sequence, buffer.data(), 0), -2) << "no room at all";
    EXPECT_EQ(buffer[0], 'x') << "a capacity of 0 writes nothing";
    EXPECT_EQ(copy(inst, &sequence, small, sizeof small), -2);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(copy(inst, &sequence, buffer.data(), static_cast<std::size_t>(length)), -2) << "no room for the NUL";
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(copy(inst, &sequence, buffer.data(), buffer.size()), length);
    EXPECT_EQ(std::string(buffer.data()), expected.json);
    EXPECT_EQ(expected.json.rfind("{\"schema\":1,\"sequence\":1,\"canvas_width\":800,\"canvas_height\":600,"
                                  "\"blocks\":[{\"block_id\":\"dialogue-0\",\"role\":\"dialogue\","
                                  "\"writing_mode\":\"ltr\",\"utf8_text\":\"ab A\\nBa\",\"clusters\":["
                                  "{\"s\":0,\"e\":1,\"x\":56.0,\"y\":436.0,",
                                  0),
              0u)
        << expected.json;

    // The drawn box and text, pixel for pixel.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::int32_t w = 0, h = 0;
    ASSERT_EQ(t->copy_frame(inst, rgba.data(), rgba.size(), &w, &h), 1);
    ASSERT_EQ(w, static_cast<std::int32_t>(kWidth));
    ASSERT_EQ(h, static_cast<std::int32_t>(kHeight));
    int mismatches = 0;
    for (std::uint32_t y = 420; y < 570; ++y) {
        for (std::uint32_t x = 40; x < 760; ++x) {
            const std::uint32_t want = expected.frame.pixels[y * kWidth + x];
            const std::uint8_t* got = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            const std::uint32_t have = std::uint32_t{got[0]} << 16 | std::uint32_t{got[1]} << 8 | got[2];
            if (have != want && mismatches++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(mismatches, 0);

    // Tracking off changes nothing: the capture is published whatever the flag says.
    EXPECT_EQ(t->set_option(inst, "text_layout_tracking", "off"), 0);
    ASSERT_EQ(t->tick(inst, 0.05), 1);
    EXPECT_EQ(copy(inst, &sequence, buffer.data(), buffer.size()), length);
    EXPECT_EQ(sequence, 1u);

    // After a stop there is no engine and nothing to copy.
    t->request_stop(inst);
    EXPECT_EQ(t->tick(inst, 0.05), -1);
    EXPECT_EQ(copy(inst, &sequence, buffer.data(), buffer.size()), 0);
    EXPECT_EQ(sequence, 0u);
    EXPECT_EQ(buffer[0], '\0');
    t->destroy(inst);
}

// Fonts named at launch reach the renderer: a custom font forced over the game's font changes
// the drawn advances, so the recorded layout changes with it.
TEST_F(TextLayoutHost, LaunchFontsReachTheLayout) {
    corvale::fixtures::TtfDescription wide;
    for (char32_t c : std::u32string(U"abABx1")) wide.glyphs.push_back({c, 3000, {corvale::fixtures::ttf_box(0, 0, 900, 700)}});
    wide.units_per_em = 2000;
    const auto custom = game.write_file("host/custom.ttf", corvale::fixtures::ttf_file(wide));
    const std::string root = game.path().string();

    auto first_clusters = [&](const std::string& json_text) {
        PvLaunchConfig cfg{};
        cfg.game_root = root.c_str();
        cfg.launch_json = json_text.c_str();
        PvPluginInstance* inst = t->create(&cfg, nullptr);
        EXPECT_NE(inst, nullptr);
        if (inst == nullptr) return std::string();
        EXPECT_EQ(t->start(inst), 0);
        std::vector<char> buffer(1 << 16);
        std::uint64_t sequence = 0;
        play_to_message(inst, &sequence, buffer.data(), buffer.size());
        t->destroy(inst);
        const std::string json(buffer.data());
        const auto at = json.find("\"clusters\":[");
        return at == std::string::npos ? json : json.substr(at, 80);
    };
    const std::string plain = first_clusters("{}");
    const std::string forced = first_clusters(R"({"custom_font_path":")" + custom.string() +
                                              R"(","custom_font_policy":"force"})");
    const std::string kept = first_clusters(R"({"custom_font_path":")" + custom.string() +
                                            R"(","custom_font_policy":"preserve"})");
    EXPECT_NE(plain.find("{\"s\":0,\"e\":1,\"x\":56.0,\"y\":436.0,\"w\":25.0"), std::string::npos) << plain;
    EXPECT_NE(plain, forced) << "the forced custom font is searched before the game's font";
    EXPECT_EQ(plain, kept) << "without force the game's font answers first";
}

}  // namespace
