/*
 * Turns the bytes of a script into a ScriptProgram and answers lookups on it. Loading runs in one
 * direction: load packs the bytes into words, load_words decodes those words in place, and parse
 * checks the header, copies its table positions, picks a text encoding from samples and builds the
 * pre-decoded form. After that, the text lookups go from a table entry to a byte range inside the
 * word array and decode it on request, while find_case walks statements in the same array.
 * Positions count words; only text offsets count bytes.
 */
#include "corvale/script/program.hpp"

#include "predecoded.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "corvale/core/le.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale::vm {

// Texts are read straight out of the word array as bytes; the byte order of the words in
// memory must be the file's.
static_assert(std::endian::native == std::endian::little,
              "script texts are read from the word array as little-endian bytes");

namespace {

// Caps the samples of both tables together, not of each one.
constexpr std::size_t kMaxEncodingSamples = 64;
// With fewer samples than this from the messages, the string table is sampled as well.
constexpr std::size_t kEnoughMessageSamples = 16;
// Bounds the work per table, since the count comes from the file and may be huge.
constexpr std::uint32_t kMaxSampledEntries = 512;

// A word with its top bit set is negative as a signed number and becomes 0, so a count of
// 0xFFFFFFFF means an empty table.
std::uint32_t clamp_non_negative(std::uint32_t word) {
    return static_cast<std::int32_t>(word) < 0 ? 0 : word;
}

bool has_high_byte(ByteView bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; });
}

bool all_ascii(ByteView bytes) { return !has_high_byte(bytes); }

// Where a text ends (its NUL, else the end of the stream) and whether it holds a byte >= 0x80.
struct TextFacts {
    // An offset from the start of the whole stream, not a length.
    std::size_t end = 0;
    bool high = false;
};

// The facts of the texts starting at `starts`, in the same order. Texts may share their bytes (a
// table can point hundreds of entries into one long unterminated run), so they are worked out
// from the last start backwards, each looking only as far as the next start and taking the rest
// from it: every byte is examined at most twice, however the texts overlap.
std::vector<TextFacts> text_facts(ByteView all, const std::vector<std::size_t>& starts) {
    // Sorts indexes rather than the starts themselves, so that each result can be written back at
    // its caller's place.
    std::vector<std::size_t> order(starts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return starts[x] > starts[y]; });
    std::vector<TextFacts> facts(starts.size());
    // Everything from `bound` on has been looked at already, and `later` describes the text that
    // begins there.
    std::size_t bound = all.size();
    TextFacts later{all.size(), false};
    for (const std::size_t i : order) {
        const std::size_t start = starts[i];
        // Equal starts share the result just worked out.
        if (start != bound) {
            // With starts 0 and 8 and the first NUL at 10, start 8 gets end 10; start 0 finds no
            // NUL in bytes 0 to 7, so it runs on into the later text and takes its end.
            const auto* nul = static_cast<const std::uint8_t*>(std::memchr(all.data() + start, 0, bound - start));
            if (nul) {
                const auto end = static_cast<std::size_t>(nul - all.data());
                // A NUL before the next start cuts this text off from the later one, whose high
                // bytes must not count here.
                later = TextFacts{end, has_high_byte(all.subspan(start, end - start))};
            } else {
                later.high = later.high || has_high_byte(all.subspan(start, bound - start));
            }
            bound = start;
        }
        facts[i] = later;
    }
    return facts;
}

}  // namespace

// Rounds up to whole words with zero padding: 5 bytes make 2 words. The true byte count goes along
// because 3 bytes also fill one word, yet must be refused as too short.
Result<ScriptProgram> ScriptProgram::load(ByteView bytes, std::uint32_t a, std::uint32_t b,
                                          std::uint32_t c) {
    std::vector<std::uint32_t> words((bytes.size() + 3) / 4, 0);
    // memcpy may not be given a null pointer even for zero bytes, and an empty view can hold one.
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
    return load_words(std::move(words), bytes.size(), a, b, c);
}

// Word i becomes (word ^ (a + i*b)) + i*c, modulo 2^32. With a=5, b=2, c=1, a stored 8 at index 2
// gives (8 ^ 9) + 2 = 3. The XOR must come before the addition.
Result<ScriptProgram> ScriptProgram::load_words(std::vector<std::uint32_t> words, std::uint64_t size,
                                                std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (size < 4) {
        return fail(EngineError::invalid_format("spt", "file too short (< 4 bytes)"));
    }
    std::uint32_t mask = a;
    std::uint32_t offset = 0;
    auto* raw = reinterpret_cast<std::uint8_t*>(words.data());
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Little-endian whatever the machine's order; a last group of 1 to 3 bytes has its high
        // bytes 0 already.
        words[i] = (le::load_u32(raw + i * 4) ^ mask) + offset;
        mask += b;
        offset += c;
    }
    return parse(std::move(words));
}

