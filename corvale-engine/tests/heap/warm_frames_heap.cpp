// Once warm, the message window draws its frames without touching the heap: the glyphs come
// from the renderer's cache, the laid-out text is kept, and the layers are redrawn in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../screen_rig.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

constexpr const char* kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Allocations made by `draw` (the rig runs no other thread).
template <typename Draw>
std::uint64_t allocations_of(const Draw& draw) {
    const fixtures::HeapMeter meter;
    draw();
    return meter.allocations();
}

Bytes read_font() {
    std::ifstream in(kFont, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct MessageCase {
    const char* what;
    std::string text;
};

// Three lines of 30 characters at size 24 with shadow; with a speaker's name longer than a
// short string holds.
std::vector<MessageCase> message_cases() {
    const std::string line = "\u543e\u8f29\u306f\u732b\u3067\u3042\u308b\u3002\u540d\u524d\u306f\u307e\u3060"
                             "\u7121\u3044\u3002\u3069\u3053\u3067\u751f\u308c\u305f\u304b\u3068\u3093\u3068"
                             "\u898b\u5f53\u304c\u3064";
    return {{"three lines", line + "\n" + line + "\n" + line},
            {"speaker and dialogue",
             "\u732b\u306e\u540d\u524d\u306f\u307e\u3060\u7121\u3044\n\u300c" + line + "\u300d"}};
}

TEST(WarmFrames, MessageWindowDrawsWithoutAllocating) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    const Bytes font = read_font();
    ASSERT_FALSE(font.empty()) << kFont << " is installed by scripts/install-deps";

    struct Case {
        const char* what;
        const char* text;
    };
    const std::vector<MessageCase> messages = message_cases();
    const Case cases[] = {{messages[0].what, messages[0].text.c_str()}, {messages[1].what, messages[1].text.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScreenRig rig;
        rig.build(1280, 720);
        ASSERT_TRUE(rig.engine->text().add_system_font(font));
        rig.story().flags[StoryState::kWindowShown] = 1;
        rig.system().settings.message_speed = -1;  // the whole text at once
        PrintMessageMode& message = rig.core().print_message;
        ModeContext ctx = rig.ctx();
        message.start_message(0, c.text, 0, ctx);
        message.step(ctx);
        ASSERT_TRUE(message.text_complete());
        Framebuffer& fb = rig.engine->framebuffer();
        // Each drawing is followed, as in the engine's frame, by the note of what it depended on.
        for (int warm = 0; warm < 2; ++warm) {
            message.draw(ctx);
            message.note_picture(ctx);
            fb.presented();
        }
        const std::vector<std::uint32_t> warm_frame = fb.pixels;
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(allocations_of([&] {
                          message.draw(ctx);
                          message.note_picture(ctx);
                      }),
                      0u)
                << "frame " << frame;
            // The frame is drawn in full, not skipped: its text is there.
            EXPECT_FALSE(fb.dirty.rects().empty());
            EXPECT_TRUE(fb.pixels == warm_frame);
            fb.presented();
        }
    }
}

// The text part of an engine frame with the host's layout capture on, as the engine runs it:
// begin the capture, draw, publish. Once warm the capture reuses its blocks' storage and the
// snapshot copies into its own, so the frame takes no memory; what the host reads stays the
// first frame's layout.
TEST(WarmFrames, MessageFrameWithLayoutCaptureDrawsWithoutAllocating) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    const Bytes font = read_font();
    ASSERT_FALSE(font.empty()) << kFont << " is installed by scripts/install-deps";
    const auto layout_json = [](TextRenderer& text) {
        std::uint64_t sequence = 0;
        std::vector<std::uint8_t> buffer(1 << 16);
        const std::int32_t length = text.layout_snapshot()->copy_json(&sequence, buffer.data(), buffer.size());
        return std::to_string(sequence) + " " +
               std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(std::max(length, 0)));
    };
    for (const MessageCase& c : message_cases()) {
        SCOPED_TRACE(c.what);
        testing::ScreenRig rig;
        rig.build(1280, 720);
        TextRenderer& text = rig.engine->text();
        ASSERT_TRUE(text.add_system_font(font));
        rig.story().flags[StoryState::kWindowShown] = 1;
        rig.system().settings.message_speed = -1;
        PrintMessageMode& message = rig.core().print_message;
        ModeContext ctx = rig.ctx();
        message.start_message(0, c.text.c_str(), 0, ctx);
        message.step(ctx);
        ASSERT_TRUE(message.text_complete());
        Framebuffer& fb = rig.engine->framebuffer();
        const auto frame = [&] {
            text.begin_layout_frame(fb.width, static_cast<std::uint32_t>(fb.height));
            message.draw(ctx);
            text.clear_layout_block();
            text.publish_layout_capture();
        };
        for (int warm = 0; warm < 3; ++warm) {
            frame();
            fb.presented();
        }
        const std::string published = layout_json(text);
        ASSERT_NE(published.find("\"dialogue-0\""), std::string::npos) << published;
        const std::vector<std::uint32_t> warm_frame = fb.pixels;
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(allocations_of(frame), 0u) << "frame " << n;
            EXPECT_TRUE(fb.pixels == warm_frame);
            fb.presented();
        }
        EXPECT_EQ(layout_json(text), published);
    }
}

}  // namespace
}  // namespace corvale
