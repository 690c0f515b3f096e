// The voice room's flag table and a glossary term's text at the shapes that cost the most a byte:
// the table keeps its file's records and a few bytes of index a record, whatever its names decode
// to; a term's line of the whole file is shown by its start, not decoded and laid out whole.

#include <gtest/gtest.h>

#include <string>

#include "../gallery_rig.hpp"
#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

constexpr std::size_t kFileBytes = std::size_t{1} << 20;

// A table of 16-byte records, each a ten-byte name of its own of `letters` (ASCII or half-width
// katakana, three bytes of UTF-8 each).
Bytes flag_table(std::uint8_t first_letter, std::uint32_t letters) {
    const std::size_t records = (kFileBytes - 32) / 16;
    Bytes out(32 + records * 16, 0);
    for (int k = 0; k < 4; ++k) out[16 + k] = static_cast<std::uint8_t>(records >> (8 * k));
    for (std::size_t i = 0; i < records; ++i) {
        std::uint8_t* r = out.data() + 32 + i * 16;
        std::size_t n = i;
        for (int k = 0; k < 10; ++k, n /= letters) r[k] = static_cast<std::uint8_t>(first_letter + n % letters);
        r[10] = static_cast<std::uint8_t>(i % 2);
    }
    return out;
}

TEST(GalleryLongTextsHeap, AVoiceFlagTableCostsAboutItsFile) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    struct Case {
        const char* what;
        std::uint8_t first_letter;
        std::uint32_t letters;
    };
    const Case cases[] = {{"ASCII names", 'a', 26}, {"half-width katakana names", 0xA1, 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = flag_table(c.first_letter, c.letters);
        const std::size_t size = file.size();
        fixtures::HeapMeter meter;
        const VoiceFlagTable table = VoiceFlagTable::parse(std::move(file));
        // A name the ordered probe misses: the lookup every name index serves.
        EXPECT_EQ(table.find("absent"), std::nullopt);
        EXPECT_EQ(table.find(table.records()[1000].name), std::optional<std::size_t>(1000));
        const std::uint64_t peak = meter.peak_bytes();
        EXPECT_EQ(table.size(), (size - 32) / 16);
        // The records, a group end and two index slots of eight bytes each a record.
        EXPECT_LE(peak, 5 * size / 2) << static_cast<double>(peak) / size << " bytes a byte";
    }
}

TEST(GalleryLongTextsHeap, ATermLineOfTheWholeFileCostsAboutTheFile) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    struct Case {
        const char* what;
        char letter;
    };
    const Case cases[] = {{"ASCII", 'a'}, {"half-width katakana", '\xB1'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScreenRig rig;
        rig.game.list("spt/termList.xtx", {"term", "0", "0", "big"});
        const std::string line(kFileBytes, c.letter);
        rig.game.write("yub/term/big.xtx", line);
        rig.build();
        rig.system().terms[0] = 1;
        PrintTermMode& screen = testing::galleries(rig).print_term;
        testing::enter(screen, rig);
        fixtures::HeapMeter meter;
        {
            ModeContext ctx = rig.ctx(testing::left_click(60, 120));
            screen.step(ctx);
            screen.draw(ctx);
            screen.draw(ctx);
        }
        const std::uint64_t peak = meter.peak_bytes();
        ASSERT_EQ(screen.open_term(), std::optional<std::uint64_t>(0));
        ASSERT_EQ(screen.text_lines().size(), 1u);
        // The file, once; nothing of the line's decoding or layout at its length.
        EXPECT_LE(peak, 3 * line.size() / 2) << static_cast<double>(peak) / line.size() << " bytes a byte";
    }
}

}  // namespace
}  // namespace corvale
