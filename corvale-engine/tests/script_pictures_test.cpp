// Pictures the script puts on effect layers: the folder a bare name goes to, the layer's picture
// variation, and the load into the layer's picture slot.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvale/engine/picture_path.hpp"
#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace corvale {
namespace {

TEST(ScriptPictures, TheFolderOfABareNameEndsOnACharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"bg01", "dwq\\bg\\bg01.dwq"},
        {"あいう", "dwq\\あ\\あいう.dwq"},          // one double-byte character fills the folder
        {"aあい", "dwq\\a\\aあい.dwq"},              // the second byte would split あ
        {"ｱｲｳ", "dwq\\ｱｲ\\ｱｲｳ.dwq"},                // half-width katakana take one byte each
        {"ｱあ", "dwq\\ｱ\\ｱあ.dwq"},
        {"¥1", "dwq\\¥1\\¥1.dwq"},                  // the yen sign is Shift_JIS's single byte 0x5C
        {"\xF0\x9F\x99\x82" "x", "dwq\\\xF0\x9F\x99\x82\\\xF0\x9F\x99\x82" "x.dwq"},  // no Shift_JIS form: kept whole
        {"\xFF\xFEz", "dwq\\\xFF\xFE\\\xFF\xFEz.dwq"},  // bytes that start no character count one each
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(resolve_picture_path(name), path) << name;
}

struct VariationCase {
    std::int32_t layer;
    std::int16_t control;  // the layer's control variable number
    std::int32_t value;    // held by variable 500
    const char* name;
    const char* path;
};

TEST(ScriptPictures, ALayersControlVariableChoosesTheVariation) {
    const VariationCase cases[] = {
        {3, 500, 2, "bg01", "dwq\\bg\\bg01__2.dwq"},
        {3, 500, 12, " bg01 ", "dwq\\bg\\bg01__12.dwq"},  // trimmed before the number goes on
        {3, 500, 3, "ev\\cg01", "ev\\cg01__3.dwq"},
        {3, 500, 1, "bg01", "dwq\\bg\\bg01.dwq"},
        {3, 500, 0, "bg01", "dwq\\bg\\bg01.dwq"},
        {3, 500, -4, "bg01", "dwq\\bg\\bg01.dwq"},
        {3, 0, 2, "bg01", "dwq\\bg\\bg01.dwq"},       // no control variable
        {3, -7, 2, "bg01", "dwq\\bg\\bg01.dwq"},
        {3, 5000, 2, "bg01", "dwq\\bg\\bg01.dwq"},    // past the value array
        {31, 500, 2, "bg01", "dwq\\bg\\bg01__2.dwq"},
        {40, 500, 2, "bg01", "dwq\\bg\\bg01.dwq"},    // layers above 31 have no control variable
        {-1, 500, 2, "bg01", "dwq\\bg\\bg01.dwq"},
    };
    for (const VariationCase& c : cases) {
        StoryState story(16);
        Vars vars(1024);
        for (std::size_t i = 0; i < story.layer_variation_vars.size(); ++i) story.layer_variation_vars[i] = c.control;
        vars.set(500, c.value);
        EXPECT_EQ(resolve_picture_variation(story, c.layer, c.name, vars), c.path)
            << "layer " << c.layer << " control " << c.control << " value " << c.value;
    }
}

// A one-colour picture in the game's container.
Bytes picture_file(std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
    return fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), '4'},
        fixtures::dwq_bmp_rgb(width, height, std::vector<std::uint32_t>(std::size_t{width} * height, colour)));
}

// The bridge's parts with a real effect stack of 32 layers on a 64x48 screen.
struct World : fixtures::BridgeWorld {
    World() : fixtures::BridgeWorld(1024) { effects = EffectStack(32, 64, 48); }

    void load(std::int32_t layer, std::string_view name, bool put) {
        script_bridge::load_picture(vfs, effects, story, vars, layer, name, put);
    }
    std::uint32_t colour(std::int32_t slot) const {
        const Picture& p = effects.pictures[static_cast<std::size_t>(slot)];
        return p.pixels.empty() ? 0xDEAD : p.pixels.front();
    }
};

