/*
 * Pins the text that the disassembler produces for single statements and for a window of
 * statements around a position. Positions are word indexes, and each statement's length leads to
 * the next one, so the expected listings depend on the exact sizes the assembler emits. The window
 * tests cover positions inside a statement, at the edges and past the end.
 */
#include "corvale/script/disasm.hpp"

#include <gtest/gtest.h>

#include "script_test_util.hpp"

namespace corvale::disasm {
namespace {

using namespace vm;
using fixtures::ScriptAssembler;
using test::program_from_words;

TEST(Disasm, StatementNames) {
    struct Case {
        std::uint32_t kind;
        std::uint32_t code;
        const char* name;
    };
    // Codes without a name are printed in hexadecimal inside their kind, user codes as signed
    // decimals, so 0xFFFFFFFF becomes -1. A calculation ignores its code, and an unknown kind
    // falls back to the raw form with both numbers.
    const std::vector<Case> cases{
        {kind::kData, code::kHeader0, "DATA.HEADER0"},
        {kind::kData, code::kFilmLabel, "DATA.FILMLABEL"},
        {kind::kData, 0x1234, "DATA(0x1234)"},
        {kind::kCtrl, code::kBlockOpen, "CTRL.BLOCK_OPEN"},
        {kind::kCtrl, code::kSubScript, "CTRL.SUBSCRIPT"},
        {kind::kCtrl, code::kGoto, "CTRL.GOTO"},
        {kind::kCtrl, 0x55560012, "CTRL(0x55560012)"},
        {kind::kUserCmd, 12, "USERCMD(12)"},
        {kind::kUserFn, 0xFFFFFFFF, "USERFN(-1)"},
        {kind::kCalcu, 77, "CALCU"},
        {kind::kSysCmd, code::kSelect, "SYSCMD.SELECT"},
        {kind::kSysCmd, 0x22220007, "SYSCMD(0x22220007)"},
        {kind::kSysFn, 0x33330008, "SYSFN.VOICE"},
        {kind::kSysFn, 0x3333006F, "SYSFN.MESSAGEEFFECTTIME"},
        {kind::kSysFn, 0x33330010, "SYSFN(0x33330010)"},
        {0xABCD, 0x1F, "RAW(id=0xABCD,code=0x1F)"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_op(c.kind, c.code), c.name);
    EXPECT_EQ(sysfn_name(0x33330042), std::optional<std::string_view>("DEBUG"));
    EXPECT_EQ(sysfn_name(0x33330043), std::nullopt);
}

TEST(Disasm, ListingLines) {
    ScriptAssembler a;
    // The case value is read from the low 16 bits with their sign: 0xFFFF lists as -1 and the
    // upper half is dropped.
    a.case_(0x0001FFFF);
    a.sub(2, 9);
    a.script(1, 4);
    a.scriptjump(5);
    a.goto_position(40);
    a.nop();
    a.usercmd(3, {fixtures::spt::lone(1), fixtures::spt::lone(2)});
    a.print(4, 5);
    a.draw(6);
    a.select({1, 2, 3});
    a.overrap({});
    a.sysfn(0x33330007, {2, 7, 8});
    a.calcu(fixtures::spt::lone(1));
    auto program = test::load_program(a);
    // The header takes words 0 to 31, so the first statement is at 32 and carries the exact-match
    // marker. A window of 30 is wide enough for the whole program, including the table that
    // follows the code. The positions can be checked by adding lengths: 90 + 6 = 96 and 96 + 4 =
    // 100.
    const auto lines = window(*program, 32, 30);
    const std::vector<std::string> expected{
        "   0: DATA.HEADER0 skp=32",
        "=> 32: CTRL.CASE -1",
        "   36: CTRL.SUB sub=2 call_id=9",
        "   41: CTRL.SCRIPT str_idx=1 call_id=4",
        "   46: CTRL.SCRIPTJUMP str_idx=5",
        "   50: CTRL.GOTO @40",
        "   54: CTRL.NOP skp=3",
        "   57: USERCMD(3) argc=2",
        "   64: SYSCMD.PRINT msg_idx=4 msg_id=5",
        "   69: SYSCMD.DRAW frames=6",
        "   74: SYSCMD.SELECT choices=3",
        "   86: SYSCMD.OVERRAP skp=4",
        "   90: SYSFN.MUSIC arg0=2 skp=6",
        "   96: CALCU skp=4",
        "   100: DATA.TABLE skp=3",
    };
    EXPECT_EQ(lines, expected);
}

TEST(Disasm, WindowCentring) {
    // Statements at 0 (length 5), 5 (length 5), 10, 13, 16, 19 (length 3 each).
    std::vector<std::uint32_t> words{5, 0, 0, 0, 0, 5, kind::kCtrl, code::kNop, 0, 0};
    for (int i = 0; i < 4; ++i) words.insert(words.end(), {3, kind::kCtrl, code::kNop});
    auto program = program_from_words(words);
    // Word 7 lies inside the statement at 5, which is therefore marked with ~> instead of =>. A
    // size of 5 allows two statements on either side, but just one exists before it, and the free
    // place is not given to the other side.
    EXPECT_EQ(window(*program, 7, 5), (std::vector<std::string>{
                                           "   0: RAW(id=0x0,code=0x0) skp=5",
                                           "~> 5: CTRL.NOP skp=5",
                                           "   10: CTRL.NOP skp=3",
                                           "   13: CTRL.NOP skp=3",
                                       }));
    EXPECT_EQ(window(*program, 0, 5).size(), 3u);
    EXPECT_EQ(window(*program, 16, 5).front(), "   10: CTRL.NOP skp=3");
    EXPECT_EQ(window(*program, 16, 5).back(), "   19: CTRL.NOP skp=3");
    // A position past the end selects the last statement, again with the inexact marker, and a
    // size of 2 adds the one before it.
    EXPECT_EQ(window(*program, 1000, 2), (std::vector<std::string>{"   16: CTRL.NOP skp=3",
                                                                   "~> 19: CTRL.NOP skp=3"}));
    EXPECT_TRUE(window(*program, 0, 0).empty());

    // A statement length of zero is listed as HALT and ends the walk, since it could not advance
    // to a next statement.
    auto halted = program_from_words({0, 5, 6});
    EXPECT_EQ(window(*halted, 0, 5), std::vector<std::string>{"=> 0: HALT"});
}

}  // namespace
}  // namespace corvale::disasm
