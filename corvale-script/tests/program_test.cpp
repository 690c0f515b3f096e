#include <gtest/gtest.h>

#include <string>

#include "corvale/script/program.hpp"
#include "script_test_util.hpp"

namespace corvale::vm {
namespace {

using fixtures::ScriptAssembler;
using namespace corvale::test;

TEST(ScriptProgramLoad, AssemblesWordsAndUnscramblesWithTheParameters) {
    // 5 bytes: the fifth becomes the low byte of a second word before unscrambling.
    const Bytes bytes{0x01, 0x02, 0x03, 0x04, 0x7F};
    // Word 0 must be a valid header length for the load to succeed; pick keys that make it 2.
    const std::uint32_t a = 0x04030201 ^ 2;
    auto program = ScriptProgram::load(bytes, a, kKeyB, kKeyC);
    ASSERT_TRUE(program) << program.error().display();
    ASSERT_EQ(program->word_count(), 2u);
    EXPECT_EQ(program->word(0), 2u);
    EXPECT_EQ(program->word(1), (0x7Fu ^ (a + kKeyB)) + kKeyC);
}

TEST(ScriptProgramLoad, TrailingBytesFillTheLastWordFromItsLowByte) {
    struct Case {
        Bytes tail;
        std::uint32_t word;
    };
    const std::vector<Case> cases{
        {{0xA1}, 0x000000A1u},
        {{0xA1, 0xB2}, 0x0000B2A1u},
        {{0xA1, 0xB2, 0xC3}, 0x00C3B2A1u},
    };
    for (const auto& c : cases) {
        Bytes bytes{0x02, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0x40};
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        auto program = ScriptProgram::load(bytes, 0, 0, 0);
        ASSERT_TRUE(program) << program.error().display();
        ASSERT_EQ(program->word_count(), 3u) << c.tail.size();
        EXPECT_EQ(program->word(1), 0x40302010u);
        EXPECT_EQ(program->word(2), c.word) << c.tail.size();
    }
}

TEST(ScriptProgramLoad, AssembledScriptRoundTripsThroughTheScrambling) {
    ScriptAssembler a;
    a.message("hello");
    a.end();
    const auto words = a.words();
    auto program = ScriptProgram::load(a.assemble(kKeyA, kKeyB, kKeyC), kKeyA, kKeyB, kKeyC);
    ASSERT_TRUE(program) << program.error().display();
    EXPECT_EQ(program->words(), words);
    // The wrong parameters give a different stream (and here a refused header).
    auto wrong = ScriptProgram::load(a.assemble(kKeyA, kKeyB, kKeyC), 0, 0, 0);
    EXPECT_TRUE(!wrong || wrong->words() != words);
}

TEST(ScriptProgramLoad, RefusesShortEmptyAndBadHeaders) {
    struct Case {
        Bytes bytes;
        std::string message;
    };
    const std::vector<Case> cases{
        {{}, "file too short (< 4 bytes)"},
        {{1, 0, 0}, "file too short (< 4 bytes)"},
        {ScriptAssembler::scramble({5, 0, 0, 0}, 0, 0, 0), "invalid header size 5 for 4 words"},
        {ScriptAssembler::scramble({0xFFFFFFFF, 0}, 0, 0, 0), "invalid header size -1 for 2 words"},
    };
    for (const auto& c : cases) {
        auto program = ScriptProgram::load(c.bytes, 0, 0, 0);
        ASSERT_FALSE(program) << c.message;
        EXPECT_EQ(program.error().kind(), EngineError::Kind::InvalidFormat);
        EXPECT_EQ(program.error().format_kind(), "spt");
        EXPECT_EQ(program.error().text(), c.message);
    }
    auto empty = ScriptProgram::parse({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text(), "empty word stream");
    // Header length equal to the word count is fine.
    EXPECT_TRUE(ScriptProgram::parse({4, 0, 0, 0}));
}

TEST(ScriptProgramLoad, OneWordProgramIsItsOwnHeaderAndEndsAtOnce) {
    const std::uint32_t a = 0xDEADBEEF;
    auto program = ScriptProgram::load(ScriptAssembler::scramble({1}, a, 7, 9), a, 7, 9);
    ASSERT_TRUE(program) << program.error().display();
    auto shared = std::make_shared<const ScriptProgram>(std::move(*program));
    ScriptVm vm(shared);
    fixtures::RecordingScriptHost host;
    auto result = vm.run(host);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is<VmYield::End>());
}

TEST(ScriptProgramLoad, ReadsHeaderWordsThatExistAndClampsNegatives) {
    // A 10-word stream: words 4..9 read, word 10 and the constant table stay 0.
    auto short_program = ScriptProgram::parse({10, 0, 0, 0, 3, 4, 0xFFFFFFFF, 6, 7, 8});
    ASSERT_TRUE(short_program);
    EXPECT_EQ(short_program->message_count(), 3u);
    EXPECT_EQ(short_program->message_table(), 4u);
    EXPECT_EQ(short_program->string_count(), 0u);  // negative read as 0
    EXPECT_EQ(short_program->string_table(), 6u);
    EXPECT_EQ(short_program->sub_count(), 7u);
    EXPECT_EQ(short_program->sub_table(), 8u);
    EXPECT_EQ(short_program->word10(), 0u);
    EXPECT_EQ(short_program->constant_table(), 0u);

    std::vector<std::uint32_t> words(40, 0);
    words[10] = 0xFFFFFFF5;  // kept as it is, unlike the counts and positions
    words[18] = 0xFFFFFFF0;
    for (std::uint32_t i = 20; i < 24; ++i) words[i] = i;
    words[0] = 31;
    auto h31 = ScriptProgram::parse(words);
    ASSERT_TRUE(h31);
    EXPECT_EQ(h31->word10(), 0xFFFFFFF5u);
    EXPECT_EQ(h31->constant_table(), 0u);
    EXPECT_EQ(h31->words20_23(), (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
    words[0] = 32;
    auto h32 = ScriptProgram::parse(words);
    ASSERT_TRUE(h32);
    EXPECT_EQ(h32->words20_23(), (std::array<std::uint32_t, 4>{20, 21, 22, 23}));
}

TEST(ScriptProgramTexts, MessagesAndStringsDecodeAndMissingOnesAreEmpty) {
    ScriptAssembler a;
    const auto greeting = a.message("こんにちは、世界");
    const auto plain = a.message("plain text");
    const auto name = a.string("start_02");
    const auto kana = a.string("ひらがな");
    a.end();
    auto program = load_program(a);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->text_encoding(), TextEncoding::ShiftJis);
    EXPECT_EQ(program->message(greeting), "こんにちは、世界");
    EXPECT_EQ(program->message(plain), "plain text");
    EXPECT_EQ(program->string(name), "start_02");
    EXPECT_EQ(program->string(kana), "ひらがな");
    EXPECT_EQ(as_chars(program->string_bytes(name)), "start_02");
    EXPECT_EQ(program->string_bytes(kana).size(), 8u);  // Shift_JIS, undecoded

    EXPECT_EQ(program->message(-1), "");
    EXPECT_EQ(program->message(2), "start_02");  // the count is not checked: entry 2 is a string's
    EXPECT_EQ(program->string(1000), "");
    EXPECT_TRUE(program->string_bytes(-5).empty());
}

TEST(ScriptProgramTexts, EntriesOutsideTheStreamAndUnterminatedTexts) {
    // Message table at word 8: entry 0 -> word 9 (unterminated "ABCD" at the end),
    // entry 1 -> beyond the stream, entry 2 -> negative.
    std::vector<std::uint32_t> words{10, 0, 0, 0, 3, 6, 0, 0, 0, 0};
    words[6] = 9;
    words[7] = 10;
    words[8] = 0xFFFFFFFF;
    words[9] = 0x44434241;  // "ABCD", no NUL before the end
    auto program = ScriptProgram::parse(words);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->message(0), "ABCD");
    EXPECT_EQ(program->message(1), "");
    EXPECT_EQ(program->message(2), "");
    EXPECT_EQ(program->message(4), "");  // table entry itself beyond the stream
}

TEST(ScriptProgramTexts, AStringsStartIsTheWholeStringUpToTheLimitAndCutCleanBeyondIt) {
    // Each text beside the bytes its start keeps, read as string() reads a string of them.
    struct Case {
        const char* what;
        Bytes text;
        std::size_t limit;
        Bytes kept;
    };
    const Bytes sjis{0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4};  // three kana, two bytes each
    const Bytes utf8{0xC3, 0xA9, 0xC3, 0xA9, 0xC3, 0xA9};  // three accented letters
    const auto text = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
    const Case cases[] = {
        {"shorter", text("abc"), 8, text("abc")},
        {"as long as the limit", text("abcdefgh"), 8, text("abcdefgh")},
        {"cut after its last space", text("one two three"), 9, text("one two ")},
        {"pairs kept whole", sjis, 5, Bytes(sjis.begin(), sjis.begin() + 4)},
        {"UTF-8 cut before a sequence", utf8, 5, Bytes(utf8.begin(), utf8.begin() + 4)},
        {"kana with a break", {0x82, 0xA0, '\n', 0x82, 0xA2, 0x82, 0xA4}, 6, {0x82, 0xA0, '\n'}},
        {"long", Bytes(std::size_t{1} << 20, 'x'), 100, Bytes(100, 'x')},
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        const std::int32_t whole = a.string_raw(c.text);
        const std::int32_t kept = a.string_raw(c.kept);
        a.end();
        auto program = load_program(a);
        ASSERT_TRUE(program);
        EXPECT_EQ(program->string_start(whole, c.limit), program->string(kept)) << c.what;
    }
}

TEST(ScriptProgramFindCase, WalksCaseBlocksAndComparesIn16Bits) {
    ScriptAssembler a;
    const auto open = a.block_open();
    a.case_(1);
    a.block_open();
    a.nop();
    a.block_close();
    const auto case2 = a.case_(2);
    const auto body2 = a.nop();
    a.block_close();
    (void)case2;
    const auto after = a.nop();
    a.end();
    auto program = load_program(a);
    ASSERT_TRUE(program);
    // The closing brace of the switch block is what follows the cases.
    const auto close = after - 3;
    EXPECT_EQ(program->find_case(open, 2), std::optional<std::uint64_t>(body2));
    EXPECT_EQ(program->find_case(open, 65538), std::optional<std::uint64_t>(body2));
    EXPECT_EQ(program->find_case(open, 3), std::optional<std::uint64_t>(close));
    EXPECT_EQ(program->find_case(open, 1), std::optional<std::uint64_t>(open + 4 + 4));
    EXPECT_EQ(program->find_case(program->word_count(), 1), std::nullopt);
}

TEST(ScriptProgramFindCase, NoneWhenTheWalkLeavesTheProgram) {
    // A CASE whose body is the last statement: stepping over it runs off the end.
    auto program = program_from_words({4, 0, 0, 0, 4, 0x66660002, 0x55560008, 5, 3, 0, 0});
    ASSERT_TRUE(program);
    EXPECT_EQ(program->find_case(4, 9), std::nullopt);
    // A zero-length body is refused instead of looping.
    auto zero = program_from_words({4, 0, 0, 0, 4, 0x66660002, 0x55560008, 5, 0, 0, 0});
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->find_case(4, 9), std::nullopt);
}

}  // namespace
}  // namespace corvale::vm

