// Chart files: the first 8 bytes pick the chart index and block size, the rest is the file,
// read in both forms. The reader keeps its nodes in a compact store; a plain reader that keeps
// every node whole stands beside it here as the reference, and both must give the same chart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvale/archive/namelist.hpp"

namespace {

using corvale::ChartNode;

// The trap does not depend on NDEBUG as assert does, so a broken rule ends the process in every
// build and libFuzzer keeps the input that caused it.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The defaults are not arbitrary: a file with no tokens returns before any record is read, so 1800
// is then the answer for leading_number, while max_number has already been set from the index and
// block size.
struct ReferenceChart {
    std::vector<ChartNode> records;
    std::int32_t leading_number = 1800;
    std::int32_t max_number = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Keeps the first three texts and drops later ones without a sign. An empty text takes a place
// like any other.
void add_limited(std::vector<std::string>& list, std::string_view text) {
    if (list.size() < 3) list.emplace_back(text);
}

// Gives nothing for an empty string, a non-digit or a value above the limit. Testing the limit
// after each digit also guards the arithmetic: value is at most 2147483648 before it is multiplied
// by 10, far inside 64 bits, however long the digit string is.
std::optional<std::int64_t> parse_magnitude(std::string_view digits, std::int64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

// Digits, or '-' and digits, within the 32-bit range.
std::optional<std::int32_t> parse_link(std::string_view token) {
    constexpr std::int64_t kMax = INT32_MAX;
    // The token must not be empty, since front() has no meaning there; reference_parse deals with
    // empty tokens before it calls this.
    if (token.front() == '-') {
        // The negative side reaches one further than the positive: "-2147483648" is accepted,
        // "2147483648" is not. A lone '-' leaves no digits and gives nothing.
        const auto magnitude = parse_magnitude(token.substr(1), kMax + 1);
        if (!magnitude) return std::nullopt;
        // Negated while still 64 bits wide, because 2147483648 does not fit the 32-bit type before
        // the sign is applied.
        return static_cast<std::int32_t>(-*magnitude);
    }
    const auto magnitude = parse_magnitude(token, kMax);
    if (!magnitude) return std::nullopt;
    return static_cast<std::int32_t>(*magnitude);
}

// Every token decoded whole, every node kept whole.
ReferenceChart reference_parse(corvale::ByteView bytes, std::int32_t chart_index, bool inverted, std::int32_t block_size) {
    const corvale::NameList names = corvale::NameList::parse(bytes, inverted);
    ReferenceChart chart;
    // Both factors come straight from the input, so the product is taken unsigned, where it wraps;
    // a signed overflow would be undefined. Index 3 with block size 100 starts the maximum at 300,
    // and nodes can only raise it.
    chart.max_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(chart_index) * static_cast<std::uint32_t>(block_size));
    if (names.tokens.empty()) return chart;
    const auto leading = corvale::namelist::parse_int(names.tokens.front());
    // 1800 is a floor: a leading 2000 is kept, while 1500 or a token that does not parse gives
    // 1800.
    chart.leading_number = leading && *leading > 1800 ? *leading : 1800;
    std::optional<ChartNode> open;
    std::size_t values_seen = 0;
    for (std::size_t i = 1; i < names.tokens.size(); ++i) {
        const std::string token = names.tokens[i];
        if (!token.empty() && token.front() == '@') {
            // A node is stored only when the next '@' or the end of the file closes it. The move
            // leaves the optional engaged with a spent node, which emplace() then replaces with a
            // fresh one.
            if (open) chart.records.push_back(std::move(*open));
            open.emplace();
            // An unreadable number becomes 0 and the node is still opened, so several nodes may
            // carry the same number.
            open->number = corvale::namelist::parse_int(std::string_view(token).substr(1)).value_or(0);
            chart.max_number = std::max(chart.max_number, open->number);
            values_seen = 0;
            continue;
        }
        // Tokens between the leading number and the first '@' belong to no node and are dropped.
        if (!open) continue;
        ChartNode& record = *open;
        // The first three values go by position, whatever character they start with: a "$a"
        // directly after the '@' token is taken as the flag bits, not as the dollar text.
        ++values_seen;
        if (values_seen == 1) {
            const std::int32_t bits = corvale::namelist::parse_int(token).value_or(1);
            // Zero, negative and unreadable bits all end as 1; 2 and above pass unchanged.
            // exercise() relies on this when it asks for at least 1.
            record.flag_bits = bits < 2 ? 1 : bits;
            continue;
        }
        if (values_seen == 2) {
            record.x = corvale::namelist::parse_int(token).value_or(0);
            continue;
        }
        if (values_seen == 3) {
            record.y = corvale::namelist::parse_int(token).value_or(0);
            continue;
        }
        // Has to come before front() below. The empty token still uses one of the three text
        // places.
        if (token.empty()) {
            add_limited(record.texts, token);
            continue;
        }
        const char first = token.front();
        if (first == '!') {
            add_limited(record.marked_texts, std::string_view(token).substr(1));
        } else if (first == '$') {
            // A later '$' token replaces an earlier one, unlike the texts, where the first ones
            // win.
            record.dollar_text = token.substr(1);
        } else if (first == '-' || is_digit(first)) {
            // A token that looks like a number but is not one, such as "12a", or that is out of
            // range is dropped; it does not fall back to the texts.
            if (auto link = parse_link(token)) record.links.push_back(*link);
        } else {
            add_limited(record.texts, token);
        }
    }
    // No '@' follows the last node, so it is stored here.
    if (open) chart.records.push_back(std::move(*open));
    return chart;
}

void exercise(corvale::ByteView bytes, std::int32_t chart_index, std::int32_t block_size, bool inverted) {
    const auto chart = corvale::ChartList::parse(bytes, chart_index, inverted, block_size);
    check(chart.has_value());
    check(chart->leading_number >= 1800);
    const ReferenceChart reference = reference_parse(bytes, chart_index, inverted, block_size);
    check(chart->leading_number == reference.leading_number);
    check(chart->max_number == reference.max_number);
    check(chart->records == reference.records);
    std::unordered_map<std::int32_t, std::size_t> first_of;
    // try_emplace leaves an existing key alone, so with repeated numbers the map holds the first
    // position, which is what find() must return.
    for (std::size_t i = 0; i < reference.records.size(); ++i) first_of.try_emplace(reference.records[i].number, i);
    // No node has a number above the largest.
    check(chart->max_number == INT32_MAX || !chart->records.find(chart->max_number + 1).has_value());
    for (std::size_t i = 0; i < chart->records.size(); ++i) {
        const ChartNode& record = chart->records[i];
        check(record.flag_bits >= 1);
        check(record.texts.size() <= 3 && record.marked_texts.size() <= 3);
        check(record.number <= chart->max_number);
        check(record.enabled);
        check(chart->records.number(i) == record.number && chart->records.flag_bits(i) == record.flag_bits);
        check(chart->records.x(i) == record.x && chart->records.y(i) == record.y);
        check(chart->records.find(record.number) == first_of.at(record.number));
        for (std::size_t l = 0; l < record.links.size(); ++l) {
            // Repeated links may be found earlier than l: with links 5, 7, 5 the third may answer
            // 0, but no answer may lie after the link asked for.
            check(chart->records.link_position(i, record.links[l]).value_or(l) <= l);
        }
    }
    // The link count that sizes a screen's index is every node's links together.
    std::size_t links = 0;
    for (const ChartNode& record : reference.records) links += record.links.size();
    check(chart->records.link_count() == links);
    // Nodes appended from code read back as they were given, and found by number the same.
    corvale::ChartNodes copy;
    for (const ChartNode& record : reference.records) copy.push_back(record);
    check(copy == reference.records);
    check(copy.link_count() == links);
    for (std::size_t i = 0; i < copy.size(); ++i) check(copy.find(copy.number(i)) == first_of.at(copy.number(i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int32_t chart_index = 0;
    std::int32_t block_size = 100;
    // Shorter inputs keep index 0 and block size 100 and are read whole as the file; exactly 8
    // bytes leave an empty file. memcpy is used because data need not be aligned for a 32-bit
    // read.
    if (size >= 8) {
        std::memcpy(&chart_index, data, 4);
        std::memcpy(&block_size, data + 4, 4);
        data += 8;
        size -= 8;
    }
    const corvale::ByteView bytes(data, size);
    exercise(bytes, chart_index, block_size, false);
    exercise(bytes, chart_index, block_size, true);
    return 0;
}
