#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

// The largest settings or list file read (Vfs::read's cap for this kind): far above any game's.
inline constexpr std::uint64_t kMaxListFileBytes = std::uint64_t{64} << 20;

// The ordered tokens of one settings or list file, decoded to UTF-8. Tokens may be empty.
struct NameList {
    std::vector<std::string> tokens;

    // `inverted` is the ".fxf" form: every byte is bitwise-NOTed before tokenizing.
    static NameList parse(ByteView bytes, bool inverted);
};

// The (key, value) pairs of a settings file, in file order; duplicate keys are kept.
struct KeyValueList {
    std::vector<std::pair<std::string, std::string>> pairs;

    static KeyValueList parse(ByteView bytes, bool inverted);

    // First pair whose key equals `key` ignoring the case of A-Z; its value as a strict decimal
    // 32-bit integer, else `fallback`. A later pair with the same key is never consulted.
    static std::int32_t get_int(const KeyValueList& list, std::string_view key, std::int32_t fallback);
    std::int32_t get_int(std::string_view key, std::int32_t fallback) const {
        return get_int(*this, key, fallback);
    }
    // The first value whose key matches ignoring the case of A-Z.
    const std::string* find(std::string_view key) const;
};

// One node of a flow chart: "@<number>" followed by flag bits, x, y, then links and texts.
struct ChartNode {
    std::int32_t number = 0;     // node identity and index of its progress-flag byte; 0 if unreadable
    std::int32_t flag_bits = 1;  // progress bits of the node, at least 1
    std::int32_t x = 0;          // position on the chart
    std::int32_t y = 0;
    std::vector<std::int32_t> links;          // numbers of the nodes this one connects to
    std::vector<std::string> texts;           // at most 3
    std::vector<std::string> marked_texts;    // tokens that began with '!', without it; at most 3
    std::optional<std::string> dollar_text;   // the last token that began with '$', without it
    bool enabled = true;
};

// One chart file. Parsing is lenient and never fails; the Result leaves room for callers that
// chain it with file reads.
struct ChartList {
    std::vector<ChartNode> records;
    std::int32_t chart_index = 0;       // as the caller gave it
    std::int32_t block_size = 0;        // numbers available per chart, as the caller gave it
    std::int32_t leading_number = 1800;  // the file's first token when it is a number above 1800
    // The largest of chart_index * block_size (32-bit, wrapping) and every record number.
    std::int32_t max_number = 0;

    static Result<ChartList> parse(ByteView bytes, std::int32_t chart_index, bool inverted,
                                   std::int32_t block_size);
};

namespace namelist {

NameList tokenize(ByteView bytes);

// Settings-style key comparison: same byte length, A-Z folded to a-z, other bytes equal.
bool keys_equal(std::string_view a, std::string_view b);

// Strict decimal 32-bit parse: optional single sign, one or more digits, nothing else.
std::optional<std::int32_t> parse_int(std::string_view text);

}  // namespace namelist
}  // namespace corvale
