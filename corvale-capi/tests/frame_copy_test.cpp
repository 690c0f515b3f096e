// The frame copy into the host's RGBA bytes, checked against a plain per-pixel conversion over
// sizes that leave every possible tail behind a multi-pixel loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_ring.hpp"
#include "platform_state.hpp"

namespace corvale::capi {
namespace {

std::vector<std::uint8_t> reference_rgba(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t p : pixels) {
        out.push_back(static_cast<std::uint8_t>((p >> 16) & 0xFF));
        out.push_back(static_cast<std::uint8_t>((p >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(p & 0xFF));
        out.push_back(255);
    }
    return out;
}

// Every byte lane takes many values, and the top byte is never zero, so a lane mixed up with
// another or a top byte reaching the alpha shows.
std::vector<std::uint32_t> varied_pixels(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint32_t> pixels(n);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        pixels[i] = x | 0x01000000u;
    }
    if (n > 0) pixels[0] = 0xFFFFFFFFu;
    if (n > 1) pixels[1] = 0x80000000u;
    if (n > 2) pixels[2] = 0x7F00FF00u;
    return pixels;
}

struct PlatformFixture {
    std::shared_ptr<AudioRing> ring = std::make_shared<AudioRing>();
    std::shared_ptr<std::atomic<bool>> mute = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> focus = std::make_shared<std::atomic<bool>>(false);
    HostPlatformState platform{ring, mute, focus, 48000};
};

TEST(FrameCopyTest, MatchesPerPixelConversionAtOddSizes) {
    struct Size {
        std::uint32_t width;
        std::uint32_t height;
    };
    for (const Size s : {Size{1, 1}, Size{3, 1}, Size{5, 3}, Size{7, 2}, Size{15, 1}, Size{17, 5}, Size{33, 3},
                         Size{641, 3}, Size{1279, 2}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const auto pixels = varied_pixels(std::size_t{s.width} * s.height, s.width * 31u + s.height);
        PlatformFixture f;
        f.platform.present(s.width, s.height, pixels);
        EXPECT_EQ(f.platform.frame_bytes, reference_rgba(pixels));

        // The helper alone, writing at an odd address.
        std::vector<std::uint8_t> buffer(pixels.size() * 4 + 1, 0xEE);
        pixels_to_rgba(pixels, buffer.data() + 1);
        EXPECT_EQ(buffer[0], 0xEE) << "nothing is written before the destination";
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 1, buffer.end()), reference_rgba(pixels));
    }
}

TEST(FrameCopyTest, ShortPixelListLeavesTheRestOfTheFrameAsItWas) {
    // A first frame fills every byte; a second of the same size that hands over fewer words
    // changes only those, whatever count a multi-pixel loop would stop at.
    for (const std::size_t given : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{13}}) {
        SCOPED_TRACE("given " + std::to_string(given));
        PlatformFixture f;
        const auto first = varied_pixels(17 * 2, 7);
        f.platform.present(17, 2, first);
        const auto second = varied_pixels(given, 99);
        f.platform.present(17, 2, second);

        auto expected = reference_rgba(first);
        const auto head = reference_rgba(second);
        std::copy(head.begin(), head.end(), expected.begin());
        EXPECT_EQ(f.platform.frame_bytes, expected);
        EXPECT_EQ(f.platform.frame_sequence, 2u);
    }
}

// A presentation with a change list converts the listed areas (cut to the frame) and keeps the
// rest of the previous bytes, but only when those bytes hold a whole earlier frame of the same
// size; otherwise, or when the engine says the whole frame changed, everything is converted. The
// sequence moves on with every presentation, changed or not.
TEST(FrameCopyTest, ChangedAreasOnlyWhenTheLastFrameIsCurrent) {
    struct Case {
        const char* name;
        bool first_presented;  // a 9x7 frame was presented before
        std::uint32_t width, height;
        std::vector<Rect> changed;
        bool whole;
        bool expect_full;
    };
    const std::vector<Case> cases = {
        {"nothing changed", true, 9, 7, {}, false, false},
        {"one area", true, 9, 7, {{2, 1, 3, 2}}, false, false},
        {"areas past every edge", true, 9, 7, {{-4, -4, 6, 6}, {7, 5, 100, 100}, {INT32_MAX - 1, 0, 5, 5}}, false, false},
        {"empty and negative sizes", true, 9, 7, {{1, 1, 0, 4}, {1, 1, -3, 4}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}, false, false},
        {"whole frame", true, 9, 7, {{2, 1, 3, 2}}, true, true},
        {"first frame", false, 9, 7, {{2, 1, 3, 2}}, false, true},
        {"new size", true, 7, 9, {{2, 1, 3, 2}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        const auto before = varied_pixels(9 * 7, 5);
        if (c.first_presented) f.platform.present(9, 7, before);
        const std::uint64_t sequence = f.platform.frame_sequence;
        const auto after = varied_pixels(std::size_t{c.width} * c.height, 77);
        f.platform.present_changed(c.width, c.height, after, c.changed, c.whole);

        std::vector<std::uint8_t> expected = reference_rgba(after);
        if (!c.expect_full) {
            expected = reference_rgba(before);
            const auto converted = reference_rgba(after);
            for (const Rect& r : c.changed) {
                for (std::int64_t y = 0; y < c.height; ++y)
                    for (std::int64_t x = 0; x < c.width; ++x) {
                        if (x < r.x || y < r.y || x >= std::int64_t{r.x} + r.width || y >= std::int64_t{r.y} + r.height)
                            continue;
                        const auto at = static_cast<std::size_t>((y * c.width + x) * 4);
                        std::copy_n(converted.begin() + static_cast<std::ptrdiff_t>(at), 4,
                                    expected.begin() + static_cast<std::ptrdiff_t>(at));
                    }
            }
        }
        EXPECT_EQ(f.platform.frame_bytes, expected);
        EXPECT_EQ(f.platform.frame_sequence, sequence + 1);
        EXPECT_EQ(f.platform.width, c.width);
        EXPECT_EQ(f.platform.height, c.height);
    }
}

}  // namespace
}  // namespace corvale::capi