// Expects words that are already decoded. The header size is counted in words and may equal the
// whole stream, but not exceed it.
Result<ScriptProgram> ScriptProgram::parse(std::vector<std::uint32_t> words) {
    if (words.empty()) return fail(EngineError::invalid_format("spt", "empty word stream"));
    const std::int64_t header = static_cast<std::int32_t>(words[0]);
    if (header < 0 || header > static_cast<std::int64_t>(words.size())) {
        return fail(EngineError::invalid_format(
            "spt", "invalid header size " + std::to_string(header) + " for " +
                       std::to_string(words.size()) + " words"));
    }

    ScriptProgram program;
    // Must precede the first use of `hw`, which reads through the program's own words.
    program.words_ = std::move(words);
    const auto hw = [&](std::uint64_t i) { return clamp_non_negative(program.word(i)); };
    program.header_length_ = static_cast<std::uint32_t>(header);
    program.message_count_ = hw(4);
    program.message_table_ = hw(5);
    program.string_count_ = hw(6);
    program.string_table_ = hw(7);
    program.sub_count_ = hw(8);
    program.sub_table_ = hw(9);
    program.word10_ = program.word(10);  // neither a count nor a position: kept as it is
    program.constant_table_ = hw(18);
    if (header >= 32) {
        for (std::size_t i = 0; i < 4; ++i) program.words20_23_[i] = hw(20 + i);
    }

    const ByteView all(reinterpret_cast<const std::uint8_t*>(program.words_.data()), program.words_.size() * 4);
    std::vector<ByteView> samples;
    std::vector<std::size_t> starts;
    // Adds a table's usable texts to `samples`, which carries over from one call to the next;
    // `starts` is refilled each time. Entries that lead nowhere are skipped but still count
    // towards the limit.
    const auto collect = [&](std::uint32_t table, std::uint32_t count) {
        const std::uint32_t limit = std::min(count, kMaxSampledEntries);
        starts.clear();
        for (std::uint32_t k = 0; k < limit; ++k) {
            if (auto start = program.text_start(table, k)) starts.push_back(*start);
        }
        const std::vector<TextFacts> facts = text_facts(all, starts);
        for (std::size_t i = 0; i < starts.size() && samples.size() < kMaxEncodingSamples; ++i) {
            // Empty and pure ASCII texts are left out, as they don't help to tell the encodings
            // apart.
            if (facts[i].end > starts[i] && facts[i].high) {
                samples.push_back(all.subspan(starts[i], facts[i].end - starts[i]));
            }
        }
    };
    collect(program.message_table_, program.message_count_);
    if (samples.size() < kEnoughMessageSamples) collect(program.string_table_, program.string_count_);
    program.text_encoding_ = samples.empty()
                                 ? TextEncoding::ShiftJis
                                 : encoding::detect_encoding(std::span<const ByteView>(samples));
    // Comes last because the build reads the program filled in above.
    program.predecoded_ = std::make_shared<const Predecoded>(Predecoded::build(program));
    return program;
}

// The table holds word positions: with table 100 and k 2, a 50 in word 102 gives byte 200. The sum
// is made in 64 bits so that it can't wrap back into range, and a returned offset lies inside the
// stream.
std::optional<std::size_t> ScriptProgram::text_start(std::uint32_t table, std::int64_t k) const {
    if (k < 0) return std::nullopt;
    const std::uint64_t entry_index = static_cast<std::uint64_t>(table) + static_cast<std::uint64_t>(k);
    if (entry_index >= words_.size()) return std::nullopt;
    const std::int64_t entry = static_cast<std::int32_t>(words_[entry_index]);
    if (entry < 0 || static_cast<std::uint64_t>(entry) >= words_.size()) return std::nullopt;
    return static_cast<std::size_t>(entry) * 4;
}

// The view points into `words_` and must not outlive it. An entry that leads nowhere gives
// nullopt, while a text starting with its NUL gives an empty view.
std::optional<ByteView> ScriptProgram::locate_text(std::uint32_t table, std::int64_t k) const {
    const std::optional<std::size_t> located = text_start(table, k);
    if (!located) return std::nullopt;

    const auto* all = reinterpret_cast<const std::uint8_t*>(words_.data());
    const std::size_t total = words_.size() * 4;
    const std::size_t start = *located;
    const void* nul = std::memchr(all + start, 0, total - start);
    const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - all)
                                : total;
    return ByteView(all + start, end - start);
}

// A decode table overrides the detected encoding. ShiftJis, which parse also sets when it found no
// samples, goes through decode_auto rather than decode_with.
std::string ScriptProgram::decode(ByteView bytes) const {
    if (!decode_table_.empty()) return encoding::decode_sjis_ext(bytes, decode_table_);
    if (text_encoding_ != TextEncoding::ShiftJis) return encoding::decode_with(text_encoding_, bytes);
    return encoding::decode_auto(bytes);
}

std::string ScriptProgram::message(std::int32_t n) const {
    auto text = locate_text(message_table_, n);
    if (!text || text->empty()) return {};
    return decode(*text);
}

// Pure ASCII is copied as it stands, without consulting the decode table or the encoding.
std::string ScriptProgram::string(std::int32_t n) const {
    auto text = locate_text(string_table_, n);
    if (!text || text->empty()) return {};
    if (all_ascii(*text)) return std::string(as_chars(*text));
    return decode(*text);
}

