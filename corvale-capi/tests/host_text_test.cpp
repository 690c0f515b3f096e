// The cursor picture and the message texts as the host copies them.

#include <gtest/gtest.h>

#include <cstring>

#include "corvale/fixtures/temp_dir.hpp"
#include "fake_engine.hpp"

namespace corvale::capi {
namespace {

// Checks what a host copies out of the runtime: base64 text, the cursor picture and the current
// message. The fixture starts a runtime over a fake engine, and set_cursor hands that engine a
// picture whose bytes count up from 0, so a copied byte shows its own position. The copy calls are
// tried with null, short and exact buffers. They answer 0 when there is nothing to copy yet, 1 on
// success, -2 when a buffer is too small and -1 without a runtime.
TEST(Base64Test, StandardAlphabetWithPadding) {
    // Lengths 3, 2, 1 and 0 give no padding, one '=', two '=' and empty text. The last case has
    // four high bytes: three fill "//79", and the one left over becomes "/A==".
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"\xff\xfe\xfd\xfc", "//79/A=="}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(base64({reinterpret_cast<const std::uint8_t*>(in.data()), in.size()}), out) << in;
    }
}

class HostTextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pvcorvale_start(f.rt), 0); }
    void set_cursor(std::int32_t w, std::int32_t h) {
        CursorImage image;
        image.width = w;
        image.height = h;
        image.hot_x = 1;
        image.hot_y = 2;
        image.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
        for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i);
        f.engine->cursor = image;
    }
    // Keep game above f: f's initializer reads its path, and members are destroyed in reverse, so
    // the directory outlives the runtime.
    fixtures::TempDir game;
    testing::FakeRuntime f{game.path().string(), 0, 16};
};

TEST_F(HostTextTest, CursorCopyAndPayloads) {
    std::int32_t w = -1, h = -1, hx = -1, hy = -1;
    EXPECT_EQ(pvcorvale_copy_cursor(f.rt, nullptr, 0, &w, &h, &hx, &hy), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(cursor_appearance_payload(f.rt, false, false), R"({"visible":false})");
    EXPECT_EQ(cursor_appearance_payload(f.rt, true, false), R"({"visible":true,"clearImage":true})");

    set_cursor(2, 1);
    // A null buffer of size 0 works as a size query: the answer is -2, yet the dimensions and hot
    // spot are filled in.
    EXPECT_EQ(pvcorvale_copy_cursor(f.rt, nullptr, 0, &w, &h, &hx, &hy), -2);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(hy, 2);
    std::uint8_t pixels[8] = {};
    // A 2x1 picture needs 2 * 1 * 4 = 8 bytes, so 7 is refused and 8 is enough. The four number
    // outputs may be null.
    EXPECT_EQ(pvcorvale_copy_cursor(f.rt, pixels, 7, nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(pvcorvale_copy_cursor(f.rt, pixels, 8, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pixels[7], 7);
    EXPECT_EQ(cursor_appearance_payload(f.rt, true, true),
              R"({"visible":true,"rgba_base64":"AAECAwQFBgc=","width":2,"height":1,"hotspot_x":1,"hotspot_y":2})");

    // 300 * 20 * 4 is 24000 bytes, or 32000 base64 characters. The payload then drops the picture
    // but still reports the cursor as visible.
    set_cursor(300, 20);
    EXPECT_EQ(cursor_appearance_payload(f.rt, true, true), R"({"visible":true,"clearImage":true})")
        << "too big to send";
}

TEST_F(HostTextTest, MessageCopy) {
    std::uint64_t seq = 9;
    char speaker[16] = "x";
    char body[16] = "y";
    EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, speaker, sizeof speaker, body, sizeof body), 0);
    // The sequence is overwritten with 0 even though the text buffers stay as they were.
    EXPECT_EQ(seq, 0u);
    EXPECT_STREQ(body, "y") << "nothing copied before the first message";

    {
        std::lock_guard guard(f.rt->lock);
        f.rt->message_first = "Alice";
        f.rt->message_second = "Hello";
        f.rt->message_sequence = 3;
    }
    EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, speaker, sizeof speaker, body, sizeof body), 1);
    EXPECT_EQ(seq, 3u);
    EXPECT_STREQ(speaker, "Alice");
    EXPECT_STREQ(body, "Hello");
    EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, nullptr, 0, body, 5), -2) << "no room for the NUL";
    // "Alice" needs 6 bytes with its NUL. One short buffer fails the call even when the other has
    // room.
    EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, speaker, 5, body, sizeof body), -2);
    // A null buffer of size 0 skips that text, so a host can ask for the sequence alone.
    EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(pvcorvale_copy_message_text(nullptr, &seq, nullptr, 0, nullptr, 0), -1);
}

TEST_F(HostTextTest, CursorImageReachesTheHost) {
    // Through the plug-in tick: the first report carries the picture.
    set_cursor(1, 1);
    f.engine->cursor_serial = 5;
    PointerState ps{};
    pvcorvale_pointer_state(f.rt, &ps);
    EXPECT_EQ(ps.cursor_image_present, 1);
    EXPECT_EQ(ps.cursor_hot_x, 1);
    EXPECT_EQ(ps.cursor_image_serial, 5u);
}

}  // namespace
}  // namespace corvale::capi
