#include "corvale/archive/namelist.hpp"
#include "corvale/archive/record_table.hpp"
#include "corvale/archive/settings_probe.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#include "corvale/core/ascii.hpp"
#include "corvale/core/distinct_count.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/core/table_hash.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {
namespace {

// Detection looks at no more than this many non-ASCII tokens; the rest follow its verdict.
constexpr std::size_t kDetectionSampleTokens = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

NameList tokenize(ByteView bytes) { return NameList::parse(bytes, false); }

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

// ---- TokenList ----

namespace {

// Separates tokens in the squeezed text: a token never holds one, as the text ends at its first NUL.
constexpr std::uint8_t kSeparator = 0x00;
// Text past this is cut: every file kind's cap is far below it, and the store counts in 32 bits.
constexpr std::size_t kMaxTextBytes = 0x7FFFFFFFu;


// What a byte does to the tokenizer; a token runs over kText and kSlash bytes. A NUL never
// reaches it: the text ends at its first one.
enum ByteClass : std::uint8_t { kText, kSlash, kSpace, kComma };

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::uint8_t b : {0x09, 0x0A, 0x0D, 0x20}) classes[b] = kSpace;
    classes[','] = kComma;
    classes['/'] = kSlash;
    return classes;
}();

// Splits the text in place into "token, separator, token, ..." and returns the token count. A
// token's bytes only move towards the front: every token but the last is followed by at least one
// byte (a comma or white space) that it gives up for its separator, and an empty token is its
// own comma, so the writer never passes the reader. One pass, a table look-up a byte: a hostile
// file is tens of millions of one-byte tokens.
std::size_t squeeze_tokens(Bytes& text) {
    std::uint8_t* const b = text.data();
    const std::size_t end = text.size();
    std::size_t p = 0;
    std::size_t w = 0;
    std::size_t count = 0;
    while (p < end) {
        const std::uint8_t c = kByteClass[b[p]];
        if (c == kSpace) {
            ++p;
            continue;
        }
        // A comma that does not directly follow a token stands for an empty token.
        if (c == kComma) {
            // A run of them, the costliest shape there is, without the table.
            if (count == 0) {
                count = 1;
                ++p;
            }
            for (; p < end && b[p] == ','; ++p, ++count) b[w++] = kSeparator;
            continue;
        }
        // A comment only where a token would start: "abc//x" stays one token.
        if (c == kSlash && p + 1 < end && b[p + 1] == '/') {
            while (p < end && b[p] != 0x0A && b[p] != 0x0D) ++p;
            continue;
        }
        if (count != 0) b[w++] = kSeparator;
        ++count;
        if (w == p) {
            // Nothing squeezed out yet: the token already stands where it belongs.
            while (p < end && kByteClass[b[p]] <= kSlash) ++p;
            w = p;
        } else {
            while (p < end && kByteClass[b[p]] <= kSlash) b[w++] = b[p++];
        }
        // The comma that ends a token belongs to it; only a second one makes an empty token.
        if (p < end && b[p] == ',') ++p;
    }
    text.resize(w);
    return count;
}

// The first byte above 0x7F in data[from, size), or size. Eight bytes at a time: a settings file
// is mostly ASCII, and this runs over all of it.
std::size_t first_high_byte(const std::uint8_t* data, std::size_t from, std::size_t size) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t p = from;
    for (; p + 8 <= size; p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + p, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    while (p < size && data[p] < 0x80) ++p;
    return p;
}

}  // namespace

TokenList::TokenList(std::initializer_list<std::string> tokens) : appended_(tokens) {}

TokenList::TokenList(const std::vector<std::string>& tokens) : appended_(tokens) {}

TokenList TokenList::parse(Bytes&& bytes, bool inverted) {
    Bytes text = std::move(bytes);
    // Only the text before the first NUL matters, and an inverted 0xFF is that NUL.
    const std::uint8_t stop = inverted ? 0xFF : 0x00;
    const void* stop_at = text.empty() ? nullptr : std::memchr(text.data(), stop, text.size());
    const std::size_t cut =
        stop_at != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop_at) - text.data())
                           : text.size();
    text.resize(std::min(cut, kMaxTextBytes));
    if (inverted) {
        for (std::uint8_t& b : text) b = static_cast<std::uint8_t>(~b);
    }
    const std::size_t count = squeeze_tokens(text);
    // Comments and blanks may leave most of the buffer unused; give it back before the index grows.
    if (text.capacity() / 2 > text.size()) text.shrink_to_fit();
    TokenList list;
    list.file_ = TokenStore::from_separated(std::move(text), count, kSeparator);
    list.decide_encoding();
    return list;
}

