#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/result.hpp"

namespace corvale::vm {

// Statement kinds (word 1 of a statement).
namespace kind {
inline constexpr std::uint32_t kData = 0x66660001;
inline constexpr std::uint32_t kCtrl = 0x66660002;
inline constexpr std::uint32_t kUserCmd = 0x66660003;
inline constexpr std::uint32_t kUserFn = 0x66660004;
inline constexpr std::uint32_t kCalcu = 0x66660005;
inline constexpr std::uint32_t kSysCmd = 0x66660006;
inline constexpr std::uint32_t kSysFn = 0x66660007;
}  // namespace kind

// Codes within the kinds (word 2 of a statement).
namespace code {
inline constexpr std::uint32_t kHeader0 = 0x55550001;
inline constexpr std::uint32_t kTable = 0x55550002;
inline constexpr std::uint32_t kLabel = 0x55550003;
inline constexpr std::uint32_t kFilmLabel = 0x55550004;

inline constexpr std::uint32_t kNop = 0x55560001;
inline constexpr std::uint32_t kIf = 0x55560002;
inline constexpr std::uint32_t kElsif = 0x55560003;
inline constexpr std::uint32_t kElse = 0x55560004;
inline constexpr std::uint32_t kEnd = 0x55560005;
inline constexpr std::uint32_t kNext = 0x55560006;
inline constexpr std::uint32_t kReturn = 0x55560007;
inline constexpr std::uint32_t kCase = 0x55560008;
inline constexpr std::uint32_t kSub = 0x55560009;
inline constexpr std::uint32_t kScript = 0x5556000A;
inline constexpr std::uint32_t kExit = 0x5556000B;
inline constexpr std::uint32_t kEndFilm = 0x5556000C;
inline constexpr std::uint32_t kStartMessage = 0x5556000D;
inline constexpr std::uint32_t kEndKoma = 0x5556000E;
inline constexpr std::uint32_t kWhile = 0x55560011;
inline constexpr std::uint32_t kEndIf = 0x55560013;
inline constexpr std::uint32_t kScriptJump = 0x55560015;
inline constexpr std::uint32_t kSubScript = 0x55560016;
inline constexpr std::uint32_t kGoto = 0x55560020;
inline constexpr std::uint32_t kBlockOpen = 0xA000007B;
inline constexpr std::uint32_t kBlockClose = 0xA000007D;

inline constexpr std::uint32_t kPrint = 0x22220001;
inline constexpr std::uint32_t kLPrint = 0x22220002;
inline constexpr std::uint32_t kAppend = 0x22220003;
inline constexpr std::uint32_t kDraw = 0x22220004;
inline constexpr std::uint32_t kOverrap = 0x22220005;
inline constexpr std::uint32_t kSelect = 0x22220006;
}  // namespace code

// The first word of an RPN expression block.
inline constexpr std::uint32_t kRpnMarker = 0xA0000000;

// One compiled scenario script ("spt\{}.spt"): the unscrambled word stream with its header
// fields. Immutable once the engine has installed its decode table; shared by reference count
// between the story interpreter, the background script and the script stack.
struct Predecoded;

class ScriptProgram {
public:
    // The largest script file read: a game's longest scripts, message tables included, are a few
    // MiB, and the engine's program cache holds 64 MiB in all.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

    // Assembles little-endian words (a trailing 1-3 bytes become one zero-padded word),
    // unscrambles word i as (w ^ (a + i*b)) + i*c in wrapping 32-bit arithmetic, then parses.
    static Result<ScriptProgram> load(ByteView bytes, std::uint32_t a, std::uint32_t b,
                                      std::uint32_t c);
    // The same for a file read straight into `words`: its first `size` bytes hold the file and
    // the rest of the last word is zero. Unscrambled in place, so the file is never held twice.
    static Result<ScriptProgram> load_words(std::vector<std::uint32_t> words, std::uint64_t size, std::uint32_t a,
                                            std::uint32_t b, std::uint32_t c);
    // Checks and reads the header and chooses the text encoding.
    static Result<ScriptProgram> parse(std::vector<std::uint32_t> words);