namespace corvale::vm {
namespace {

TEST(ScriptKeys, TheBuildParametersReachTheLoader) {
    const std::uint32_t configured[] = {CONFIGURED_SCRIPT_KEYS};
    const ScriptKeys keys = script_keys();
    EXPECT_EQ(keys.a, configured[0]);
    EXPECT_EQ(keys.b, configured[1]);
    EXPECT_EQ(keys.c, configured[2]);

    fixtures::ScriptAssembler a;
    a.draw(4);
    auto program = ScriptProgram::load(a.assemble(keys.a, keys.b, keys.c), keys.a, keys.b, keys.c);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->words(), a.words());
}

}  // namespace
}  // namespace corvale::vm

namespace corvale::vm {
namespace {

TEST(ScriptProgramTexts, UnicodeTextsAreDetectedAndDecodedAsUtf8) {
    fixtures::ScriptAssembler a;
    const auto as_raw = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    const auto first = a.message_raw(as_raw("这是第一条消息"));
    a.message_raw(as_raw("这是第二条消息，还有更多文字"));
    const auto name = a.string_raw(as_raw("第三章"));
    a.end();
    auto program = test::load_program(a);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->text_encoding(), TextEncoding::Utf8);
    EXPECT_EQ(program->message(first), "这是第一条消息");
    EXPECT_EQ(program->string(name), "第三章");
}

}  // namespace
}  // namespace corvale::vm

