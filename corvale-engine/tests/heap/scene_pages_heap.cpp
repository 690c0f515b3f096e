// The scene replay's screens over scene data of millions of characters or of films: entering,
// drawing, turning a page and choosing cost the page shown, not a record for every character or
// film.

#include <gtest/gtest.h>

#include "../gallery_rig.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/save/lists.hpp"
#include "../key_codes.hpp"

namespace corvale {
namespace {

using namespace testing::key_codes;

TEST(ScenePagesHeap, PageCostsItsCellsNotTheList) {
    struct Shape {
        const char* what;
        fixtures::SceneShape shape;
        bool films;  // the list screen of the first character; else the character screen
        std::size_t page_entries;
        std::uint64_t first_shown;  // after a page down
    };
    const Shape shapes[] = {
        {"characters without scenes", fixtures::SceneShape::EmptyCharacters, false, 8, 8},
        {"one character of scenes without films", fixtures::SceneShape::EmptyScenes, false, 1, 0},
        {"the films of that character", fixtures::SceneShape::EmptyScenes, true, 12, 12},
    };
    const std::size_t size = std::size_t{4} << 20;
    for (const Shape& s : shapes) {
        testing::ScreenRig rig;
        const Bytes file = fixtures::scene_shape(s.shape, size);
        rig.game.write("spt/scene.dat", file);
        rig.build();
        GalleryModes& g = testing::galleries(rig);
        const SceneList& scenes = testing::content(rig).scenes;
        const std::uint64_t entries = s.films ? scenes.characters[0].size() : scenes.characters.size();
        Mode& screen = s.films ? static_cast<Mode&>(g.select_scene) : static_cast<Mode&>(g.select_scene_chara);
        {
            fixtures::HeapMeter meter;
            testing::enter(screen, rig);
            testing::draw(screen, rig);
            testing::step(screen, rig, testing::keys({kDown}));  // the next page, when there is one
            testing::draw(screen, rig);
            testing::step(screen, rig, testing::keys({kEnter}));  // the cursor's, on the first page
            // A record a character or film took four to eight times the file.
            EXPECT_LE(meter.peak_bytes(), file.size() / 8) << s.what;
        }
        if (s.films) {
            EXPECT_EQ(g.select_scene.film_count(), entries) << s.what;
            ASSERT_EQ(g.select_scene.films().size(), s.page_entries) << s.what;
            EXPECT_EQ(g.select_scene.films()[0].film_index, s.first_shown) << s.what;
            EXPECT_EQ(g.select_scene.films()[0].film_id, s.first_shown) << "the ids count up: " << s.what;
            EXPECT_EQ(g.select_scene.percent(), 100) << "films without scenes are seen: " << s.what;
            EXPECT_TRUE(g.select_scene.last_replay().started) << s.what;
            EXPECT_EQ(g.select_scene.last_replay().film, 0u) << s.what;
        } else {
            EXPECT_EQ(g.select_scene_chara.chara_count(), entries) << s.what;
            ASSERT_EQ(g.select_scene_chara.records().size(), s.page_entries) << s.what;
            const SceneCharaRecord& r = g.select_scene_chara.records()[0];
            EXPECT_EQ(r.index, s.first_shown) << s.what;
            EXPECT_EQ(r.films, scenes.characters[s.first_shown].size()) << s.what;
            EXPECT_EQ(r.seen, r.films) << s.what;
            EXPECT_EQ(testing::content(rig).scene_chara, 0u) << s.what;
        }
    }
}

}  // namespace
}  // namespace corvale
