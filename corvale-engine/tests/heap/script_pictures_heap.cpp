// A script loading a large picture into a layer's slot over another (2048 x 2048: 16 MiB of
// pixels and a 4 MiB mask, from a file of a few hundred bytes) lets the old one go before the
// new one is decoded: the two are never held together. A name with no file keeps the old one.

#include <gtest/gtest.h>

#include <string>

#include "corvale/engine/script_bridge.hpp"
#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace corvale {
namespace {

constexpr std::int32_t kSide = 2048;
constexpr std::int32_t kLayer = 2;

// A translucent 1 x 1 PNG of `grey` in a container of the full size: a picture and a mask of
// that size.
Bytes big_picture(std::uint8_t grey) {
    return fixtures::dwq_container(fixtures::DwqHeader{kSide, kSide, '8'},
                                   fixtures::png_file(1, 1, {grey, grey, grey, 100}));
}

TEST(ScriptPictureHeap, APictureLoadedOverAnotherIsNeverHeldBesideIt) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    fixtures::BridgeWorld w(1024);
    w.effects = EffectStack(32, 64, 48);
    w.dir.write_file("dwq/bg/bgfirst.dwq", big_picture(10));
    w.dir.write_file("dwq/bg/bgsecond.dwq", big_picture(20));
    const auto load = [&](std::string_view name) {
        script_bridge::load_picture(w.vfs, w.effects, w.story, w.vars, kLayer, name, true);
    };
    const Picture& slot = w.effects.pictures[kLayer];
    load("bgfirst");
    ASSERT_EQ(slot.width, static_cast<std::uint32_t>(kSide));
    ASSERT_TRUE(slot.mask);
    const std::uint64_t picture_bytes = slot.pixels.size() * 4 + slot.mask->size();
    const std::uint32_t first_colour = slot.pixels.front();

    // Each load's peak above what was live before it, where the slot already held a picture of
    // the same size: the new one decoded beside the old shows as a picture's worth.
    struct Step {
        const char* name;
        bool first_after;  // whether the slot shows the first picture after
    };
    const Step steps[] = {{"bgsecond", false}, {"bgfirst", true}, {"bgfirst", true}, {"bgmissing", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t serial = w.effects.picture_serial;
        fixtures::HeapMeter meter;
        load(step.name);
        EXPECT_LE(meter.peak_bytes(), picture_bytes / 8);
        ASSERT_EQ(slot.width, static_cast<std::uint32_t>(kSide));
        ASSERT_FALSE(slot.pixels.empty());
        EXPECT_EQ(slot.pixels.front() == first_colour, step.first_after);
        EXPECT_EQ(w.effects.picture_serial != serial, std::string_view(step.name) != "bgmissing");
    }
}

}  // namespace
}  // namespace corvale