// One verdict for the whole file: short tokens alone are too ambiguous to detect reliably.
void TokenList::decide_encoding() {
    std::vector<ByteView> sample;
    const std::string_view text = file_.text();
    const auto* const data = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t p = 0;
    while (sample.size() < kDetectionSampleTokens) {
        p = first_high_byte(data, p, text.size());
        if (p == text.size()) break;
        // Whole: the detector weighs a long token by its start, cut where no character is split.
        const std::string_view token = file_.raw(file_.token_at(p));
        sample.push_back(as_bytes(token));
        p = static_cast<std::size_t>(token.data() - text.data()) + token.size();
    }
    encoding_ = sample.empty() ? TextEncoding::ShiftJis : encoding::detect_encoding(sample);
    // Shift_JIS doubles as "no decision", which leaves each token to decode_auto.
    decided_ = encoding_ != TextEncoding::ShiftJis;
}

std::string_view TokenList::text(std::size_t i, std::string& scratch) const {
    const std::string_view bytes = raw(i);
    if (i >= file_.size() || !namelist::has_high_byte(bytes)) return bytes;
    scratch = decided_ ? encoding::decode_with(encoding_, as_bytes(bytes)) : encoding::decode_auto(as_bytes(bytes));
    return scratch;
}

std::string TokenList::operator[](std::size_t i) const {
    std::string decoded;
    const std::string_view t = text(i, decoded);
    if (t.data() == decoded.data()) return decoded;
    return std::string(t);
}

void TokenList::pop_back() {
    if (!appended_.empty()) {
        appended_.pop_back();
        return;
    }
    file_.pop_back();
}

std::vector<std::string> TokenList::to_vector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
}

// ---- PairList ----

namespace {

bool is_ascii(std::string_view text) { return !namelist::has_high_byte(text); }


}  // namespace

struct PairList::Table {
    RecordTable keys;
    // Pair numbers below this fit in the table's slots beside the hash's tag.
    std::size_t entry_limit = 0;
};

PairList::PairList() = default;
PairList::~PairList() = default;
PairList::PairList(PairList&&) noexcept = default;
PairList& PairList::operator=(PairList&&) noexcept = default;
PairList::PairList(const PairList& other)
    : tokens_(other.tokens_),
      table_(other.table_ ? std::make_unique<Table>(*other.table_) : nullptr),
      key_reads_(other.key_reads_),
      asked_(other.asked_) {}
PairList& PairList::operator=(const PairList& other) {
    if (this != &other) *this = PairList(other);
    return *this;
}

PairList::PairList(std::initializer_list<value_type> pairs) {
    for (const value_type& pair : pairs) emplace_back(pair.first, pair.second);
}

PairList::PairList(const std::vector<value_type>& pairs) {
    for (const value_type& pair : pairs) emplace_back(pair.first, pair.second);
}

PairList PairList::from_tokens(TokenList tokens) {
    PairList list;
    list.tokens_ = std::move(tokens);
    if (list.tokens_.size() % 2 != 0) list.tokens_.pop_back();
    list.index_pairs(0);
    return list;
}

void PairList::emplace_back(std::string key, std::string value) {
    tokens_.push_back(std::move(key));
    tokens_.push_back(std::move(value));
    index_pairs(size() - 1);
}

namespace {

// A token with a high byte decodes to text that is not ASCII, except after a byte-order mark,
// which names the encoding and is dropped: "\xEF\xBB\xBFwidth" may read "width", and a bare
// UTF-16 mark reads "".
bool may_read_as_ascii(std::string_view raw) {
    return raw.starts_with("\xEF\xBB\xBF") || raw.starts_with("\xFF\xFE") || raw.starts_with("\xFE\xFF");
}

// Fewer new pairs than this go straight into the table: a batch would cost more than it saves.
constexpr std::size_t kDirectPairs = 64;

}  // namespace

std::optional<std::string_view> PairList::table_key(std::size_t pair, std::string& scratch) const {
    const std::size_t token = 2 * pair;
    const std::string_view raw = tokens_.raw(token);
    if (tokens_.plain(token)) return raw;
    // Keys that stay non-ASCII once decoded can never equal an ASCII key; a lookup of a
    // non-ASCII key scans for them instead.
    if (!may_read_as_ascii(raw)) return std::nullopt;
    const std::string_view text = tokens_.text(token, scratch);
    if (!is_ascii(text)) return std::nullopt;
    return text;
}

// A key of the same bytes as the pair before's is the same key, already gone in (or left out)
// with its first pair: a file of one key over and over, such as nothing but commas, costs a
// compare a pair instead of a hash and a probe.
bool PairList::repeats_last_key(std::size_t pair) const {
    if (pair == 0) return false;
    return tokens_.raw(2 * pair) == tokens_.raw(2 * pair - 2);
}

