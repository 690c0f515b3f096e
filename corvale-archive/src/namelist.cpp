#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_probe.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"

namespace corvale {
namespace {

// Detection looks at no more than this many non-ASCII tokens; the rest follow its verdict.
constexpr std::size_t kDetectionSampleTokens = 128;

bool is_space(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20; }

bool ends_token(std::uint8_t b) { return b == 0x00 || b == ',' || is_space(b); }

bool has_high_byte(ByteView token) {
    return std::any_of(token.begin(), token.end(), [](std::uint8_t b) { return b >= 0x80; });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The raw tokens, as views into `bytes`. Everything from the first NUL on is not text.
std::vector<ByteView> split_tokens(ByteView bytes) {
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::size_t end = static_cast<std::size_t>(nul - bytes.begin());

    std::vector<ByteView> tokens;
    std::size_t p = 0;
    while (true) {
        while (p < end && is_space(bytes[p])) ++p;
        if (p >= end) break;
        const std::uint8_t b = bytes[p];
        // A comment only where a token would start: "abc//x" stays one token.
        if (b == '/' && p + 1 < end && bytes[p + 1] == '/') {
            while (p < end && bytes[p] != 0x0A && bytes[p] != 0x0D) ++p;
            continue;
        }
        // A comma that does not directly follow a token stands for an empty token.
        if (b == ',') {
            tokens.push_back(ByteView{});
            ++p;
            continue;
        }
        const std::size_t start = p;
        while (p < end && !ends_token(bytes[p])) ++p;
        tokens.push_back(bytes.subspan(start, p - start));
        // The comma that ends a token belongs to it; only a second one makes an empty token.
        if (p < end && bytes[p] == ',') ++p;
    }
    return tokens;
}

// All of `digits` are '0'-'9' (at least one); the magnitude if it is at most `limit`.
std::optional<std::int64_t> parse_magnitude(std::string_view digits, std::int64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Stop early so a long run of digits cannot overflow; leading zeros keep value at 0.
        if (value > limit) return std::nullopt;
    }
    return value;
}

std::int32_t wrapping_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

void add_limited(std::vector<std::string>& list, std::string_view text) {
    constexpr std::size_t kMaxTexts = 3;
    if (list.size() < kMaxTexts) list.emplace_back(text);
}

// A link token: digits, or '-' and digits, within the 32-bit range.
std::optional<std::int32_t> parse_link(std::string_view token) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (token.front() == '-') {
        auto magnitude = parse_magnitude(token.substr(1), kMax + 1);
        if (!magnitude) return std::nullopt;
        return static_cast<std::int32_t>(-*magnitude);
    }
    auto magnitude = parse_magnitude(token, kMax);
    if (!magnitude) return std::nullopt;
    return static_cast<std::int32_t>(*magnitude);
}

}  // namespace

namespace namelist {

NameList tokenize(ByteView bytes) {
    const std::vector<ByteView> raw = split_tokens(bytes);

    // One verdict for the whole file: short tokens alone are too ambiguous to detect reliably.
    std::vector<ByteView> sample;
    for (const ByteView& token : raw) {
        if (sample.size() >= kDetectionSampleTokens) break;
        if (has_high_byte(token)) sample.push_back(token);
    }
    const TextEncoding detected =
        sample.empty() ? TextEncoding::ShiftJis : encoding::detect_encoding(sample);
    // Shift_JIS doubles as "no decision", which leaves each token to decode_auto.
    const bool decided = detected != TextEncoding::ShiftJis;

    NameList list;
    list.tokens.reserve(raw.size());
    for (const ByteView& token : raw) {
        if (!has_high_byte(token)) {
            list.tokens.emplace_back(as_chars(token));
        } else if (decided) {
            list.tokens.push_back(encoding::decode_with(detected, token));
        } else {
            list.tokens.push_back(encoding::decode_auto(token));
        }
    }
    return list;
}

bool keys_equal(std::string_view a, std::string_view b) { return ascii::iequals(a, b); }

std::optional<std::int32_t> parse_int(std::string_view text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    auto magnitude = parse_magnitude(text, negative ? kMax + 1 : kMax);
    if (!magnitude) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
}

}  // namespace namelist