TEST(ScriptPictures, TheVariationIsTriedBeforeThePlainName) {
    World w;
    w.dir.write_file("dwq/bg/bg01__2.dwq", picture_file(8, 4, 0x200000));
    w.dir.write_file("dwq/bg/bg01.dwq", picture_file(6, 3, 0x100000));
    w.story.layer_variation_vars[3] = 500;
    w.vars.set(500, 2);
    w.load(3, " bg01 ", true);
    EXPECT_EQ(w.colour(3), 0x200000u);
    EXPECT_EQ(w.effects.layer_names[3], " bg01 ") << "the slot keeps the name as the script gave it";
    EXPECT_EQ(w.story.last_picture_layer, 3);
    EXPECT_EQ(w.effects.layers[3].enabled, 1);
    EXPECT_EQ(w.effects.layers[3].picture, 3);
    EXPECT_EQ(w.effects.layers[3].rects[1], (Rect{0, 0, 8, 4}));

    w.vars.set(500, 3);  // no such variation: the plain picture
    w.load(3, "bg01", false);
    EXPECT_EQ(w.colour(3), 0x100000u);
    EXPECT_EQ(w.vfs.take_missing(), std::vector<std::string>{"dwq/bg/bg01__3.dwq"});
    EXPECT_EQ(w.effects.layers[3].rects[1], (Rect{0, 0, 8, 4})) << "a preload leaves the layer alone";
}

TEST(ScriptPictures, AFailedLoadKeepsTheSlotAndStillShowsIt) {
    World w;
    w.dir.write_file("dwq/bg/bg02.dwq", picture_file(5, 5, 0x300000));
    w.dir.write_file("dwq/ba/bad.dwq", "not a picture");
    w.load(4, "bg02", false);
    ASSERT_EQ(w.colour(4), 0x300000u);
    EXPECT_EQ(w.effects.layers[4].enabled, 0);
    for (const char* name : {"none", "bad"}) {
        w.load(4, name, true);
        EXPECT_EQ(w.colour(4), 0x300000u) << name;
        EXPECT_EQ(w.effects.layer_names[4], name);
        EXPECT_EQ(w.effects.layers[4].enabled, 1) << name;
        EXPECT_EQ(w.effects.layers[4].rects[1], (Rect{0, 0, 5, 5})) << name;
    }
    // Both paths are the same without a variation: one read, one missing name.
    EXPECT_EQ(w.vfs.take_missing(), std::vector<std::string>{"dwq/no/none.dwq"});
}

TEST(ScriptPictures, RefusedLayersAndNumbersWithoutASlotChangeNothing) {
    World w;
    w.dir.write_file("dwq/bg/bg01.dwq", picture_file(2, 2, 0x400000));
    w.story.last_picture_layer = 9;
    w.story.layer_bytes[6] = 1;  // refuses loads
    for (std::int32_t layer : {6, -1, 32, 40}) {
        w.load(layer, "bg01", true);
        EXPECT_EQ(w.story.last_picture_layer, 9) << layer;
    }
    EXPECT_EQ(w.colour(6), 0xDEADu);
    EXPECT_EQ(w.effects.layers[6].enabled, 0);
    EXPECT_TRUE(w.effects.layer_names[6].empty());
}

TEST(ScriptPictures, ALayerThatKeepsItsRectanglesStartsAtItsMoveFrom) {
    World w;
    w.dir.write_file("dwq/bg/bg01.dwq", picture_file(10, 10, 0x500000));
    w.story.layer_bytes[2] = 2;
    auto& rects = w.effects.layers[2].rects;
    rects[3] = Rect{1, 2, 3, 4};
    rects[5] = Rect{5, 6, 7, 8};
    w.load(2, "bg01", true);
    EXPECT_EQ(w.colour(2), 0x500000u);
    EXPECT_EQ(w.effects.layers[2].enabled, 1);
    EXPECT_EQ(rects[3], (Rect{1, 2, 3, 4}));
    EXPECT_EQ(rects[5], (Rect{5, 6, 7, 8}));
    EXPECT_EQ(rects[1], (Rect{1, 2, 3, 4}));
    EXPECT_EQ(rects[0], (Rect{0, 0, 10, 10})) << "the other rectangles take the picture's size";
}

TEST(ScriptPictures, NamesThatClimbOutOfTheGameFolderFindNothing) {
    World w;
    w.dir.write_file("secret.dwq", picture_file(3, 3, 0x600000));
    w.dir.write_file("game/inside.dwq", picture_file(3, 3, 0x700000));
    w.dir.write_file("game/ev/.keep", "");
    auto game = Vfs::open(w.dir.resolve("game"));
    ASSERT_TRUE(game);
    w.vfs = std::move(*game);
    struct Case {
        const char* name;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"..\\secret", 0xDEAD},
        {"../secret.dwq", 0xDEAD},
        {"dwq\\..\\..\\secret", 0xDEAD},
        {"ev/../../secret", 0xDEAD},
        {"ev\\..\\inside", 0x700000},  // a ".." that stays inside is a plain path
    };
    for (const Case& c : cases) {
        w.effects.pictures[1] = Picture{};
        w.load(1, c.name, false);
        EXPECT_EQ(w.colour(1), c.colour) << c.name;
    }
}

}  // namespace
}  // namespace corvale