// Keys of the same bytes are one key without decoding either: a file of a few keys over and over
// meets its keys again in nearly every pair.
bool PairList::same_key(std::uint32_t x, std::uint32_t y, std::string& a, std::string& b) const {
    return tokens_.raw(2 * std::size_t{x}) == tokens_.raw(2 * std::size_t{y}) ||
           namelist::keys_equal(stored_key(x, a), stored_key(y, b));
}

std::string_view PairList::stored_key(std::size_t pair, std::string& scratch) const {
    ++key_reads_;
    return tokens_.text(2 * pair, scratch);
}

// Makes room for `room` more keys and for every pair number so far. The keys move over by
// their first pairs alone, in file order so that their texts are read front to back; a table
// that doubles moves each key a bounded number of times, whatever the duplicates around them.
void PairList::grow_table(std::size_t room) {
    Table& table = *table_;
    const std::size_t stored = table.keys.size();
    std::size_t capacity = table.keys.capacity();
    std::size_t entries = table.entry_limit;
    const bool short_of_keys = capacity - stored < room;
    const bool short_of_entries = size() > entries;
    if (!short_of_keys && !short_of_entries) return;
    if (short_of_keys) capacity = std::max({std::size_t{16}, 2 * capacity, stored + room});
    if (short_of_entries) entries = std::max(size(), 2 * entries);

    std::vector<std::uint32_t> moved;
    moved.reserve(stored);
    table.keys.for_each_entry([&](std::uint32_t entry) { moved.push_back(entry); });
    std::sort(moved.begin(), moved.end());
    Table next;
    next.keys = RecordTable(capacity, entries);
    next.entry_limit = entries;
    std::string key_scratch;
    std::string a;
    std::string b;
    {
        auto same = [this, &a, &b](std::uint32_t x, std::uint32_t y) { return same_key(x, y, a, b); };
        RecordFiller<decltype(same)> filler(next.keys, moved.size() / 4, same);
        for (const std::uint32_t entry : moved) filler.add(table_hash(*table_key(entry, key_scratch), HashCase::FoldAscii), entry);
    }
    table.keys = std::move(next.keys);
    table.entry_limit = next.entry_limit;
}

void PairList::index_pairs(std::size_t first) {
    const std::size_t pairs = size();
    if (first >= pairs) return;
    if (!table_) table_ = std::make_unique<Table>();
    Table& table = *table_;
    std::string key_scratch;
    std::string a;
    std::string b;
    auto same = [this, &a, &b](std::uint32_t x, std::uint32_t y) { return same_key(x, y, a, b); };
    if (pairs - first < kDirectPairs) {
        grow_table(pairs - first);
        for (std::size_t i = first; i < pairs; ++i) {
            if (repeats_last_key(i)) continue;
            const auto key = table_key(i, key_scratch);
            if (!key) continue;
            const auto entry = static_cast<std::uint32_t>(i);
            table.keys.insert(table_hash(*key, HashCase::FoldAscii), entry, [&](std::uint32_t other) { return same(entry, other); });
        }
        return;
    }
    // Each pair adds at most one key, so a round of as many pairs as there is room never
    // overfills the table; it grows between rounds, when a round's keys have all gone in. The
    // first rooms are a sixteenth of the pairs: a file of few keys keeps a small table.
    // Later rooms follow the share of new keys among the pairs so far, so that a file of
    // distinct keys grows its table once, not once a doubling; a file that turns to new keys
    // late still grows by doubling. The filler's batches follow the table's size, not the
    // pairs' (a quarter of the usual batch, which would be as large as the table's slots): a
    // file of one key repeated keeps both small.
    const std::size_t least_room = std::max<std::size_t>(4096, pairs / 16);
    const std::size_t stored_before = table.keys.size();
    for (std::size_t i = first; i < pairs;) {
        const std::size_t rest = pairs - i;
        const std::size_t seen = i - first;
        const double share = seen == 0 ? 0.0 : static_cast<double>(table.keys.size() - stored_before) / static_cast<double>(seen);
        const auto expected = static_cast<std::size_t>(share * 1.125 * static_cast<double>(rest));
        grow_table(std::min(rest, std::max(least_room, expected)));
        const std::size_t end = i + std::min(rest, table.keys.capacity() - table.keys.size());
        RecordFiller<decltype(same)> filler(table.keys, table.keys.capacity() / 4, same);
        for (; i < end; ++i) {
            if (repeats_last_key(i)) continue;
            if (const auto key = table_key(i, key_scratch)) filler.add(table_hash(*key, HashCase::FoldAscii), static_cast<std::uint32_t>(i));
        }
    }
}

