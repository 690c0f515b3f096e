/*
 * Turns the words of a script program into readable statement lines for display around a chosen
 * position. The walk in window starts at word 0 and uses the first word of each statement as its
 * length to reach the next one, then passes the few chosen starts to list_statement. That adds the
 * operands to the name built by format_op, which uses the statement's kind to pick a name table
 * and falls back to hex for codes the table lacks. The tables are constant and nothing is kept
 * between calls.
 */
#include "corvale/script/disasm.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace corvale::disasm {

namespace {

using namespace vm;

// Bounds the walk in window. A position beyond the last statement recorded under this cap is shown
// as an approximate match on that statement.
constexpr std::size_t kMaxListedStatements = 200'000;

// Uppercase digits without a prefix, so callers add "0x" themselves. A 32-bit value needs at most
// eight digits, which leaves room for the terminator.
std::string hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

struct CodeName {
    std::uint32_t code;
    const char* name;
};

constexpr std::array<CodeName, 21> kCtrlNames{{
    {code::kNop, "NOP"},
    {code::kIf, "IF"},
    {code::kElsif, "ELSIF"},
    {code::kElse, "ELSE"},
    {code::kEnd, "END"},
    {code::kNext, "NEXT"},
    {code::kReturn, "RETURN"},
    {code::kCase, "CASE"},
    {code::kSub, "SUB"},
    {code::kScript, "SCRIPT"},
    {code::kExit, "EXIT"},
    {code::kEndFilm, "ENDFILM"},
    {code::kStartMessage, "STARTMESSAGE"},
    {code::kEndKoma, "ENDKOMA"},
    {code::kWhile, "WHILE"},
    {code::kEndIf, "ENDIF"},
    {code::kScriptJump, "SCRIPTJUMP"},
    {code::kSubScript, "SUBSCRIPT"},
    {code::kGoto, "GOTO"},
    {code::kBlockOpen, "BLOCK_OPEN"},
    {code::kBlockClose, "BLOCK_CLOSE"},
}};

constexpr std::array<CodeName, 4> kDataNames{{
    {code::kHeader0, "HEADER0"},
    {code::kTable, "TABLE"},
    {code::kLabel, "LABEL"},
    {code::kFilmLabel, "FILMLABEL"},
}};

constexpr std::array<CodeName, 6> kSysCmdNames{{
    {code::kPrint, "PRINT"},
    {code::kLPrint, "LPRINT"},
    {code::kAppend, "APPEND"},
    {code::kDraw, "DRAW"},
    {code::kOverrap, "OVERRAP"},
    {code::kSelect, "SELECT"},
}};

// The codes have gaps, so they are searched rather than used as an index. STARTMESSAGE is also in
// the control table; the SYSFN or CTRL prefix tells the two apart in a listing.
constexpr std::array<CodeName, 53> kSysFnNames{{
    {0x33330007, "MUSIC"},
    {0x33330008, "VOICE"},
    {0x33330009, "SOUND"},
    {0x33330011, "PREPAREOVERRAP"},
    {0x33330012, "CLEARALLEFFECT"},
    {0x33330013, "SETEFFECT"},
    {0x33330014, "CLEAREFFECTLAYER"},
    {0x33330015, "LOADDWQ"},
    {0x33330016, "SETEFFECTRECT"},
    {0x33330017, "NOMESSAGEWINDOW"},
    {0x33330018, "SETCG"},
    {0x33330019, "SETSCENE"},
    {0x3333001A, "SETFILM"},
    {0x3333001B, "STARTMESSAGE"},
    {0x3333001C, "STARTKOMA"},
    {0x3333001D, "STARTFILM"},
    {0x3333001E, "SETDEMOFLAG"},
    {0x3333001F, "PRELOADDWQ"},
    {0x33330028, "FRAMECONTROL"},
    {0x33330029, "SETDEFAULTFRAME"},
    {0x33330042, "DEBUG"},
    {0x33330050, "FILMNAME"},
    {0x33330051, "STORYNAME"},
    {0x33330052, "FILMTYPETIME"},
    {0x33330053, "CONFIGMASK"},
    {0x33330054, "WINDOWNUMBER"},
    {0x33330055, "MOUSENUMBER"},
    {0x33330056, "CURSORNUMBER"},
    {0x33330057, "AUTOMESSAGE"},
    {0x33330058, "CANNOTCLICK"},
    {0x33330059, "CANNOTSKIP"},
    {0x3333005A, "OPTIONOFF"},
    {0x3333005B, "CUTIN"},
    {0x3333005C, "MESSAGEEXPSTATUS"},
    {0x3333005D, "FILMENDENABLE"},
    {0x3333005E, "FILMEXPSTATUS"},
    {0x3333005F, "CHANGEMESSAGEFONTSIZETYPE"},
    {0x33330060, "RENAMELAYER"},
    {0x33330061, "SETCGBYVAR"},
    {0x33330062, "SETVAR"},
    {0x33330063, "VARCONTROLLAYER"},
    {0x33330064, "FACE"},
    {0x33330065, "MUSTFACE"},
    {0x33330066, "NEXTFADE_SE"},
    {0x33330067, "NEXTFADE_VOICE"},
    {0x33330068, "VOLUMEONLY_SE"},
    {0x33330069, "VOLUMEONLY_VOICE"},
    {0x3333006A, "MUSICVOLUMEONLY"},
    {0x3333006B, "SETACHIEVEMENT"},
    {0x3333006C, "SETVOICEFLAG"},
    {0x3333006D, "SETTERM"},
    {0x3333006E, "MESSAGEEFFECT"},
    {0x3333006F, "MESSAGEEFFECTTIME"},
}};

// Linear search that returns null for an unlisted code, which callers test in order to choose
// their fallback.
template <std::size_t N>
const char* find_name(const std::array<CodeName, N>& table, std::uint32_t code) {
    for (const auto& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

// Reads the word as two's complement, so 0xFFFFFFFF prints as -1.
std::string signed_text(std::uint32_t word) {
    return std::to_string(static_cast<std::int32_t>(word));
}

struct Line {
    std::uint64_t position;
    std::string text;
    // Set only when the statement's length is below 1.
    bool halt;
};

Line list_statement(const ScriptProgram& program, std::uint64_t p) {
    const std::int32_t length = program.sword(p);
    const std::string prefix = std::to_string(p) + ": ";
    // A length below 1 gives no next statement, so nothing after the length word is decoded. The
    // same test ends the walk in window.
    if (length < 1) return {p, prefix + "HALT", true};
    const std::uint32_t kind = program.word(p + 1);
    const std::uint32_t code = program.word(p + 2);
    // What these two operand words mean depends on kind and code, so they are read here and
    // labelled in the switch. The reads do not depend on length.
    const std::int32_t w3 = program.sword(p + 3);
    const std::int32_t w4 = program.sword(p + 4);
    const std::string name = format_op(kind, code);
    // Fallback text for statements without labelled operands: the name and the statement's length
    // in words.
    const std::string skip = name + " skp=" + std::to_string(length);
    std::string text;
    switch (kind) {
        case kind::kCtrl:
            switch (code) {
                case code::kCase:
                    // Only the low 16 bits count, taken as signed: 0x0001FFFF prints as -1.
                    text = name + " " + std::to_string(static_cast<std::int16_t>(w3 & 0xFFFF));
                    break;
                case code::kSub:
                    text = name + " sub=" + std::to_string(w3) + " call_id=" + std::to_string(w4);
                    break;
                case code::kScript:
                case code::kSubScript:
                    text = name + " str_idx=" + std::to_string(w3) + " call_id=" + std::to_string(w4);
                    break;
                case code::kScriptJump: text = name + " str_idx=" + std::to_string(w3); break;
                case code::kGoto: text = name + " @" + std::to_string(w3); break;
                default: text = skip; break;
            }
            break;
        case kind::kUserCmd:
        case kind::kUserFn:
            // A negative count is listed as 0.
            text = name + " argc=" + std::to_string(std::max(w3, 0));
            break;
        case kind::kSysCmd:
            switch (code) {
                case code::kPrint:
                case code::kLPrint:
                case code::kAppend:
                    text = name + " msg_idx=" + std::to_string(w3) + " msg_id=" + std::to_string(w4);
                    break;
                // The frame number is in the second operand word, not the first.
                case code::kDraw: text = name + " frames=" + std::to_string(w4); break;
                case code::kSelect: text = name + " choices=" + std::to_string(std::max(w3, 0)); break;
                default: text = skip; break;
            }
            break;
        case kind::kSysFn:
            text = name + " arg0=" + std::to_string(w3) + " skp=" + std::to_string(length);
            break;
        default:
            text = skip;
            break;
    }
    return {p, prefix + text, false};
}

}  // namespace

// The view points at a string literal, so it stays valid after the call. An unknown code gives
// nullopt instead of the hex text format_op would build.
std::optional<std::string_view> sysfn_name(std::uint32_t code) {
    if (const char* name = find_name(kSysFnNames, code)) return std::string_view(name);
    return std::nullopt;
}

// For kSysFn, 0x33330007 becomes "SYSFN.MUSIC", while the unlisted 0x33330010 becomes
// "SYSFN(0x33330010)".
std::string format_op(std::uint32_t kind, std::uint32_t code) {
    switch (kind) {
        case kind::kData:
            if (const char* name = find_name(kDataNames, code)) return std::string("DATA.") + name;
            return "DATA(0x" + hex(code) + ")";
        case kind::kCtrl:
            if (const char* name = find_name(kCtrlNames, code)) return std::string("CTRL.") + name;
            return "CTRL(0x" + hex(code) + ")";
        // User codes have no name table and are shown as signed decimal numbers.
        case kind::kUserCmd: return "USERCMD(" + signed_text(code) + ")";
        case kind::kUserFn: return "USERFN(" + signed_text(code) + ")";
        case kind::kCalcu: return "CALCU";
        case kind::kSysCmd:
            if (const char* name = find_name(kSysCmdNames, code)) return std::string("SYSCMD.") + name;
            return "SYSCMD(0x" + hex(code) + ")";
        case kind::kSysFn:
            if (const char* name = find_name(kSysFnNames, code)) return std::string("SYSFN.") + name;
            return "SYSFN(0x" + hex(code) + ")";
        default:
            // With an unknown kind no table applies, so both words are printed raw.
            return "RAW(id=0x" + hex(kind) + ",code=0x" + hex(code) + ")";
    }
}

// Returns at most count lines around position, or none for a zero count or an empty program.
// Statement starts can be found only by following lengths from word 0, so there is no stepping
// back from position.
std::vector<std::string> window(const ScriptProgram& program, std::uint64_t position,
                                std::size_t count) {
    std::vector<std::string> out;
    if (count == 0 || program.word_count() == 0) return out;

    // Only positions are kept during the walk; the few lines shown are formatted afterwards.
    std::vector<std::uint64_t> positions;
    std::uint64_t p = 0;
    while (p < program.word_count() && positions.size() < kMaxListedStatements) {
        positions.push_back(p);
        const std::int32_t length = program.sword(p);
        // The start is recorded before this test, so a halting statement still appears as the last
        // line. Without the break, a zero length would never advance and a negative one would wrap
        // p.
        if (length < 1) break;
        p += static_cast<std::uint64_t>(length);
    }
    if (positions.empty()) return out;

    std::size_t centre = 0;
    bool exact = false;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] == position) {
            centre = i;
            exact = true;
            break;
        }
        // Starts only increase, so this ends on the last one before position. With starts 0, 5 and
        // 9, position 7 selects the statement at 5.
        if (positions[i] < position) centre = i;
    }

    // The centre line counts towards count: 5 gives two lines either side, 4 gives two before and
    // one after. Lines cut off at either end are not made up at the other, so centre 1 with count
    // 5 lists indexes 0 to 3.
    const std::size_t half = count / 2;
    const std::size_t first = centre >= half ? centre - half : 0;
    const std::size_t last = std::min(centre + (count - half - 1), positions.size() - 1);
    for (std::size_t i = first; i <= last; ++i) {
        // "=>" means position is exactly a statement start; "~>" marks the nearest recorded start
        // before it.
        const char* marker = i != centre ? "  " : (exact ? "=>" : "~>");
        out.push_back(std::string(marker) + " " + list_statement(program, positions[i]).text);
    }
    return out;
}

}  // namespace corvale::disasm
