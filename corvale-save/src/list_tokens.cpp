/*
 * Splits list files into tokens by their bytes and leaves the tokens undecoded until their text is
 * asked for. tokenize sends the ranges found by scan to a TokenStore, while for_each hands them
 * straight to a visitor. Lists built from strings already hold text, which text_ marks so that
 * they are not decoded again. RankedBits counts and finds set bits by position, and the pair and
 * column types hold their token list through a shared pointer to const.
 */
#include "corvale/save/list_tokens.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "corvale/core/encoding.hpp"

namespace corvale {
namespace {


bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
}

ByteView bytes_of(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// What a byte is to the tokenizer.
enum : std::uint8_t { kSeparator = 1, kLead = 2, kSlash = 4 };

constexpr std::array<std::uint8_t, 256> kClass = [] {
    std::array<std::uint8_t, 256> table{};
    table[0x00] = table[0x09] = table[0x0A] = table[0x0D] = table[0x20] = table[0x2C] = kSeparator;
    for (int b = 0x81; b <= 0x9F; ++b) table[static_cast<std::size_t>(b)] = kLead;
    for (int b = 0xE0; b <= 0xFC; ++b) table[static_cast<std::size_t>(b)] = kLead;
    table['/'] = kSlash;
    return table;
}();

// Calls emit(start, end) for each token of `bytes`, each byte XORed with `Mask` first: NUL, TAB,
// LF, CR, space and ',' separate, "//" at a token start runs to the end of the line, "//" inside a
// token ends it, and a Shift_JIS lead byte always keeps the byte after it.
template <std::uint8_t Mask, typename Emit>
void scan(ByteView bytes, Emit&& emit) {
    const std::size_t n = bytes.size();
    const std::uint8_t* data = bytes.data();
    auto at = [data](std::size_t p) { return static_cast<std::uint8_t>(data[p] ^ Mask); };
    std::size_t p = 0;
    while (p < n) {
        const std::uint8_t c = kClass[at(p)];
        if (c & kSeparator) {
            ++p;
            continue;
        }
        if ((c & kSlash) && p + 1 < n && at(p + 1) == '/') {
            while (p < n && at(p) != 0x0A && at(p) != 0x0D) ++p;
            continue;
        }
        // The byte here neither separates nor opens a comment, so the loop below advances at least
        // once and no token is empty.
        const std::size_t start = p;
        while (p < n) {
            const std::uint8_t k = kClass[at(p)];
            if (k & kSeparator) break;
            // Leaves p on the first slash, so the outer loop meets "//" as a token start and skips
            // the line: "ab//cd", LF, "ef" gives ab and ef.
            if ((k & kSlash) && p + 1 < n && at(p + 1) == '/') break;
            // Stepping over both bytes keeps a trail byte from being taken for a lead, which would
            // swallow the separator after it. A lead in the last position counts as one byte, so p
            // cannot pass n.
            p += (k & kLead) && p + 1 < n ? 2 : 1;
        }
        emit(start, p);
    }
}

}  // namespace

ListTokens::ListTokens(std::initializer_list<std::string> tokens) : ListTokens(std::vector<std::string>(tokens)) {}

// No scan runs here, so a token may contain spaces, commas or "//".
ListTokens::ListTokens(const std::vector<std::string>& tokens) {
    text_ = true;
    std::size_t total = 0;
    for (const std::string& token : tokens) total += token.size();
    store_.reserve(tokens.size(), total);
    for (const std::string& token : tokens) store_.push_back(token);
}

template <std::uint8_t Mask>
ListTokens ListTokens::tokenize_as(ByteView bytes) {
    ListTokens tokens;
    // The store gets the mask too, because scan emits positions in bytes that are still masked.
    tokens.store_ = TokenStore::gather(bytes, Mask, [bytes](auto&& emit) { scan<Mask>(bytes, emit); });
    return tokens;
}

// Inverting flips every bit, so a stored 0xDF acts as a space (0x20).
ListTokens ListTokens::tokenize(ByteView bytes, bool invert) {
    return invert ? tokenize_as<0xFF>(bytes) : tokenize_as<0x00>(bytes);
}

// The visitor gets undecoded views into `bytes`; text_of turns one into text.
void ListTokens::for_each(ByteView bytes, const std::function<void(std::string_view)>& visit) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    scan<0x00>(bytes, [&](std::size_t start, std::size_t end) { visit(std::string_view(data + start, end - start)); });
}