std::optional<std::size_t> PairList::index_of(std::string_view key) const {
    std::string scratch;
    if (!is_ascii(key)) {
        for (std::size_t i = 0; i < size(); ++i) {
            if (namelist::keys_equal(tokens_.text(2 * i, scratch), key)) return i;
        }
        return std::nullopt;
    }
    if (!table_) return std::nullopt;
    const auto found = table_->keys.find(table_hash(key, HashCase::FoldAscii), [&](std::uint32_t other) {
        return namelist::keys_equal(stored_key(other, scratch), key);
    });
    if (!found) return std::nullopt;
    return std::size_t{*found};
}

const std::string* PairList::value_at(std::size_t i) const {
    const auto [it, added] = asked_.try_emplace(i);
    if (added) it->second = tokens_[2 * i + 1];
    return &it->second;
}

bool operator==(const PairList& a, const std::vector<PairList::value_type>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// ---- NameList, KeyValueList ----

namespace {

// The text of a file the caller keeps: only what comes before the first NUL is copied.
Bytes text_copy(ByteView bytes, bool inverted) {
    const std::uint8_t stop = inverted ? 0xFF : 0x00;
    const auto cut = std::find(bytes.begin(), bytes.end(), stop);
    return Bytes(bytes.begin(), cut);
}

}  // namespace

NameList NameList::parse(ByteView bytes, bool inverted) {
    return NameList::parse(text_copy(bytes, inverted), inverted);
}

NameList NameList::parse(Bytes&& bytes, bool inverted) {
    return NameList{TokenList::parse(std::move(bytes), inverted)};
}

KeyValueList KeyValueList::parse(ByteView bytes, bool inverted) {
    return KeyValueList::parse(text_copy(bytes, inverted), inverted);
}

KeyValueList KeyValueList::parse(Bytes&& bytes, bool inverted) {
    return KeyValueList{PairList::from_tokens(TokenList::parse(std::move(bytes), inverted))};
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
    const auto pair = pairs.index_of(key);
    return pair ? pairs.value_at(*pair) : nullptr;
}

std::optional<std::string_view> KeyValueList::find_text(std::string_view key, std::string& scratch) const {
    namelist::note_key(key);
    const auto pair = pairs.index_of(key);
    if (!pair) return std::nullopt;
    return pairs.tokens().text(2 * *pair + 1, scratch);
}

std::int32_t KeyValueList::get_int(const KeyValueList& list, std::string_view key, std::int32_t fallback) {
    namelist::note_key(key);
    // Only the first matching pair counts, even when its value is not a number.
    const auto pair = list.pairs.index_of(key);
    if (!pair) return fallback;
    const TokenList& tokens = list.pairs.tokens();
    const std::size_t at = 2 * *pair + 1;
    const std::string_view raw = tokens.raw(at);
    if (tokens.plain(at)) return namelist::parse_int(raw).value_or(fallback);
    // Decoded text that is not ASCII is no number: a value as long as the file is not decoded
    // only to be refused.
    if (!may_read_as_ascii(raw)) return fallback;
    std::string scratch;
    return namelist::parse_int(tokens.text(at, scratch)).value_or(fallback);
}

// ---- ChartNodes, ChartList ----

namespace {

// What a node's first byte says is not at its default, and how its texts are kept.
enum NodeFlag : std::uint8_t {
    kHasNumber = 1,
    kHasBits = 2,
    kHasX = 4,
    kHasY = 8,
    kHasTail = 16,    // links or texts follow the numbers
    kUtf8Texts = 32,  // texts from code, never decoded
    kDisabled = 64,
};

// A tail's room for its two lengths before they are known; each takes at most five bytes.
constexpr std::size_t kTailRoom = 10;

std::uint32_t zigzag(std::int32_t v) {
    return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}

void put_varint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

std::size_t varint_size(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

using archive_detail::get_varint;
using archive_detail::unzigzag;

std::size_t write_varint(std::uint8_t* out, std::uint64_t v) {
    std::size_t n = 0;
    for (; v >= 0x80; v >>= 7) out[n++] = static_cast<std::uint8_t>(v | 0x80);
    out[n++] = static_cast<std::uint8_t>(v);
    return n;
}

}  // namespace

ChartNodes::ChartNodes(std::initializer_list<ChartNode> nodes) {
    for (const ChartNode& node : nodes) push_back(node);
}

std::size_t ChartNodes::place(std::size_t i) const {
    std::size_t at = blocks_[i / kBlockNodes];
    for (std::size_t k = 0; k < i % kBlockNodes; ++k) at = fields_at(at).end;
    return at;
}

bool ChartNodes::Links::next(std::int32_t& link) {
    if (at == end) return false;
    link = unzigzag(get_varint(at));
    return true;
}

ChartNodes::Links ChartNodes::links_of(std::size_t i) const {
    const Fields f = fields(i);
    if (f.tail == 0) return {};
    const std::uint8_t* p = data_.data() + f.tail;
    const std::uint64_t length = get_varint(p);
    return {p, p + length};
}

std::optional<std::size_t> ChartNodes::link_position(std::size_t i, std::int32_t target) const {
    std::size_t position = 0;
    std::optional<std::size_t> found;
    for_each_link(i, [&](std::int32_t link) {
        if (link == target) {
            found = position;
            return false;
        }
        ++position;
        return true;
    });
    return found;
}

namespace {

constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

std::uint64_t slot_of(std::int32_t number, std::uint32_t node) {
    return std::uint64_t{static_cast<std::uint32_t>(number)} << 32 | node;
}

std::size_t number_hash(std::int32_t number, std::size_t mask) {
    return static_cast<std::size_t>(table_hash(static_cast<std::uint32_t>(number))) & mask;
}

// The slot of `number` in the table: its own, or the empty one where it would go.
std::size_t probe(const std::vector<std::uint64_t>& table, std::int32_t number) {
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = number_hash(number, mask);; at = (at + 1) & mask) {
        const std::uint64_t slot = table[at];
        if (static_cast<std::uint32_t>(slot) == kNoNode || static_cast<std::int32_t>(slot >> 32) == number) return at;
    }
}

}  // namespace

// One pass over the nodes. A chart read from a file has its table made for the distinct numbers
// counted as it was read, about two slots a number, so a chart of one number over and over keeps
// a table of a few slots; past half full the table doubles. Numbers go in a few dozen behind the
// walk, each slot asked for as the walk meets it: a chart of millions of numbers would otherwise
// wait for memory at every one.
void ChartNodes::build_number_index() const {
    std::vector<std::uint64_t> table;
    large_pages::assign(table, std::max<std::size_t>(16, std::bit_ceil(2 * number_hint_)), slot_of(0, kNoNode));
    std::size_t used = 0;
    constexpr std::size_t kAhead = 32;
    std::array<std::uint64_t, kAhead> pending{};
    std::size_t waiting = 0;
    // Inserted in node order, so the first node of a number is the one kept.
    const auto insert = [&](std::uint64_t entry) {
        const auto number = static_cast<std::int32_t>(entry >> 32);
        std::size_t at = probe(table, number);
        if (static_cast<std::uint32_t>(table[at]) != kNoNode) return;
        if (2 * (used + 1) > table.size()) {
            // Searched at random: on huge pages once large, a search costs no page-table walk.
            std::vector<std::uint64_t> grown;
            large_pages::assign(grown, 2 * table.size(), slot_of(0, kNoNode));
            const std::size_t mask = grown.size() - 1;
            for (std::size_t k = 0; k < table.size(); ++k) {
                if (k + kAhead < table.size() && static_cast<std::uint32_t>(table[k + kAhead]) != kNoNode) {
                    __builtin_prefetch(grown.data() + number_hash(static_cast<std::int32_t>(table[k + kAhead] >> 32), mask));
                }
                const std::uint64_t slot = table[k];
                if (static_cast<std::uint32_t>(slot) != kNoNode) grown[probe(grown, static_cast<std::int32_t>(slot >> 32))] = slot;
            }
            table = std::move(grown);
            at = probe(table, number);
        }
        table[at] = entry;
        ++used;
    };
    std::int32_t last = 0;
    for_each_run([&](std::size_t i, const Fields& f, std::size_t) {
        // A run of one number, the commonest shape of a hostile chart, needs no probe.
        if (i > 0 && f.number == last) return;
        last = f.number;
        __builtin_prefetch(table.data() + number_hash(f.number, table.size() - 1));
        std::uint64_t& oldest = pending[waiting++ % kAhead];
        if (waiting > kAhead) insert(oldest);
        oldest = slot_of(f.number, static_cast<std::uint32_t>(i));
    });
    for (std::size_t k = waiting > kAhead ? waiting - kAhead : 0; k < waiting; ++k) insert(pending[k % kAhead]);
    first_of_ = std::move(table);
    indexed_ = true;
}

std::optional<std::size_t> ChartNodes::find(std::int32_t number) const {
    if (count_ == 0) return std::nullopt;
    if (!indexed_) build_number_index();
    const std::uint64_t slot = first_of_[probe(first_of_, number)];
    if (static_cast<std::uint32_t>(slot) == kNoNode) return std::nullopt;
    return static_cast<std::uint32_t>(slot);
}

void ChartNodes::prefetch_find(std::int32_t number) const {
    if (count_ == 0) return;
    if (!indexed_) build_number_index();
    __builtin_prefetch(first_of_.data() + number_hash(number, first_of_.size() - 1));
}

void ChartNodes::prefetch_fields(std::size_t i) const {
    if (i >= count_) return;
    // A node is read by stepping from the first of its block: the lines of a block of small nodes.
    const std::size_t at = blocks_[i / kBlockNodes];
    const std::size_t lines = std::min<std::size_t>(4, (data_.size() - at + 63) / 64);
    for (std::size_t k = 0; k < lines; ++k) __builtin_prefetch(data_.data() + at + 64 * k);
}

std::string ChartNodes::text_of(std::string_view raw, bool utf8, bool drop_mark) const {
    std::string text;
    if (utf8 || !namelist::has_high_byte(raw)) {
        text.assign(raw);
    } else {
        text = verdict_ ? encoding::decode_with(*verdict_, as_bytes(raw)) : encoding::decode_auto(as_bytes(raw));
    }
    // The mark ('!' or '$') is the first character of the token's text, one byte.
    if (drop_mark) text.erase(0, 1);
    return text;
}

ChartNode ChartNodes::node(std::size_t i, bool with_links) const {
    const Fields f = fields(i);
    ChartNode n;
    n.number = f.number;
    n.flag_bits = f.flag_bits;
    n.x = f.x;
    n.y = f.y;
    n.enabled = (f.flags & kDisabled) == 0;
    if (f.tail == 0) return n;
    const std::uint8_t* p = data_.data() + f.tail;
    const std::uint64_t links_length = get_varint(p);
    Links links{p, p + links_length};
    if (with_links) {
        for (std::int32_t link = 0; links.next(link);) n.links.push_back(link);
    }
    p = links.end;
    const std::uint8_t counts = *p++;
    const bool utf8 = (f.flags & kUtf8Texts) != 0;
    // Texts from code are stored as they are; from a file, marked ones keep their mark.
    const auto next_text = [&](bool marked) {
        const std::size_t length = static_cast<std::size_t>(get_varint(p));
        const std::string_view raw(reinterpret_cast<const char*>(p), length);
        p += length;
        return text_of(raw, utf8, marked && !utf8);
    };
    for (unsigned k = 0; k < (counts & 3u); ++k) n.texts.push_back(next_text(false));
    for (unsigned k = 0; k < ((counts >> 2) & 3u); ++k) n.marked_texts.push_back(next_text(true));
    if ((counts & 16u) != 0) n.dollar_text = next_text(true);
    return n;
}

const ChartNode& ChartNodes::operator[](std::size_t i) const {
    const auto [it, added] = made_.try_emplace(i);
    if (added) it->second = node(i);
    return it->second;
}

void ChartNodes::start_node() {
    sums_.valid = false;
    if (indexed_) {
        indexed_ = false;
        first_of_ = {};
    }
    if (count_ % kBlockNodes == 0) blocks_.push_back(static_cast<std::uint32_t>(data_.size()));
    ++count_;
}

void ChartNodes::push_back(const ChartNode& node) {
    start_node();
    const bool texts = !node.texts.empty() || !node.marked_texts.empty() || node.dollar_text.has_value();
    const bool tail = texts || !node.links.empty();
    std::uint8_t flags = kUtf8Texts;
    if (node.number != 0) flags |= kHasNumber;
    if (node.flag_bits != 1) flags |= kHasBits;
    if (node.x != 0) flags |= kHasX;
    if (node.y != 0) flags |= kHasY;
    if (tail) flags |= kHasTail;
    if (!node.enabled) flags |= kDisabled;
    data_.push_back(flags);
    if (node.number != 0) put_varint(data_, zigzag(node.number));
    if (node.flag_bits != 1) put_varint(data_, zigzag(node.flag_bits));
    if (node.x != 0) put_varint(data_, zigzag(node.x));
    if (node.y != 0) put_varint(data_, zigzag(node.y));
    if (!tail) return;
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> links;
    for (std::int32_t link : node.links) put_varint(links, zigzag(link));
    link_count_ += node.links.size();
    put_varint(body, links.size());
    body.insert(body.end(), links.begin(), links.end());
    const std::size_t marked = std::min<std::size_t>(node.marked_texts.size(), 3);
    const std::size_t plain = std::min<std::size_t>(node.texts.size(), 3);
    body.push_back(static_cast<std::uint8_t>(plain | marked << 2 | (node.dollar_text ? 16u : 0u)));
    const auto put_text = [&](const std::string& text) {
        put_varint(body, text.size());
        body.insert(body.end(), text.begin(), text.end());
    };
    for (std::size_t k = 0; k < plain; ++k) put_text(node.texts[k]);
    for (std::size_t k = 0; k < marked; ++k) put_text(node.marked_texts[k]);
    if (node.dollar_text) put_text(*node.dollar_text);
    put_varint(data_, body.size());
    data_.insert(data_.end(), body.begin(), body.end());
}

bool operator==(const ChartNodes& a, const std::vector<ChartNode>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a.node(i) == b[i])) return false;
    }
    return true;
}

