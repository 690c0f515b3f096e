// The host's plain copy of the current message.

#include <gtest/gtest.h>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/text/markup.hpp"
#include "fake_engine.hpp"
#include "message_text.hpp"

namespace corvale::capi {
namespace {

// `unit` `times` over.
std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// A message's texts and the heap's peak while they were made (the message itself not counted).
struct Converted {
    HostMessageTexts texts;
    std::uint64_t peak = 0;
};

Converted convert_metered(const std::string& text, const ReplaceStrings* strings) {
    const auto message = std::make_shared<const std::string>(text);
    Converted out;
    const fixtures::HeapMeter meter;
    out.texts = convert_message_for_host(message, strings);
    out.peak = meter.peak_bytes();
    return out;
}

TEST(MessageTextTest, Conversion) {
    ReplaceStrings strings;
    strings.set_user_string(1, "Bob");
    strings.set_family_name("Kato");
    struct Case {
        const char* message;
        const char* speaker;
        const char* body;
    };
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
    EXPECT_EQ(message_text_for_host("#1", nullptr).body, "");
}

TEST(MessageTextTest, RefreshKeepsTheLastMessageWithABody) {
    fixtures::TempDir game;
    testing::FakeRuntime f(game.path().string(), 0, 16);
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
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "the heap meter counts nothing in this build";
    constexpr std::size_t kSize = std::size_t{4} << 20;
    struct Case {
        const char* shape;
        std::string text;
    };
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
        f.engine->shared_message = std::make_shared<const std::string>(c.text);
        {
            fixtures::HeapMeter meter;
            ASSERT_EQ(pvcorvale_start(f.rt), 0) << c.shape;
            EXPECT_LE(meter.peak_bytes(), 2 * c.text.size() + (std::size_t{1} << 20)) << c.shape;
        }
        EXPECT_EQ(f.rt->message_sequence, 1u) << c.shape;
        fixtures::HeapMeter meter;
        for (int i = 0; i < 3; ++i) pvcorvale_tick(f.rt, 0.016);
        EXPECT_LT(meter.peak_bytes(), std::size_t{64} << 10) << c.shape << ": a later tick copied the message";
        EXPECT_EQ(f.rt->message_sequence, 1u) << c.shape;
    }
}

// A reading's text is held until the reading ends; one too long to hold has its end found by
// reading the message through first. Either way it ends as a short one does.
TEST(MessageTextTest, ReadingsTooLongToHoldEndAsShortOnesDo) {
    const std::string a(100000, 'a');  // past what is held
    struct Case {
        const char* shape;
        std::string message;
        std::string body;
    };
    const Case cases[] = {
        {"closed, no count: shown whole", "#[" + a + "#]x", a + "x"},
        {"closed, a count: cut", "#[1" + a + "#]x", "ax"},
        {"not closed, another opens: dropped", "#[" + a + "#[2bcd#]", "bc"},
        {"not closed, the last: shown whole", "x#[" + a, "x" + a},
        {"short ones around a long one", "#[1bc#]#[" + a + "#[2xyz#]#[q", "bxyq"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(message_text_for_host(c.message, nullptr).body == c.body) << c.shape;
    }
}

// An output no larger than its message is kept whole, whatever makes it up: line breaks, lines of
// a control character, a one-letter string named again and again, that string and then plain
// text.
TEST(MessageTextTest, OutputUpToTheMessageIsKeptWholeByEveryRoute) {
    constexpr std::size_t kUnits = std::size_t{1} << 19;
    struct Case {
        const char* shape;
        std::string message;
        std::string body;
    };
    const std::string control_lines = repeat("\x01\n", kUnits);
    const Case cases[] = {
        {"line breaks", repeat("#N", kUnits), ""},
        {"lines of a control character", repeat("\x01#N", kUnits), control_lines.substr(0, control_lines.size() - 1)},
        {"a one-letter string", repeat("#1", kUnits), repeat("a", kUnits)},
        {"that string, then plain text", repeat("#1", kUnits) + repeat("bc", kUnits),
         repeat("a", kUnits) + repeat("bc", kUnits)},
    };
    ReplaceStrings strings;
    strings.set_user_string(1, "a");
    for (const Case& c : cases) {
        const auto [texts, peak] = convert_metered(c.message, &strings);
        EXPECT_FALSE(texts.body.compact()) << c.shape;
        EXPECT_EQ(texts.speaker.str(), "") << c.shape;
        EXPECT_TRUE(texts.body.str() == c.body) << c.shape << ": " << texts.body.size() << " bytes";
        if (fixtures::HeapMeter::counting()) {
            EXPECT_LE(peak, 2 * c.message.size() + (std::size_t{1} << 20)) << c.shape;
        }
    }
}

// An output kept whole takes its own size and no more, whatever the readings in it do: how each
// ends and how much it shows are known before the output is written, so no room is taken for a
// text that a reading later drops or cuts, nor for the message's size. (The markup reader's own
// piece of text, 64 KiB, comes on top.)
TEST(MessageTextTest, OutputKeptWholeTakesOnlyItsOwnSize) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "the heap meter counts nothing in this build";
    constexpr std::size_t kUnits = std::size_t{1} << 19;
    const std::string names = repeat("#1", kUnits);
    const std::string letters = repeat("a", kUnits);
    const std::string ruled = repeat("-", kUnits);
    struct Case {
        const char* shape;
        std::string message;
        std::string body;
        std::size_t output;  // the body with the white space trimmed from it
    };
    const Case cases[] = {
        {"line breaks", repeat("#N", kUnits), "", kUnits},
        {"a one-letter string", names, letters, kUnits},
        {"a long reading cut to two characters", "#[2" + names + "#]" + ruled, "aa" + ruled, kUnits + 2},
        {"a long reading with a line break cut to nothing", "#[0" + names + "#N#]" + ruled, ruled, kUnits},
        {"a long reading dropped by the next", "#[" + names + "#[1xy#]" + ruled, "x" + ruled, kUnits + 1},
        {"a long reading, the last and unclosed", ruled + "#[" + names, ruled + letters, 2 * kUnits},
        {"short readings in turn", repeat("#[1ab#]#[cd", kUnits / 4), repeat("a", kUnits / 4) + "cd",
         kUnits / 4 + 2},
    };
    ReplaceStrings strings;
    strings.set_user_string(1, "a");
    for (const Case& c : cases) {
        const auto [texts, peak] = convert_metered(c.message, &strings);
        EXPECT_FALSE(texts.body.compact()) << c.shape;
        EXPECT_TRUE(texts.body.str() == c.body) << c.shape << ": " << texts.body.size() << " bytes";
        EXPECT_LE(peak, c.output + (std::size_t{80} << 10)) << c.shape;
    }
}

// A message the markup leaves as it is (plain text of any script, with line breaks, white space
// and a speaker in brackets) gives texts that are parts of it: shared with the message, not
// copied, and copied out exactly. Messages that only look plain (a carriage return, a NUL, an
// ill-formed byte, an escape) are converted as before.
TEST(MessageTextTest, PlainMessageTextsShareTheMessage) {
    constexpr std::size_t kUnits = std::size_t{1} << 17;
    const std::string kana = repeat("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", kUnits);  // あいう
    const std::string words = repeat("the quick brown fox\n", kUnits);
    const std::string half_width = repeat("\xEF\xBD\xB1\xEF\xBD\xB2 ", kUnits);  // ｱｲ
    struct Case {
        const char* shape;
        std::string message;
        std::string speaker;
        std::string body;
        bool shared;  // the body is as large as the message, so it is shared
    };
    const Case cases[] = {
        {"kana", kana, "", kana, true},
        {"ASCII lines", words, "", words.substr(0, words.size() - 1), true},
        {"half-width words", half_width, "", half_width.substr(0, half_width.size() - 1), true},
        {"a speaker", "\xE3\x80\x90 Mira \xE3\x80\x91\n" + kana, "Mira", kana, true},
        {"white space around", " \xE3\x80\x80\n" + kana + " \n\t", "", kana, true},
        {"carriage returns", "a\r\nb", "", "a\nb", false},
        {"a NUL", std::string("ab\0cd", 5), "", "ab", false},
        {"an ill-formed byte", "a\x80" "b", "", "a\xEF\xBF\xBD" "b", false},
        {"an escape", "a#Nb", "", "a\nb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const auto [texts, peak] = convert_metered(c.message, nullptr);
        EXPECT_EQ(texts.speaker.str(), c.speaker);
        EXPECT_TRUE(texts.body == c.body) << texts.body.size() << " bytes";
        std::string copied(texts.body.size(), '\x7F');
        texts.body.copy_to(copied.data());
        EXPECT_TRUE(copied == c.body);
        if (c.shared && fixtures::HeapMeter::counting()) {
            EXPECT_LE(peak, std::size_t{4} << 10);
        }
    }
}

// Where the speaker and the body lie, found in one pass over pieces cut anywhere: a white-space
// character or a bracket split between two pieces, ill-formed bytes that stop a trim.
TEST(MessageTextTest, RangesFromPiecesCutAnywhere) {
    struct Case {
        std::vector<std::string_view> pieces;
        std::string_view speaker;
        std::string_view body;
    };
    const Case cases[] = {
        {{" \xE3\x80", "\x80", "\xE3", "\x80\x90", " A ", "\xE3\x80", "\x91", " b\xE3\x80", "\x80 "}, "A", "b"},
        {{"\xE3\x80\x90\xE3\x80\x91", "x"}, "", "x"},                         // an empty speaker
        {{"\xE3\x80\x90", "no close ", " "}, "", "\xE3\x80\x90no close"},     // no speaker without a close
        {{"a ", "\xC2", "\xA0", "\xC2\xA0"}, "", "a"},                        // no-break spaces at the end
        {{"\xC2", "\xC2\xA0"}, "", "\xC2"},                                   // a bad byte stops the trim
        {{" \x80", " x"}, "", "\x80 x"},                                      // a stray continuation byte too
        {{"\xE3\x80\x80", "\xE3\x80\x80"}, "", ""},                           // white space only
    };
    for (const Case& c : cases) {
        std::string whole;
        for (const std::string_view piece : c.pieces) whole += piece;
        const HostTextRanges r = host_text_ranges(c.pieces);
        EXPECT_EQ(whole.substr(r.speaker_from, r.speaker_to - r.speaker_from), c.speaker) << whole;
        EXPECT_EQ(whole.substr(r.body_from, r.body_to - r.body_from), c.body) << whole;
    }
}

// A message of string escapes shows many times its own bytes (here 24 bytes of UTF-8 for each
// two-byte "#1"): the host's texts of it are not written out at the refresh but at each copy,
// exactly, from the strings as they were at the refresh.
TEST(MessageTextTest, EscapeMessageTextsStayCompactAndCopyExactly) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "the heap meter counts nothing in this build";
    constexpr std::size_t kEscapes = std::size_t{1} << 19;  // a 1 MiB message
    const std::string unit = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8F";  // あいうえおかきく
    const std::string escapes = repeat("#1", kEscapes);
    const std::string shown = repeat(unit, kEscapes);
    const std::string open = "\xE3\x80\x90";
    const std::string close = "\xE3\x80\x91";
    struct Case {
        const char* shape;
        std::string message;
        std::string speaker;
        std::string body;
        bool compact;  // whether a text is larger than the message
    };
    const Case cases[] = {
        {"escapes only", escapes, "", shown, true},
        {"two strings in turn", repeat("#1#L", kEscapes / 2), "", repeat(unit + "Kato", kEscapes / 2), true},
        {"white space around", " \xE3\x80\x80" + escapes + " \n ", "", shown, true},
        {"a short speaker", open + " #1#L " + close + escapes, unit + "Kato", shown, true},
        {"a long speaker", open + escapes + close + " x", shown, "x", true},
        {"a long speaker and a long body", open + escapes + close + escapes, shown, shown, true},
        {"a long reading cut to two characters", "#[2" + escapes + "#]" + escapes, "", unit.substr(0, 6) + shown,
         true},
        {"a long reading dropped by the next", "#[" + escapes + "#[" + "ab", "", "ab", false},
    };
    for (const Case& c : cases) {
        fixtures::TempDir game;
        testing::FakeRuntime f(game.path().string(), 0, 16);
        f.engine->strings = std::make_shared<ReplaceStrings>();
        f.engine->strings->set_user_string(1, unit);
        f.engine->strings->set_family_name("Kato");
        f.engine->shared_message = std::make_shared<const std::string>(c.message);
        {
            fixtures::HeapMeter meter;
            ASSERT_EQ(pvcorvale_start(f.rt), 0) << c.shape;
            // The message is the engine's and shared; what the texts add stays well below it.
            EXPECT_LE(meter.peak_bytes(), c.message.size() / 2 + (std::size_t{1} << 20)) << c.shape;
        }
        ASSERT_EQ(f.rt->message_sequence, 1u) << c.shape;
        EXPECT_EQ(f.rt->message_first.compact() || f.rt->message_second.compact(), c.compact) << c.shape;
        // The game changes the string afterwards: the host's texts are still those of the refresh.
        f.engine->strings->set_user_string(1, "Bob");

        std::uint64_t seq = 0;
        std::string speaker(c.speaker.size() + 1, '\x7F');
        std::string body(c.body.size() + 1, '\x7F');
        EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, nullptr, 0, body.data(), body.size() - 1), -2) << c.shape;
        if (!c.speaker.empty()) {
            EXPECT_EQ(pvcorvale_copy_message_text(f.rt, &seq, speaker.data(), speaker.size() - 1, nullptr, 0), -2)
                << c.shape;
        }
        EXPECT_EQ(body.front(), '\x7F') << c.shape << ": nothing is written on -2";
        ASSERT_EQ(pvcorvale_copy_message_text(f.rt, &seq, speaker.data(), speaker.size(), body.data(), body.size()), 1)
            << c.shape;
        EXPECT_EQ(seq, 1u);
        EXPECT_TRUE(speaker.back() == '\0' && speaker.compare(0, c.speaker.size(), c.speaker) == 0) << c.shape;
        EXPECT_TRUE(body.back() == '\0' && body.compare(0, c.body.size(), c.body) == 0) << c.shape;
    }
}

}  // namespace
}  // namespace corvale::capi
