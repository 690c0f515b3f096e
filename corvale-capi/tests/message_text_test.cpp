// The host's plain copy of the current message.

#include <gtest/gtest.h>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/text/markup.hpp"
#include "fake_engine.hpp"
#include "message_text.hpp"

namespace corvale::capi {
namespace {

// Checks the plain speaker and body made from a marked-up message, and when the runtime takes over
// a new one. message_text_for_host does the conversion. The start and each tick refresh the stored
// texts, and message_sequence rises when a changed message has a body to show. The last test
// limits the heap used by that refresh, so an unchanged message must be recognised without copying
// it.
TEST(MessageTextTest, Conversion) {
    ReplaceStrings strings;
    // Used by the last table row: #1 stands for user string 1 and #L for the family name.
    strings.set_user_string(1, "Bob");
    strings.set_family_name("Kato");
    struct Case {
        const char* message;
        const char* speaker;
        const char* body;
    };
    // A leading bracket pair gives the speaker, and blanks around both parts are trimmed; without
    // the closing bracket everything stays in the body. Between #[ and #] a first digit says how
    // many characters to keep: "2bcde" leaves "bc", 0 leaves nothing, and with no digit all of it
    // stays.
    const Case cases[] = {
        {"  \xE3\x80\x90\xE3\x82\xA2\xE3\x83\xAA\xE3\x82\xB9\xE3\x80\x91 \xE3\x81\x93\xE3\x82\x93 ",
         "\xE3\x82\xA2\xE3\x83\xAA\xE3\x82\xB9", "\xE3\x81\x93\xE3\x82\x93"},  // 【アリス】 こん
        {"no speaker", "", "no speaker"},
        {"\xE3\x80\x90open only", "", "\xE3\x80\x90open only"},
        {"A#[2bcde#]F", "", "AbcF"},
        {"A#[0bcd#]F", "", "AF"},
        {"A#[\xEF\xBC\x91xyz#]F", "", "AxF"},  // full-width digit one
        {"A#[xy#Nz#]F", "", "AxyzF"},       // a line break inside a reading is dropped
        {"a#Nb", "", "a\nb"},
        {"A#[open", "", "Aopen"},           // an unclosed reading is kept as it is
        {"Hi #1, #L!", "", "Hi Bob, Kato!"},
    };
    for (const Case& c : cases) {
        const HostMessage m = message_text_for_host(c.message, &strings);
        EXPECT_EQ(m.speaker, c.speaker) << c.message;
        EXPECT_EQ(m.body, c.body) << c.message;
    }
    // Without a string table #1 expands to nothing, and the null pointer is not an error.
    EXPECT_EQ(message_text_for_host("#1", nullptr).body, "");
}

TEST(MessageTextTest, RefreshKeepsTheLastMessageWithABody) {
    fixtures::TempDir game;
    testing::FakeRuntime f(game.path().string(), 0, 16);
    // Set before the start, because the start itself does the first refresh.
    f.engine->message = "first";
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    EXPECT_EQ(f.rt->message_sequence, 1u) << "the start's refresh sees the message";
    pvcorvale_tick(f.rt, 0.016);
    EXPECT_EQ(f.rt->message_sequence, 1u) << "unchanged text, no new sequence";

    f.engine->message = "#N#K";  // markup only: nothing to show
    pvcorvale_tick(f.rt, 0.016);
    EXPECT_EQ(f.rt->message_sequence, 1u);
    EXPECT_EQ(f.rt->message_second, "first");

    f.engine->message = "second";
    pvcorvale_tick(f.rt, 0.016);
    // The markup-only message took no number, so this one is 2 and not 3.
    EXPECT_EQ(f.rt->message_sequence, 2u);
    char body[16];
    std::uint64_t seq = 0;
    EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, nullptr, 0, body, sizeof body), 1);
    EXPECT_STREQ(body, "second");
    EXPECT_EQ(seq, 2u);
}

// A message may be as long as a script: a tick that finds the same text copies and parses none of
// it, and the host's text of a new one costs about the message once.
TEST(MessageTextTest, LongMessageCostsItsSizeOnceNotEveryTick) {
    // A meter that counts nothing would report no use, and the limits below would pass without
    // testing anything.
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "the heap meter counts nothing in this build";
    constexpr std::size_t kSize = std::size_t{4} << 20;
    struct Case {
        const char* shape;
        std::string text;
    };
    // Adds whole units until the size is reached, so no character is cut. The three-byte one ends
    // at 4194306 bytes, two over kSize.
    const auto repeat = [](std::string_view unit) {
        std::string s;
        while (s.size() < kSize) s += unit;
        return s;
    };
    const Case cases[] = {
        {"ASCII, one line", repeat("a")},
        {"full-width", repeat("\xE3\x81\x82")},
        {"markup between short runs", repeat("ab#K#N")},
        {"a speaker, then the body", "\xE3\x80\x90" + std::string(16, 'n') + "\xE3\x80\x91" + repeat("b")},
    };
    for (const Case& c : cases) {
        fixtures::TempDir game;
        testing::FakeRuntime f(game.path().string(), 0, 16);
        // The text is copied into the shared string before a meter exists, so this copy is not
        // counted.
        f.engine->shared_message = std::make_shared<const std::string>(c.text);
        {
            fixtures::HeapMeter meter;
            ASSERT_EQ(pvcorvale_start(f.rt), 0) << c.shape;
            // For a text of 4 MiB this allows about 9 MiB: twice the text and 1 MiB for the rest
            // of the start.
            EXPECT_LE(meter.peak_bytes(), 2 * c.text.size() + (std::size_t{1} << 20)) << c.shape;
        }
        EXPECT_EQ(f.rt->message_sequence, 1u) << c.shape;
        // A new meter, so the start's peak does not count here. 64 KiB is far below the 4 MiB
        // text, and a single copy in one of the three ticks would break the limit.
        fixtures::HeapMeter meter;
        for (int i = 0; i < 3; ++i) pvcorvale_tick(f.rt, 0.016);
        EXPECT_LT(meter.peak_bytes(), std::size_t{64} << 10) << c.shape << ": a later tick copied the message";
        EXPECT_EQ(f.rt->message_sequence, 1u) << c.shape;
    }
}

}  // namespace
}  // namespace corvale::capi