namespace archive_detail {

// A token's text as far as the chart reader needs it: the text itself when `exact`, else text
// whose first character is the token's and which is known to be no number (it holds a
// character outside ASCII). A chart may hold a text of megabytes; only its start is decoded here.
struct TokenHead {
    std::string_view text;
    bool exact = true;
};

class ChartReader {
public:
    ChartReader(const TokenList& tokens, ChartList& chart) : tokens_(tokens), chart_(chart), out_(chart.records.data_) {}

    TokenHead head(std::size_t i);
    TokenHead head(std::size_t i, std::string_view raw);
    void read();

private:
    void take(std::size_t i, const TokenHead& token);
    void open_node(std::int32_t number);
    void close_node();
    void open_tail();
    void add_link(std::int32_t link);

    const TokenList& tokens_;
    ChartList& chart_;
    std::vector<std::uint8_t>& out_;
    std::string scratch_;
    bool open_ = false;
    std::size_t values_seen_ = 0;
    // The open node: where its flags byte and tail stand, and its kept texts as token numbers.
    std::size_t flags_at_ = 0;
    std::optional<std::size_t> tail_at_;
    std::array<std::size_t, 3> texts_{};
    std::size_t text_count_ = 0;
    std::array<std::size_t, 3> marked_{};
    std::size_t marked_count_ = 0;
    std::optional<std::size_t> dollar_;
    DistinctCount numbers_;
    std::optional<std::int32_t> last_number_;
};

// Longer tokens with a high first byte have only this much decoded to be told apart: more than
// a text's encoding is chosen on, so the start reads as the whole text's does.
constexpr std::size_t kHeadBytes = std::size_t{32} << 10;

TokenHead ChartReader::head(std::size_t i) { return head(i, tokens_.raw(i)); }

TokenHead ChartReader::head(std::size_t i, std::string_view raw) {
    if (!namelist::has_high_byte(raw)) return {raw};
    // Every reading keeps an ASCII first byte as it is, and the byte above 0x7F after it reads
    // as a character outside ASCII.
    if (static_cast<unsigned char>(raw.front()) < 0x80) return {raw, false};
    if (raw.size() <= kHeadBytes) return {tokens_.text(i, scratch_)};
    const auto verdict = tokens_.verdict();
    if (!verdict && raw.starts_with("\xEF\xBB\xBF")) {
        // Read whole as UTF-8 without its mark when it is valid; its start alone may be valid
        // where the whole is not.
        if (utf8::is_valid(raw.substr(3))) return {raw.substr(3)};
        return {tokens_.text(i, scratch_)};
    }
    const std::string_view start = raw.substr(0, kHeadBytes);
    scratch_ = verdict ? encoding::decode_with(*verdict, as_bytes(start)) : encoding::decode_auto(as_bytes(start));
    // The last character may be one the cut split; any other outside ASCII is in the whole text.
    const std::size_t settled = scratch_.size() > 4 ? scratch_.size() - 4 : 0;
    if (namelist::has_high_byte(std::string_view(scratch_).substr(0, settled))) return {scratch_, false};
    return {tokens_.text(i, scratch_)};
}

void ChartReader::open_node(std::int32_t number) {
    close_node();
    ChartNodes& nodes = chart_.records;
    nodes.start_node();
    open_ = true;
    values_seen_ = 0;
    if (number != last_number_) {
        numbers_.add(table_hash(static_cast<std::uint32_t>(number)));
        last_number_ = number;
    }
    flags_at_ = out_.size();
    out_.push_back(number != 0 ? kHasNumber : 0);
    if (number != 0) put_varint(out_, zigzag(number));
    tail_at_.reset();
    text_count_ = marked_count_ = 0;
    dollar_.reset();
}

// The numbers come before the tail, and each value slot is filled at most once, in order.
void ChartReader::open_tail() {
    if (tail_at_) return;
    out_[flags_at_] |= kHasTail;
    tail_at_ = out_.size();
    out_.resize(out_.size() + kTailRoom);
}

void ChartReader::add_link(std::int32_t link) {
    open_tail();
    ++chart_.records.link_count_;
    put_varint(out_, zigzag(link));
}

void ChartReader::close_node() {
    if (!open_) return;
    open_ = false;
    if (!tail_at_) return;
    const std::size_t links_from = *tail_at_ + kTailRoom;
    const std::size_t links_length = out_.size() - links_from;
    out_.push_back(static_cast<std::uint8_t>(text_count_ | marked_count_ << 2 | (dollar_ ? 16u : 0u)));
    const auto put_text = [&](std::size_t token) {
        const std::string_view raw = tokens_.raw(token);
        put_varint(out_, raw.size());
        out_.insert(out_.end(), raw.begin(), raw.end());
    };
    for (std::size_t k = 0; k < text_count_; ++k) put_text(texts_[k]);
    for (std::size_t k = 0; k < marked_count_; ++k) put_text(marked_[k]);
    if (dollar_) put_text(*dollar_);
    // The two lengths go in front, and the body moves up to meet them.
    const std::size_t body = out_.size() - links_from;
    const std::size_t content = varint_size(links_length) + body;
    std::uint8_t lengths[kTailRoom];
    std::size_t n = write_varint(lengths, content);
    n += write_varint(lengths + n, links_length);
    std::memcpy(out_.data() + *tail_at_, lengths, n);
    std::memmove(out_.data() + *tail_at_ + n, out_.data() + links_from, body);
    out_.resize(*tail_at_ + n + body);
}

void ChartReader::read() {
    ChartNodes& nodes = chart_.records;
    tokens_.for_each_raw(1, [&](std::size_t i, std::string_view raw) { take(i, head(i, raw)); });
    close_node();
    nodes.verdict_ = tokens_.verdict();
    nodes.number_hint_ = numbers_.estimate();
}

void ChartReader::take(std::size_t i, const TokenHead& token) {
    const char first = token.text.empty() ? '\0' : token.text.front();
    const auto number = [&](std::string_view text) { return token.exact ? namelist::parse_int(text) : std::nullopt; };
    if (first == '@') {
        const std::int32_t n = number(token.text.substr(1)).value_or(0);
        open_node(n);
        chart_.max_number = std::max(chart_.max_number, n);
        return;
    }
    if (!open_) return;

    ++values_seen_;
    if (values_seen_ <= 3) {
        // The slots in order: flag bits (at least 1), x, y.
        std::int32_t value = number(token.text).value_or(values_seen_ == 1 ? 1 : 0);
        if (values_seen_ == 1 && value < 2) value = 1;
        const std::uint8_t flag = values_seen_ == 1 ? kHasBits : values_seen_ == 2 ? kHasX : kHasY;
        if (value != (values_seen_ == 1 ? 1 : 0)) {
            out_[flags_at_] |= flag;
            put_varint(out_, zigzag(value));
        }
        return;
    }

    if (token.text.empty()) {
        if (text_count_ < texts_.size()) texts_[text_count_++] = i;
        open_tail();
        return;
    }
    if (first == '!') {
        if (marked_count_ < marked_.size()) marked_[marked_count_++] = i;
        open_tail();
    } else if (first == '$') {
        dollar_ = i;
        open_tail();
    } else if (first == '-' || is_digit(first)) {
        if (!token.exact) return;
        if (auto link = parse_link(token.text)) add_link(*link);
    } else {
        if (text_count_ < texts_.size()) texts_[text_count_++] = i;
        open_tail();
    }
}

}  // namespace archive_detail

