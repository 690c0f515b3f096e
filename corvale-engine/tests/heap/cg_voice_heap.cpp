// The CG viewer plays the voice its voice list names for the picture. A voice name as long as the
// list, which no lookup can find, costs the viewer the list it reads and nothing at the name's
// length besides: it is neither decoded nor copied to be found missing.

#include <gtest/gtest.h>

#include <string>

#include "../gallery_rig.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

TEST(CgVoiceHeap, AVoiceNameAsLongAsTheListIsNotDecoded) {
    struct Shape {
        const char* what;
        std::string unit;
    };
    // Letters need no decoding; half-width katakana take a byte each in the file, three once
    // decoded.
    const Shape shapes[] = {{"letters", "a"}, {"half-width katakana", "\xB1"}, {"kanji", "\x8A\xBF"}};
    const std::size_t size = std::size_t{4} << 20;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        testing::ScreenRig rig;
        Bytes list = {'1', ',', '1', ','};
        list.reserve(size);
        while (list.size() < size) list.push_back(static_cast<std::uint8_t>(s.unit[list.size() % s.unit.size()]));
        rig.game.write("spt/cgVoice.xtx", list);
        rig.game.list("spt/cglist1.xtx", {"a"});
        PrintCgMode& viewer = testing::cg_viewer_on_first_cell(rig);
        fixtures::HeapMeter meter;
        testing::enter(viewer, rig);
        testing::draw(viewer, rig);
        // The file read and the records' copy of its voice, each once; the name decoded, or
        // copied on its way to the lookups, would be up to three times the file more.
        EXPECT_LE(static_cast<double>(meter.peak_bytes()), 2.25 * static_cast<double>(list.size()));
        EXPECT_FALSE(rig.engine->mixer().voice.channels[0].channel.playing);
    }
}

}  // namespace
}  // namespace corvale