// The result points into either the token or `scratch`, so it lasts only until `scratch` is
// written again. Holding two results at once takes two scratch strings.
std::string_view ListTokens::text_of(std::string_view token, std::string& scratch) {
    if (all_ascii(token)) return token;
    scratch = encoding::decode_auto(bytes_of(token));
    return scratch;
}

std::string ListTokens::operator[](std::size_t i) const {
    const std::string_view token = store_.raw(i);
    if (text_) return std::string(token);
    return encoding::decode_auto(bytes_of(token));
}

std::string_view ListTokens::text(std::size_t i, std::string& scratch) const {
    const std::string_view token = store_.raw(i);
    if (text_ || all_ascii(token)) return token;
    scratch = encoding::decode_auto(bytes_of(token));
    return scratch;
}

char ListTokens::ascii_at(std::size_t i, std::size_t pos) const { return lead_of(store_.raw(i), i, pos); }

char ListTokens::lead_of(std::string_view token, std::size_t i, std::size_t pos) const {
    // Only a UTF-8 byte-order mark, which decoding drops, lets a token whose first bytes are not
    // ASCII start with ASCII text; every legacy encoding keeps ASCII bytes as they are.
    if (!text_ && !token.empty() && static_cast<std::uint8_t>(token[0]) == 0xEF) {
        const std::string decoded = (*this)[i];
        if (pos >= decoded.size() || !all_ascii(decoded.substr(0, pos + 1))) return 0;
        return decoded[pos];
    }
    // Checks every byte up to pos, because a Shift_JIS trail byte can be below 0x80: for 0x83
    // 0x5C, pos 1 gives 0, not a backslash.
    if (pos >= token.size() || !all_ascii(token.substr(0, pos + 1))) return 0;
    return token[pos];
}

// Stores for each word how many bits are set before it. Must run after the last bit is set and
// before rank or select, which rely on these sums.
void RankedBits::finish() {
    ranks_.clear();
    ranks_.reserve(words_.size());
    count_ = 0;
    for (const std::uint64_t word : words_) {
        ranks_.push_back(static_cast<std::uint32_t>(count_));
        count_ += static_cast<std::size_t>(std::popcount(word));
    }
}

// Counts the set bits below i, without i itself: with bits 0, 3 and 5 set, rank(5) is 2. A
// multiple of 64 is handled apart because shifting a 64-bit value by 64 is undefined.
std::size_t RankedBits::rank(std::size_t i) const {
    const std::size_t w = i / 64;
    if (w >= words_.size()) return count_;
    const std::uint64_t below = i % 64 == 0 ? 0 : words_[w] & (~std::uint64_t{0} >> (64 - i % 64));
    return ranks_[w] + static_cast<std::size_t>(std::popcount(below));
}

// Finds the set bit number k, counted from 0; k must be below the total count.
std::size_t RankedBits::select(std::size_t k) const {
    // Taking the last word whose sum is at most k skips empty words: with sums 0, 2, 2 and k = 2,
    // the bit is in word 2, not in the empty word 1.
    const auto after = std::upper_bound(ranks_.begin(), ranks_.end(), k);
    const auto w = static_cast<std::size_t>(after - ranks_.begin()) - 1;
    std::uint64_t word = words_[w];
    // Each round clears the lowest set bit, leaving the wanted one lowest.
    for (std::size_t skip = k - ranks_[w]; skip > 0; --skip) word &= word - 1;
    return w * 64 + static_cast<std::size_t>(std::countr_zero(word));
}

TokenColumn::TokenColumn(std::initializer_list<std::string> texts)
    : tokens_(std::make_shared<const ListTokens>(texts)), count_(texts.size()) {}

TokenPairs::TokenPairs(ListTokens tokens) : tokens_(std::make_shared<const ListTokens>(std::move(tokens))) {}

TokenPairs::TokenPairs(std::initializer_list<Pair> pairs) : TokenPairs(std::vector<Pair>(pairs)) {}

// Flattens the pairs, so pair i takes tokens 2i and 2i + 1.
TokenPairs::TokenPairs(const std::vector<Pair>& pairs) {
    std::vector<std::string> texts;
    texts.reserve(pairs.size() * 2);
    for (const auto& [first, second] : pairs) {
        texts.push_back(first);
        texts.push_back(second);
    }
    tokens_ = std::make_shared<const ListTokens>(texts);
}

bool operator==(const TokenPairs& a, const std::vector<TokenPairs::Pair>& b) {
    if (a.size() != b.size()) return false;
    // One scratch is enough, as each text is compared before the next one overwrites it.
    std::string scratch;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.first(i, scratch) != b[i].first) return false;
        if (a.second(i, scratch) != b[i].second) return false;
    }
    return true;
}

}  // namespace corvale
