// The start's settings files: a file the engine reads again after the size probe is parsed once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/archive/settings_cache.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

using fixtures::Form;
using fixtures::settings_file;

// One ask of the cache: the name, its form, whether it is the file's last reader, the value of
// "k" it must see and the parses so far.
struct Ask {
    const char* name;
    bool inverted;
    bool last;
    const char* value;
    std::size_t parses;
};

TEST(SettingsCache, ParsesAKeptFileOnceAndEveryOtherFileEachTime) {
    struct Case {
        const char* what;
        std::vector<std::string> kept;
        std::vector<Ask> asks;
    };
    const Case cases[] = {
        {"a kept name asked again", {"init2\\game.xtx"},
         {{"init2\\game.xtx", false, false, "1", 1}, {"init2\\game.xtx", false, false, "1", 1}}},
        // The last reader takes the list: after it, the file is read again.
        {"the last reader", {"init2\\game.xtx"},
         {{"init2\\game.xtx", false, false, "1", 1}, {"init2\\game.xtx", false, true, "1", 1},
          {"init2\\game.xtx", false, true, "1", 2}, {"init2\\game.xtx", false, false, "1", 3}}},
        // A last reader's parse is not kept, whatever its name.
        {"a last reader first", {"init2\\game.xtx"},
         {{"init2\\game.xtx", false, true, "1", 1}, {"init2\\game.xtx", false, true, "1", 2}}},
        {"another name of the kept file", {"init2\\game.xtx"},
         {{"init2\\game.xtx", false, false, "1", 1}, {"INIT2/Game.XTX", false, true, "1", 1}}},
        {"a name not kept", {"init2\\game.xtx"},
         {{"init\\game.xtx", false, false, "2", 1}, {"init\\game.xtx", false, true, "2", 2}}},
        {"nothing kept", {}, {{"init2\\game.xtx", false, false, "1", 1}, {"init2\\game.xtx", false, true, "1", 2}}},
        // The probe reads two game files; the engine reads the first of them again.
        {"only the first kept file", {"init2\\game.xtx", "init\\game.xtx"},
         {{"init2\\game.xtx", false, false, "1", 1}, {"init\\game.xtx", false, false, "2", 2},
          {"init2\\game.xtx", false, true, "1", 2}, {"init\\game.xtx", false, true, "2", 3}}},
        {"the same file in the other form", {"init2\\game.xtx"},
         {{"init2\\game.xtx", false, false, "1", 1}, {"init2\\game.xtx", true, true, nullptr, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        dir.write_file("init2/game.xtx", settings_file({{"k", "1"}}));
        dir.write_file("init/game.xtx", settings_file({{"k", "2"}}));
        const auto vfs = Vfs::open(dir.path());
        ASSERT_TRUE(vfs.has_value());
        SettingsCache cache(c.kept);
        for (const Ask& ask : c.asks) {
            SCOPED_TRACE(ask.name);
            const auto list =
                ask.last ? cache.read_last(*vfs, ask.name, ask.inverted) : cache.read(*vfs, ask.name, ask.inverted);
            ASSERT_TRUE(list.has_value());
            const std::string* value = (*list)->find("k");
            if (ask.value == nullptr) {
                EXPECT_EQ(value, nullptr);
            } else {
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(*value, ask.value);
            }
            EXPECT_EQ(cache.parses(), ask.parses);
        }
    }
}

TEST(SettingsCache, AFileWrittenAgainIsReadAgain) {
    fixtures::TempDir dir;
    dir.write_file("init2/game.xtx", settings_file({{"k", "1"}}));
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs.has_value());
    SettingsCache cache({"init2\\game.xtx"});
    const auto first = cache.read(*vfs, "init2\\game.xtx", false);
    ASSERT_TRUE(first.has_value());
    dir.write_file("init2/game.xtx", settings_file({{"k", "22"}}));
    const auto second = cache.read(*vfs, "init2\\game.xtx", false);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(cache.parses(), 2u);
    EXPECT_EQ(*(*first)->find("k"), "1");  // what was handed out stays as it was
    EXPECT_EQ(*(*second)->find("k"), "22");
}

TEST(SettingsCache, AMissingFileIsTheReadsErrorAndRecordedAsMissing) {
    fixtures::TempDir dir;
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs.has_value());
    SettingsCache cache({"init2\\game.fxf"});
    const auto list = cache.read(*vfs, "init2\\game.fxf", true);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().kind(), EngineError::Kind::NotFound);
    EXPECT_EQ(vfs->recent_missing(), std::vector<std::string>{"init2/game.fxf"});
    EXPECT_EQ(cache.parses(), 0u);
}

}  // namespace
}  // namespace corvale