namespace corvale::vm {
namespace {

// Entries may point into one another's texts; whether a text counts towards the encoding must
// still be judged over all its bytes up to its own NUL.
TEST(ScriptProgramTexts, OverlappingTextsAreJudgedUpToTheirOwnEnd) {
    const auto words_of = [](std::string_view text) {
        std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);  // at least one NUL after the text
        for (std::size_t i = 0; i < text.size(); ++i) {
            words[i / 4] |= std::uint32_t{static_cast<std::uint8_t>(text[i])} << (8 * (i % 4));
        }
        return words;
    };
    struct Case {
        std::string_view run;  // placed at word 40; entries point at its first three words
        TextEncoding expected;
    };
    using namespace std::string_view_literals;
    // Views of the literals: GCC 12 at -O3 misjudges the bounds of strings copied or joined here.
    const Case cases[] = {
        // Only the shared tail, reached from every entry, holds the high bytes.
        {"abcdefghijkl这是第一条消息，还有更多文字"sv, TextEncoding::Utf8},
        // The high bytes lie past the first NUL, where no entry's text reaches.
        {"abcdefghijkl\0这是第一条消息，还有更多文字"sv, TextEncoding::ShiftJis},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> words(40, 0);
        words[0] = 32;
        words[4] = 4;   // message count
        words[5] = 34;  // message table: in reverse order, with a repeat
        words[34] = 42;
        words[35] = 40;
        words[36] = 41;
        words[37] = 40;
        const auto run = words_of(c.run);
        words.insert(words.end(), run.begin(), run.end());
        auto program = ScriptProgram::parse(words);
        ASSERT_TRUE(program) << program.error().display();
        EXPECT_EQ(program->text_encoding(), c.expected) << c.run;
        EXPECT_EQ(program->message_bytes(1).size(), c.run.substr(0, c.run.find('\0')).size()) << c.run;
    }
}

}  // namespace
}  // namespace corvale::vm