NameList NameList::parse(ByteView bytes, bool inverted) {
    if (!inverted) return namelist::tokenize(bytes);
    // Only the text before the first NUL matters, and an inverted 0xFF is that NUL.
    const auto cut = std::find(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
    Bytes plain(bytes.begin(), cut);
    for (std::uint8_t& b : plain) b = static_cast<std::uint8_t>(~b);
    return namelist::tokenize(plain);
}

KeyValueList KeyValueList::parse(ByteView bytes, bool inverted) {
    NameList names = NameList::parse(bytes, inverted);
    KeyValueList list;
    const std::size_t pair_count = names.tokens.size() / 2;
    list.pairs.reserve(pair_count);
    for (std::size_t i = 0; i < pair_count; ++i) {
        list.pairs.emplace_back(std::move(names.tokens[2 * i]), std::move(names.tokens[2 * i + 1]));
    }
    return list;
}

namespace {
thread_local namelist::SettingsProbe* t_settings_probe = nullptr;
}  // namespace

void namelist::set_settings_probe(SettingsProbe* probe) { t_settings_probe = probe; }

void namelist::note_settings_file(std::string_view name) {
    if (t_settings_probe != nullptr) t_settings_probe->file(name);
}

void namelist::note_key(std::string_view key) {
    if (t_settings_probe != nullptr) t_settings_probe->key(key);
}

const std::string* KeyValueList::find(std::string_view key) const {
    namelist::note_key(key);
    for (const auto& [k, v] : pairs) {
        if (namelist::keys_equal(k, key)) return &v;
    }
    return nullptr;
}

std::int32_t KeyValueList::get_int(const KeyValueList& list, std::string_view key, std::int32_t fallback) {
    // Only the first matching pair counts, even when its value is not a number.
    const std::string* value = list.find(key);
    if (value == nullptr) return fallback;
    return namelist::parse_int(*value).value_or(fallback);
}

Result<ChartList> ChartList::parse(ByteView bytes, std::int32_t chart_index, bool inverted,
                                   std::int32_t block_size) {
    constexpr std::int32_t kMinLeadingNumber = 1800;

    const NameList names = NameList::parse(bytes, inverted);
    ChartList chart;
    chart.chart_index = chart_index;
    chart.block_size = block_size;
    chart.max_number = wrapping_mul(chart_index, block_size);
    if (names.tokens.empty()) return chart;

    const auto leading = namelist::parse_int(names.tokens.front());
    chart.leading_number = (leading && *leading > kMinLeadingNumber) ? *leading : kMinLeadingNumber;

    std::optional<ChartNode> open;
    std::size_t values_seen = 0;
    for (std::size_t i = 1; i < names.tokens.size(); ++i) {
        const std::string_view token = names.tokens[i];
        if (!token.empty() && token.front() == '@') {
            if (open) chart.records.push_back(std::move(*open));
            open.emplace();
            open->number = namelist::parse_int(token.substr(1)).value_or(0);
            chart.max_number = std::max(chart.max_number, open->number);
            values_seen = 0;
            continue;
        }
        if (!open) continue;

        ChartNode& record = *open;
        ++values_seen;
        if (values_seen == 1) {
            const std::int32_t bits = namelist::parse_int(token).value_or(1);
            record.flag_bits = bits < 2 ? 1 : bits;
            continue;
        }
        if (values_seen == 2) {
            record.x = namelist::parse_int(token).value_or(0);
            continue;
        }
        if (values_seen == 3) {
            record.y = namelist::parse_int(token).value_or(0);
            continue;
        }

        if (token.empty()) {
            add_limited(record.texts, token);
            continue;
        }
        const char first = token.front();
        if (first == '!') {
            add_limited(record.marked_texts, token.substr(1));
        } else if (first == '$') {
            record.dollar_text = std::string(token.substr(1));
        } else if (first == '-' || is_digit(first)) {
            if (auto link = parse_link(token)) record.links.push_back(*link);
        } else {
            add_limited(record.texts, token);
        }
    }
    if (open) chart.records.push_back(std::move(*open));
    return chart;
}

}  // namespace corvale
