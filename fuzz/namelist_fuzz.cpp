// Settings and list files: the tokenizer in both forms, key/value pairs and the integer getter,
// each compared with a plain reference reading (a std::string a token, a linear key search).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/encoding.hpp"

namespace {

using corvale::ByteView;
using corvale::Bytes;

// Traps instead of using assert, so a failed comparison stops the run even in a build that defines
// NDEBUG.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// ---- the reference: every token its own decoded string ----

bool is_space(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20; }
// A slash is not in this set, so "a//b" is one token: two slashes open a comment only where a new
// token would begin.
bool ends_token(std::uint8_t b) { return b == 0x00 || b == ',' || is_space(b); }
bool has_high_byte(ByteView token) {
    return std::any_of(token.begin(), token.end(), [](std::uint8_t b) { return b >= 0x80; });
}

// The tokens are views into the given bytes, which must outlive them. A comma touching a token
// ends it, while a comma met where a token would begin is an empty token. So "a,,b" gives "a", "",
// "b", and so does "a ,b", but "a," gives only "a".
std::vector<ByteView> reference_split(ByteView bytes) {
    // The text stops at the first NUL. With none, find returns the end and the whole input is
    // read.
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::size_t end = static_cast<std::size_t>(nul - bytes.begin());
    std::vector<ByteView> tokens;
    std::size_t p = 0;
    while (true) {
        while (p < end && is_space(bytes[p])) ++p;
        if (p >= end) break;
        const std::uint8_t b = bytes[p];
        // The skip stops on the line break itself, which the white space loop then takes on the
        // next pass.
        if (b == '/' && p + 1 < end && bytes[p + 1] == '/') {
            while (p < end && bytes[p] != 0x0A && bytes[p] != 0x0D) ++p;
            continue;
        }
        if (b == ',') {
            tokens.push_back(ByteView{});
            ++p;
            continue;
        }
        const std::size_t start = p;
        while (p < end && !ends_token(bytes[p])) ++p;
        tokens.push_back(bytes.subspan(start, p - start));
        // Takes the comma that ended this token. Left in place, it would be read as an extra empty
        // token.
        if (p < end && bytes[p] == ',') ++p;
    }
    return tokens;
}

// Splits the raw bytes first and decodes after, since the encoding is judged from several tokens
// together. The views in raw may point into plain, so plain is declared outside the branch that
// fills it.
std::vector<std::string> reference_tokens(ByteView bytes, bool inverted) {
    Bytes plain;
    if (inverted) {
        // 0xFF inverts to 0x00, so cutting here ends the inverted form where a NUL ends the plain
        // one.
        const auto cut = std::find(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
        plain.assign(bytes.begin(), cut);
        for (std::uint8_t& b : plain) b = static_cast<std::uint8_t>(~b);
        bytes = plain;
    }
    const std::vector<ByteView> raw = reference_split(bytes);
    std::vector<ByteView> sample;
    for (const ByteView& token : raw) {
        // Only the first 128 tokens with a high byte are put to the vote. ASCII tokens are passed
        // over without using up that number.
        if (sample.size() >= 128) break;
        if (has_high_byte(token)) sample.push_back(token);
    }
    using corvale::TextEncoding;
    // With an empty sample no token has a high byte, so the verdict chosen here is never used for
    // decoding.
    const TextEncoding detected = sample.empty() ? TextEncoding::ShiftJis : corvale::encoding::detect_encoding(sample);
    // A Shift-JIS verdict counts as undecided: each token with a high byte is then judged by
    // itself through decode_auto. Another verdict applies to all of them.
    const bool decided = detected != TextEncoding::ShiftJis;
    std::vector<std::string> tokens;
    for (const ByteView& token : raw) {
        if (!has_high_byte(token)) {
            tokens.emplace_back(corvale::as_chars(token));
        } else {
            tokens.push_back(decided ? corvale::encoding::decode_with(detected, token)
                                     : corvale::encoding::decode_auto(token));
        }
    }
    return tokens;
}

// Keys sit at even positions with their values after them, and the first match wins. An unpaired
// last token is never taken as a key. The pointer returned is into tokens.
const std::string* reference_find(const std::vector<std::string>& tokens, std::string_view key) {
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
        if (corvale::namelist::keys_equal(tokens[i], key)) return &tokens[i + 1];
    }
    return nullptr;
}

void exercise(ByteView bytes, bool inverted) {
    using corvale::KeyValueList;
    using corvale::NameList;
    const NameList names = NameList::parse(bytes, inverted);
    const KeyValueList list = KeyValueList::parse(bytes, inverted);
    // The division drops an unpaired last token: five tokens make two pairs.
    check(list.pairs.size() == names.tokens.size() / 2);

    // The encoding verdict reads at most 16 KiB of a token; only a longer token may decide
    // otherwise than reading it whole.
    if (bytes.size() <= (std::size_t{16} << 10)) {
        const std::vector<std::string> expected = reference_tokens(bytes, inverted);
        check(names.tokens == expected);
        // Compares the copied-out strings as well as the list's own comparison above.
        check(names.tokens.to_vector() == expected);
        for (std::size_t i = 0; i + 1 < expected.size(); i += 2) {
            check(list.pairs[i / 2] == std::make_pair(expected[i], expected[i + 1]));
        }
        // Every key of the file, folded or not, and a few it may not hold, against a linear search.
        std::vector<std::string> keys = {"frameTime", "layerExpand", "", "a", "A", "\xEF\xBB\xBF" "a"};
        // The list starts with six keys and gains two a pair, so it stops at exactly 64, after 29
        // pairs.
        for (std::size_t i = 0; i + 1 < expected.size() && keys.size() < 64; i += 2) {
            keys.push_back(expected[i]);
            std::string upper = expected[i];
            // Changes ASCII letters only. The bytes of a longer UTF-8 character are all 0x80 or
            // above, so they stay whole.
            for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            keys.push_back(upper);
        }
        for (const std::string& key : keys) {
            const std::string* want = reference_find(expected, key);
            const std::string* got = list.find(key);
            // Both must agree on presence first, since the lines below read through both pointers.
            check((want == nullptr) == (got == nullptr));
            if (want != nullptr) {
                check(*got == *want);
                check(list.find(key) == got);  // asked again: the same value
            }
            // A missing key and a value that is no integer both come out as the default, -7.
            const std::int32_t want_int = want ? corvale::namelist::parse_int(*want).value_or(-7) : -7;
            check(list.get_int(key, -7) == want_int);
        }
    }
    if (bytes.size() <= (std::size_t{16} << 10)) {
        // Every key of the file against the first pair of its key, ASCII case folded, in the
        // table filled from the file and in one grown pair by pair from code.
        const corvale::PairList& pairs = list.pairs;
        corvale::PairList appended;
        for (std::size_t i = 0; i < pairs.size(); ++i) appended.push_back(pairs[i]);
        // Maps each folded key to the index of its first pair.
        std::map<std::string, std::size_t> first;
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            std::string key = pairs[i].first;
            // The spelling from the file is kept for the lookups, before key is folded for the
            // map.
            keys.push_back(key);
            for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            // emplace leaves an existing entry alone, so later duplicates don't move the index.
            // Pairs with keys "A", "b", "a" give a to 0 and b to 1, and looking up "a" must answer
            // 0, not 2.
            first.emplace(std::move(key), i);
        }
        // A space ends a raw token, so this key tries the lookup that finds nothing.
        keys.push_back("absent key");
        for (const std::string& key : keys) {
            std::string folded = key;
            for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            const auto it = first.find(folded);
            const std::optional<std::size_t> want = it == first.end() ? std::nullopt : std::optional<std::size_t>(it->second);
            check(pairs.index_of(key) == want);
            check(appended.index_of(key) == want);
        }
    }
    // Runs at every input size, unlike the comparisons above. The front pair is the first match
    // for its own key whatever follows it, so no reference search is needed.
    if (!list.pairs.empty()) {
        // The getter answers from the first matching pair only.
        const auto [key, value] = list.pairs.front();
        const auto parsed = corvale::namelist::parse_int(value);
        check(list.get_int(key, -7) == parsed.value_or(-7));
        const std::string* found = list.find(key);
        check(found != nullptr && *found == value && list.find(key) == found);
    }
}

}  // namespace

// Each input is read both as plain and as inverted text, so no byte of it is spent on choosing the
// form.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    exercise(bytes, false);
    exercise(bytes, true);
    return 0;
}
