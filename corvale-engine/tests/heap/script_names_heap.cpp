// Names the script hands to the picture, voice, sound and name functions, far past the lookup
// limit: none of them is found, and a call costs the start of the name kept for its records, not
// a copy or a decoding of the name, however often the script repeats it. What is kept of it
// stays past the limit (a later lookup of it misses too) and the records of a name read as it is
// are the ones reading its whole paths leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/engine/picture_path.hpp"
#include "corvale/engine/script_bridge.hpp"
#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

constexpr std::size_t kLength = std::size_t{4} << 20;
constexpr std::uint32_t kVoice = 0x33330008;
constexpr std::uint32_t kSound = 0x33330009;
constexpr std::uint32_t kLoadDwq = 0x33330015;
constexpr std::uint32_t kPreloadDwq = 0x3333001F;
constexpr std::uint32_t kFilmName = 0x33330050;
constexpr std::uint32_t kStoryName = 0x33330051;

struct World : fixtures::BridgeWorld {
    World() : fixtures::BridgeWorld(1024) {
        effects = EffectStack(32, 64, 48);
        mixer.voice.reports = &mixer.reports;
    }
};

bool kept_past_the_limit(std::string_view kept) {
    return kept.size() > vfs::kMaxNameBytes && kept.size() <= vfs::kMaxNameBytes + 16;
}

TEST(ScriptNamesHeap, ANameTooLongCostsItsStartOnEveryCall) {
    struct Function {
        const char* what;
        std::uint32_t code;
        std::vector<std::int32_t> arguments;
        // What the bridge keeps of the name, when it keeps one.
        std::function<std::string(const World&)> kept;
        // The paths whose reads' records the calls leave, for a name read as it is.
        std::function<std::vector<std::string>(const std::string&)> paths;
    };
    const Function functions[] = {
        {"LOADDWQ", kLoadDwq, {2}, [](const World& w) { return w.effects.layer_names[2]; },
         [](const std::string& n) { return std::vector<std::string>{resolve_picture_path(n)}; }},
        {"PRELOADDWQ", kPreloadDwq, {2}, [](const World& w) { return w.story.preload_list.back().second; },
         [](const std::string& n) { return std::vector<std::string>{resolve_picture_path(n)}; }},
        {"VOICE", kVoice, {0, 1, 0, 0}, [](const World& w) { return w.story.voice_names[1]; },
         [](const std::string& n) { return std::vector<std::string>{"cdvaw/" + n.substr(0, 2) + "/" + n + ".vaw"}; }},
        {"FILMNAME", kFilmName, {0}, nullptr, nullptr},
        {"STORYNAME", kStoryName, {0}, nullptr, nullptr},
    };
    struct Shape {
        const char* what;
        Bytes name;
        bool read_as_is;
    };
    const Shape shapes[] = {
        {"ASCII", fixtures::repeated_list("a", kLength), true},
        {"ASCII with a folder far inside", fixtures::repeated_list("b\\", kLength), true},
        {"half-width katakana", fixtures::repeated_list("\xB1\xB2\xB3", kLength), false},
        {"kanji", fixtures::repeated_list("\x8A\xBF\x8E\x9A", kLength), false},
    };
    for (const Function& f : functions) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(f.what) + ", " + shape.what);
            World w;
            {
                fixtures::HeapMeter meter;
                for (int call = 0; call < 3; ++call) {
                    ScriptBridge bridge(w.parts());
                    ASSERT_TRUE(bridge.call_system_function(vm::SystemCall{f.code, f.arguments, ByteView(shape.name)}));
                }
                EXPECT_LE(meter.peak_bytes(), kLength / 16);
            }
            if (f.kept) {
                EXPECT_TRUE(kept_past_the_limit(f.kept(w)));
            }
            // The film and story names keep their first characters exactly.
            const std::string whole = encoding::decode_auto(shape.name);
            const std::string& shown = f.code == kFilmName ? w.story.film_name : w.story.story_name;
            if (f.code == kFilmName || f.code == kStoryName) {
                std::size_t end = 0;
                for (std::size_t chars = 0; end < whole.size() && chars < StoryState::kNameChars; ++chars) {
                    ++end;
                    while (end < whole.size() && (static_cast<unsigned char>(whole[end]) & 0xC0) == 0x80) ++end;
                }
                EXPECT_EQ(shown, whole.substr(0, end));
            }
            const std::vector<std::string> missing = w.vfs.take_missing();
            if (!f.paths) {
                EXPECT_TRUE(missing.empty());
                continue;
            }
            World reference;
            for (const std::string& path : f.paths(whole)) EXPECT_FALSE(reference.vfs.read(path));
            const std::vector<std::string> expected = reference.vfs.take_missing();
            if (shape.read_as_is) {
                EXPECT_EQ(missing, expected);
                continue;
            }
            // Decoded, a name is longer than its bytes, which its records count: only their
            // starts agree.
            ASSERT_EQ(missing.size(), expected.size());
            for (std::size_t i = 0; i < missing.size(); ++i) EXPECT_EQ(missing[i].substr(0, 40), expected[i].substr(0, 40));
        }
    }
}

// A sound list's name of megabytes, played by number on every call: reported under its "se"
// path as a read of it would be, with no copy of it.
TEST(ScriptNamesHeap, ALongSoundNameIsMissedWithoutACopy) {
    World w;
    const std::string name(kLength, 's');
    w.story.se_names = StridedNames(std::vector<std::string>{name, "x.wav"});
    {
        fixtures::HeapMeter meter;
        for (int call = 0; call < 3; ++call) {
            ScriptBridge bridge(w.parts());
            ASSERT_TRUE(bridge.call_system_function(vm::SystemCall{kSound, {0, 0, 0, 0}, std::nullopt}));
        }
        EXPECT_LE(meter.peak_bytes(), kLength / 16);
    }
    World reference;
    EXPECT_FALSE(reference.vfs.read("vaw/se/" + name + ".vaw"));
    EXPECT_EQ(w.vfs.take_missing(), reference.vfs.take_missing());
}

}  // namespace
}  // namespace corvale