using archive_detail::ChartReader;
using archive_detail::TokenHead;

Result<ChartList> ChartList::parse(ByteView bytes, std::int32_t chart_index, bool inverted,
                                   std::int32_t block_size) {
    return from_file(text_copy(bytes, inverted), chart_index, inverted, block_size);
}

Result<ChartList> ChartList::from_file(Bytes&& bytes, std::int32_t chart_index, bool inverted,
                                   std::int32_t block_size) {
    constexpr std::int32_t kMinLeadingNumber = 1800;

    ChartList chart;
    chart.chart_index = chart_index;
    chart.block_size = block_size;
    chart.max_number = wrapping_mul(chart_index, block_size);
    {
        const TokenList tokens = TokenList::parse(std::move(bytes), inverted);
        if (tokens.empty()) return chart;
        ChartReader reader(tokens, chart);
        const TokenHead first = reader.head(0);
        const auto leading = first.exact ? namelist::parse_int(first.text) : std::nullopt;
        chart.leading_number = (leading && *leading > kMinLeadingNumber) ? *leading : kMinLeadingNumber;
        // Never more than the text: each token keeps at most its own bytes and separator, so
        // the room taken now is only written as far as the nodes reach.
        large_pages::reserve(chart.records.data_, tokens.raw(tokens.size() - 1).data() + tokens.raw(tokens.size() - 1).size() -
                                                      tokens.raw(0).data() + 16);
        chart.records.blocks_.reserve(tokens.size() / ChartNodes::kBlockNodes + 1);
        reader.read();
    }
    // The text is gone; the nodes give back the room they did not take.
    large_pages::shrink_to_fit(chart.records.data_);
    chart.records.blocks_.shrink_to_fit();
    return chart;
}

}  // namespace corvale