namespace {

// The first `max_bytes` of a longer text, cut after a byte below 0x30 near the end (no reading
// takes one as a lead byte, and none occurs inside a GB18030 sequence); without one, valid
// UTF-8 is cut before a sequence, and anything else keeps the run of high bytes at the end of
// even length, the double-byte readings' pairs whole.
ByteView clean_start(ByteView text, std::size_t max_bytes) {
    // `text` must be longer than `max_bytes`, because the byte just past the cut is read below.
    constexpr std::size_t kLookBack = 4096;
    for (std::size_t cut = max_bytes; cut > 0 && cut + kLookBack > max_bytes; --cut) {
        if (text[cut - 1] < 0x30) return text.first(cut);
    }
    std::size_t cut = max_bytes;
    // If the limit falls before the last byte of E3 81 82, this steps back twice and cuts before
    // E3.
    for (int back = 0; back < 3 && cut > 0 && (text[cut] & 0xC0) == 0x80; ++back) --cut;
    if (utf8::is_valid(text.first(cut))) return text.first(cut);
    cut = max_bytes;
    std::size_t high_run = 0;
    while (high_run < cut && text[cut - 1 - high_run] >= 0x80) ++high_run;
    return text.first(cut - high_run % 2);
}

}  // namespace

// Gives what string() would for a text within the limit, without scanning a long one to its end.
std::string ScriptProgram::string_start(std::int32_t n, std::size_t max_bytes) const {
    const std::optional<std::size_t> located = text_start(string_table_, n);
    if (!located) return {};
    const auto* all = reinterpret_cast<const std::uint8_t*>(words_.data());
    const std::size_t rest = words_.size() * 4 - *located;
    // One byte past the limit tells a text of exactly `max_bytes` from a longer one.
    const std::size_t looked = std::min(rest, max_bytes + 1);
    const void* nul = std::memchr(all + *located, 0, looked);
    // With a limit of 10, a 10-byte text has its NUL at index 10 and stays whole; an 11-byte one
    // shows no NUL in the 11 bytes looked at and is shortened.
    ByteView text(all + *located, nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (all + *located)) : looked);
    if (text.size() > max_bytes) text = clean_start(text, max_bytes);
    if (text.empty()) return {};
    if (all_ascii(text)) return std::string(as_chars(text));
    return decode(text);
}

// The undecoded bytes, as a view into `words_`; a missing entry and an empty text look the same
// here.
ByteView ScriptProgram::string_bytes(std::int32_t n) const {
    return locate_text(string_table_, n).value_or(ByteView{});
}

ByteView ScriptProgram::message_bytes(std::int32_t n) const {
    return locate_text(message_table_, n).value_or(ByteView{});
}

// Returns where to go on: the body of the matching CASE, or the first statement that is not a CASE
// when none matches. Gives nullopt when a length or jump is below 1 or the walk leaves the stream.
// Each round moves forward by at least one word, so the loop ends.
std::optional<std::uint64_t> ScriptProgram::find_case(std::uint64_t position,
                                                      std::int32_t value) const {
    const std::uint64_t n = words_.size();
    const auto length_at = [&](std::uint64_t p) { return static_cast<std::int64_t>(sword(p)); };
    const auto is_ctrl = [&](std::uint64_t p, std::uint32_t c) {
        return word(p + 1) == kind::kCtrl && word(p + 2) == c;
    };
    // Only the low 16 bits are compared: 65537 matches a CASE of 1.
    const auto wanted = static_cast<std::int16_t>(value & 0xFFFF);

    if (position >= n) return std::nullopt;
    std::uint64_t p = position;
    // Steps over the brace alone, by its length; its jump would skip the cases.
    if (is_ctrl(p, code::kBlockOpen)) {
        if (length_at(p) < 1) return std::nullopt;
        p += static_cast<std::uint64_t>(length_at(p));
    }
    for (;;) {
        const std::int64_t length = length_at(p);
        if (length < 1) return std::nullopt;
        if (!is_ctrl(p, code::kCase)) return p;
        const auto case_value = static_cast<std::int16_t>(word(p + 3) & 0xFFFF);
        if (case_value == wanted) return p + static_cast<std::uint64_t>(length);

        const std::uint64_t body = p + static_cast<std::uint64_t>(length);
        const std::int64_t body_length = length_at(body);
        if (body_length < 1) return std::nullopt;
        std::uint64_t next;
        if (is_ctrl(body, code::kBlockOpen)) {
            // A block is passed by its jump: a body at 40 with jump 12 leads to 52, and a closing
            // brace of length 3 there moves on to 55, where the next CASE may stand.
            const std::int64_t jump = sword(body + 3);
            if (jump < 1) return std::nullopt;
            next = body + static_cast<std::uint64_t>(jump);
            const std::int64_t close_length = length_at(next);
            if (is_ctrl(next, code::kBlockClose) && close_length >= 1) {
                next += static_cast<std::uint64_t>(close_length);
            }
        } else {
            // Without braces, the body is a single statement.
            next = body + static_cast<std::uint64_t>(body_length);
        }
        if (next >= n) return std::nullopt;
        p = next;
    }
}

}  // namespace corvale::vm