    // Word i of the stream; 0 beyond it (statements and operands past the end read as 0).
    std::uint32_t word(std::uint64_t index) const {
        return index < words_.size() ? words_[index] : 0;
    }
    std::int32_t sword(std::uint64_t index) const {
        return static_cast<std::int32_t>(word(index));
    }
    std::uint64_t word_count() const { return words_.size(); }
    const std::vector<std::uint32_t>& words() const { return words_; }

    std::uint32_t header_length() const { return header_length_; }
    std::uint32_t message_count() const { return message_count_; }
    std::uint32_t message_table() const { return message_table_; }
    std::uint32_t string_count() const { return string_count_; }
    std::uint32_t string_table() const { return string_table_; }
    std::uint32_t sub_count() const { return sub_count_; }
    std::uint32_t sub_table() const { return sub_table_; }
    std::uint32_t word10() const { return word10_; }
    std::uint32_t constant_table() const { return constant_table_; }
    const std::array<std::uint32_t, 4>& words20_23() const { return words20_23_; }
    TextEncoding text_encoding() const { return text_encoding_; }

    const SjisExtTable& decode_table() const { return decode_table_; }
    // The engine installs its extension table right after loading, before sharing the program.
    void set_decode_table(SjisExtTable table) { decode_table_ = std::move(table); }

    // Message n decoded; empty when n is negative or the text cannot be located.
    std::string message(std::int32_t n) const;
    // String n: all-ASCII strings as they are, others decoded like a message.
    std::string string(std::int32_t n) const;
    // String n as string() reads it when it is at most `max_bytes` long; a longer one is read
    // from its start only, cut where no encoding of script text has a character open. Neither the
    // search for its end nor the decoding goes further than that, however long the text runs.
    std::string string_start(std::int32_t n, std::size_t max_bytes) const;
    // The raw, undecoded bytes (empty when not found); views into the program.
    ByteView string_bytes(std::int32_t n) const;
    ByteView message_bytes(std::int32_t n) const;
    // Text k of the table at `table`: none when the entry or its start lies outside the stream.
    std::optional<ByteView> locate_text(std::uint32_t table, std::int64_t k) const;

    // Where to continue after a choice picked `value` (compared as a signed 16-bit number):
    // the matching CASE's body, else the first statement after the cases; none when the walk
    // leaves the program.
    std::optional<std::uint64_t> find_case(std::uint64_t position, std::int32_t value) const;

    // The statements decoded once at load for the interpreter; null for a program not built
    // by parse().
    const Predecoded* predecoded() const { return predecoded_.get(); }

private:
    std::string decode(ByteView bytes) const;
    // Byte offset of text k of the table at `table`; none when the entry or its start lies
    // outside the stream.
    std::optional<std::size_t> text_start(std::uint32_t table, std::int64_t k) const;

    std::vector<std::uint32_t> words_;
    std::shared_ptr<const Predecoded> predecoded_;
    SjisExtTable decode_table_;
    std::uint32_t header_length_ = 0;
    std::uint32_t message_count_ = 0;
    std::uint32_t message_table_ = 0;
    std::uint32_t string_count_ = 0;
    std::uint32_t string_table_ = 0;
    std::uint32_t sub_count_ = 0;
    std::uint32_t sub_table_ = 0;
    std::uint32_t word10_ = 0;
    std::uint32_t constant_table_ = 0;
    std::array<std::uint32_t, 4> words20_23_{};
    TextEncoding text_encoding_ = TextEncoding::ShiftJis;
};

using ScriptProgramRef = std::shared_ptr<const ScriptProgram>;

// The unscrambling parameters this engine build was configured with (CORVALE_SCRIPT_KEY_A/B/C).
struct ScriptKeys {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
};
ScriptKeys script_keys();

}  // namespace corvale::vm
