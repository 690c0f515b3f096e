#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvale/archive/token_store.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/index_iterator.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

// The largest settings or list file read (Vfs::read's cap for this kind): far above any game's.
inline constexpr std::uint64_t kMaxListFileBytes = std::uint64_t{64} << 20;

namespace namelist {
// Whether a token holds a byte above 0x7F, the only bytes that need decoding.
inline bool has_high_byte(std::string_view token) {
    for (char c : token) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}
}  // namespace namelist

// The ordered tokens of one settings or list file, read like a std::vector<std::string> of UTF-8
// tokens (which may be empty). A hostile file at its cap can hold tens of millions of one-byte
// tokens, so the file's text is kept once in a TokenStore, squeezed in place to "token, one
// separator byte, next token": a file costs its own bytes and about 1.25 bytes of index a token.
// A token with a byte above 0x7F is decoded with the file's encoding each time it is asked for;
// nothing decoded is stored.
//
// Tokens appended from code (push_back) are UTF-8 already and are never decoded.
class TokenList {
public:
    using value_type = std::string;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_iterator = IndexIterator<TokenList, std::string>;
    using iterator = const_iterator;

    TokenList() = default;
    TokenList(std::initializer_list<std::string> tokens);
    TokenList(const std::vector<std::string>& tokens);  // NOLINT: a vector reads as a token list

    // The tokens of a file's bytes; `inverted` is the ".fxf" form, every byte bitwise-NOTed.
    // Takes the bytes over and reuses them for the text, so the file is never held twice.
    static TokenList parse(Bytes&& bytes, bool inverted);

    std::size_t size() const { return file_.size() + appended_.size(); }
    bool empty() const { return size() == 0; }
    std::string operator[](std::size_t i) const;
    std::string front() const { return (*this)[0]; }
    std::string back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The token's bytes as stored: the file's bytes, not yet decoded, when `plain(i)` is false.
    // Inline: a table fill over tens of millions of tokens calls it several times a token.
    std::string_view raw(std::size_t i) const {
        const std::size_t from_file = file_.size();
        return i < from_file ? file_.raw(i) : std::string_view(appended_[i - from_file]);
    }
    // Calls visit(i, raw(i)) for the file's tokens from `first` on, in order: one pass over the
    // text, for a reader of every token.
    template <class Visit>
    void for_each_raw(std::size_t first, Visit&& visit) const {
        file_.for_each(first, visit);
    }
    // Whether raw(i) is already the token's text (no decoding needed).
    bool plain(std::size_t i) const { return i >= file_.size() || !namelist::has_high_byte(raw(i)); }
    // The token's text: raw(i) when plain, else decoded into `scratch`. Valid while both live.
    std::string_view text(std::size_t i, std::string& scratch) const;

    void push_back(std::string token) { appended_.push_back(std::move(token)); }
    template <class... Args>
    void emplace_back(Args&&... args) {
        appended_.emplace_back(std::forward<Args>(args)...);
    }
    // Drops the last token (the list must not be empty).
    void pop_back();

    std::vector<std::string> to_vector() const;

    // The encoding the file's tokens are decoded with; none when each decodes on its own.
    std::optional<TextEncoding> verdict() const {
        return decided_ ? std::optional<TextEncoding>(encoding_) : std::nullopt;
    }

    friend bool operator==(const TokenList& a, const TokenList& b) { return same_token_texts(a, b); }
    friend bool operator==(const TokenList& a, const std::vector<std::string>& b) { return same_token_texts(a, b); }

private:
    void decide_encoding();

    TokenStore file_;
    TextEncoding encoding_ = TextEncoding::ShiftJis;
    bool decided_ = false;
    std::vector<std::string> appended_;
};

// The (key, value) pairs of a settings file, in file order; duplicate keys are kept. Pair i is
// tokens 2i and 2i+1; pairs are made on access. Keys are found through a table of the first pair
// of each distinct key, so a lookup costs the same in a file of ten pairs or ten million.
class PairList {
public:
    using value_type = std::pair<std::string, std::string>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_iterator = IndexIterator<PairList, value_type>;
    using iterator = const_iterator;

    PairList();
    ~PairList();
    PairList(const PairList& other);
    PairList(PairList&& other) noexcept;
    PairList& operator=(const PairList& other);
    PairList& operator=(PairList&& other) noexcept;
    PairList(std::initializer_list<value_type> pairs);
    PairList(const std::vector<value_type>& pairs);  // NOLINT: a vector reads as a pair list

    // The pairs of a token list; a trailing odd token is dropped.
    static PairList from_tokens(TokenList tokens);

    std::size_t size() const { return tokens_.size() / 2; }
    bool empty() const { return size() == 0; }
    value_type operator[](std::size_t i) const { return {tokens_[2 * i], tokens_[2 * i + 1]}; }
    value_type front() const { return (*this)[0]; }
    value_type back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    const TokenList& tokens() const { return tokens_; }

    void emplace_back(std::string key, std::string value);
    void push_back(value_type pair) { emplace_back(std::move(pair.first), std::move(pair.second)); }

    // The first pair whose key equals `key` ignoring the case of A-Z.
    std::optional<std::size_t> index_of(std::string_view key) const;
    // Pair i's value, kept for the list's lifetime once asked for: the same pointer every time.
    const std::string* value_at(std::size_t i) const;

    // How many times the key table has read a stored key's text to compare it, since the list
    // was made (a measure of its work for tests: a key's hash keeps most probes off the text).
    std::size_t stored_key_reads() const { return key_reads_; }

    friend bool operator==(const PairList& a, const PairList& b) { return a.tokens_ == b.tokens_; }
    friend bool operator==(const PairList& a, const std::vector<value_type>& b);

private:
    struct Table;

    // Enters the keys of pairs from `first` on.
    void index_pairs(std::size_t first);
    void grow_table(std::size_t room);
    std::optional<std::string_view> table_key(std::size_t pair, std::string& scratch) const;
    bool repeats_last_key(std::size_t pair) const;
    bool same_key(std::uint32_t x, std::uint32_t y, std::string& a, std::string& b) const;
    std::string_view stored_key(std::size_t pair, std::string& scratch) const;

    TokenList tokens_;
    // The first pair of each key that reads as ASCII, by the key's hash.
    std::unique_ptr<Table> table_;
    mutable std::size_t key_reads_ = 0;
    mutable std::unordered_map<std::size_t, std::string> asked_;
};

// The ordered tokens of one settings or list file, decoded to UTF-8. Tokens may be empty.
struct NameList {
    TokenList tokens;

    // `inverted` is the ".fxf" form: every byte is bitwise-NOTed before tokenizing.
    static NameList parse(ByteView bytes, bool inverted);
    static NameList parse(Bytes&& bytes, bool inverted);
};

// The (key, value) pairs of a settings file, in file order; duplicate keys are kept.
struct KeyValueList {
    PairList pairs;

    static KeyValueList parse(ByteView bytes, bool inverted);
    static KeyValueList parse(Bytes&& bytes, bool inverted);

    // First pair whose key equals `key` ignoring the case of A-Z; its value as a strict decimal
    // 32-bit integer, else `fallback`. A later pair with the same key is never consulted.
    static std::int32_t get_int(const KeyValueList& list, std::string_view key, std::int32_t fallback);
    std::int32_t get_int(std::string_view key, std::int32_t fallback) const {
        return get_int(*this, key, fallback);
    }
    // The first value whose key matches ignoring the case of A-Z; the pointer stays valid (and
    // the same) for the list's lifetime.
    const std::string* find(std::string_view key) const;
    // The same value's text without keeping a copy of it in the list: a view of the file's text,
    // or decoded into `scratch`; valid while both live. For a value read once (a picture's name
    // as long as the file).
    std::optional<std::string_view> find_text(std::string_view key, std::string& scratch) const;
};

namespace archive_detail {
class ChartReader;

// The chart store's numbers: unsigned LEB128 of the zigzag form. Only the store's own writer
// made the bytes, so a number always ends in time.
inline std::uint64_t get_varint(const std::uint8_t*& p) {
    std::uint64_t v = *p++;
    if (v < 0x80) return v;
    v &= 0x7F;
    for (unsigned shift = 7;; shift += 7) {
        const std::uint8_t b = *p++;
        v |= std::uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) return v;
    }
}
inline std::int32_t unzigzag(std::uint64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}
}  // namespace archive_detail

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

    friend bool operator==(const ChartNode&, const ChartNode&) = default;
};

// The nodes of one chart, read like a std::vector<ChartNode>. A hostile chart at its cap is tens
// of millions of nodes ("@," again and again), so a node is kept in a few bytes of one buffer: a
// byte naming the fields that differ from their defaults, those fields as variable-length
// numbers, then its links and the bytes of its texts as the file has them (decoded when asked
// for); every 16th node's place is kept. A node is made whole when it is asked for by index, and
// kept, so that a reference to it stays valid (and the same) for the chart's lifetime; walks over
// every node use the field reads, which decode and keep nothing.
//
// Nodes appended from code (push_back) hold UTF-8 texts, never decoded.
class ChartNodes {
public:
    using value_type = ChartNode;
    using size_type = std::size_t;

    // The numbers of a node (and, for the store, where its links and texts lie).
    struct Fields {
        std::int32_t number = 0;
        std::int32_t flag_bits = 1;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint8_t flags = 0;
        std::size_t tail = 0;  // where the links' length stands; 0 without links or texts
        std::size_t end = 0;   // where the next node starts
    };

    ChartNodes() = default;
    ChartNodes(std::initializer_list<ChartNode> nodes);  // NOLINT: a list of nodes reads as a chart

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Links of every node together, so that who indexes them takes its room once.
    std::size_t link_count() const { return link_count_; }
    // Node i, made once and kept.
    const ChartNode& operator[](std::size_t i) const;
    // Node i, made for the caller; nothing is kept. Without its links where only its texts are
    // wanted: a hostile node holds millions.
    ChartNode node(std::size_t i, bool with_links = true) const;

    Fields fields(std::size_t i) const { return fields_at(place(i)); }
    // Calls visit(i, fields) for every node in order: one pass over the store.
    template <class Visit>
    void for_each_fields(Visit&& visit) const {
        std::size_t at = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const Fields f = fields_at(at);
            visit(i, f);
            at = f.end;
        }
    }
    // The same as runs: visit(first, fields, count) for each run of nodes with the same fields and
    // no links or texts (the defaults, in a byte each, are skipped eight at a time), and for each
    // other node with a count of 1. For sums over the nodes, which a run adds up at once.
    template <class Visit>
    void for_each_run(Visit&& visit) const {
        const std::uint8_t* const data = data_.data();
        std::size_t at = 0;
        for (std::size_t i = 0; i < count_;) {
            if (data[at] == 0) {
                std::size_t run = 1;
                while (i + run + 8 <= count_ && load_word(data + at + run) == 0) run += 8;
                while (i + run < count_ && data[at + run] == 0) ++run;
                Fields f;
                f.end = at + run;
                visit(i, f, run);
                i += run;
                at += run;
                continue;
            }
            const Fields f = fields_at(at);
            visit(i, f, std::size_t{1});
            at = f.end;
            ++i;
        }
    }
    std::int32_t number(std::size_t i) const { return fields(i).number; }
    std::int32_t flag_bits(std::size_t i) const { return fields(i).flag_bits; }
    std::int32_t x(std::size_t i) const { return fields(i).x; }
    std::int32_t y(std::size_t i) const { return fields(i).y; }
    // Calls visit(link) for each link of node i in order; a visit that returns false stops the walk.
    template <class Visit>
    void for_each_link(std::size_t i, Visit&& visit) const {
        Links links = links_of(i);
        std::int32_t link = 0;
        while (links.next(link)) {
            if (!visit(link)) return;
        }
    }
    // The same for a node whose fields are at hand, found by no search.
    template <class Visit>
    void for_each_link(const Fields& f, Visit&& visit) const {
        if (f.tail == 0) return;
        const std::uint8_t* p = data_.data() + f.tail;
        const std::uint64_t length = archive_detail::get_varint(p);
        Links links{p, p + length};
        std::int32_t link = 0;
        while (links.next(link)) {
            if (!visit(link)) return;
        }
    }
    // The fields of the node after the one given (which must not be the last): a walk from a
    // node to its neighbours reads each once.
    Fields next_fields(const Fields& f) const { return fields_at(f.end); }
    // The position of the first link of node i that names `target`.
    std::optional<std::size_t> link_position(std::size_t i, std::int32_t target) const;
    // The first node whose number is `number`.
    std::optional<std::size_t> find(std::int32_t number) const;
    // Ask early for what find(number) and fields(i) will read: a caller looking up thousands of
    // numbers at random has the next few on their way while it works on this one.
    void prefetch_find(std::int32_t number) const;
    void prefetch_fields(std::size_t i) const;

    void push_back(const ChartNode& node);

    // Two sums over every node, kept here by their caller with the key they were made for: a walk
    // over millions of nodes is made again only when what it depends on changes. Appending a
    // node drops them.
    struct Sums {
        std::uint64_t key = 0;
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        bool valid = false;
    };
    Sums& sums() const { return sums_; }

    // Bytes the store holds on the heap, the nodes made by operator[] left out.
    std::size_t heap_bytes() const { return data_.capacity() + 4 * blocks_.capacity(); }

    friend bool operator==(const ChartNodes& a, const std::vector<ChartNode>& b);

private:
    friend struct ChartList;
    friend class archive_detail::ChartReader;
    static constexpr std::size_t kBlockNodes = 16;

    // The links of one node, read in order.
    struct Links {
        const std::uint8_t* at = nullptr;
        const std::uint8_t* end = nullptr;
        bool next(std::int32_t& link);
    };

    static std::uint64_t load_word(const std::uint8_t* p) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    std::size_t place(std::size_t i) const;
    // Inline: a walk over tens of millions of nodes reads one after another.
    [[gnu::always_inline]] Fields fields_at(std::size_t at) const {
        using archive_detail::get_varint;
        using archive_detail::unzigzag;
        Fields f;
        const std::uint8_t* const base = data_.data();
        const std::uint8_t* p = base + at;
        f.flags = *p++;
        if (f.flags == 0) {
            f.end = at + 1;
            return f;
        }
        if ((f.flags & 1u) != 0) f.number = unzigzag(get_varint(p));
        if ((f.flags & 2u) != 0) f.flag_bits = unzigzag(get_varint(p));
        if ((f.flags & 4u) != 0) f.x = unzigzag(get_varint(p));
        if ((f.flags & 8u) != 0) f.y = unzigzag(get_varint(p));
        if ((f.flags & 16u) != 0) {
            const std::uint64_t length = get_varint(p);
            f.tail = static_cast<std::size_t>(p - base);
            f.end = f.tail + static_cast<std::size_t>(length);
        } else {
            f.end = static_cast<std::size_t>(p - base);
        }
        return f;
    }
    void build_number_index() const;
    Links links_of(std::size_t i) const;
    std::string text_of(std::string_view raw, bool utf8, bool drop_mark) const;
    void start_node();

    std::vector<std::uint8_t> data_;
    std::vector<std::uint32_t> blocks_;  // where every 16th node starts in data_
    std::size_t count_ = 0;
    std::size_t link_count_ = 0;
    // How the file's texts decode: with the file's verdict, else each on its own.
    std::optional<TextEncoding> verdict_;
    mutable std::unordered_map<std::size_t, ChartNode> made_;
    // The first node of each number, made at the first search: open addressing over
    // (number, node) pairs, a slot per distinct number or two. Empty slots hold node index ~0.
    mutable Sums sums_;
    mutable std::vector<std::uint64_t> first_of_;
    // About how many distinct numbers a chart read from a file holds, counted as it was read, so
    // that the table is made at its size at once; 0 for a chart made by code.
    std::size_t number_hint_ = 0;
    mutable bool indexed_ = false;
};

// One chart file. Parsing is lenient and never fails; the Result leaves room for callers that
// chain it with file reads.
struct ChartList {
    ChartNodes records;
    std::int32_t chart_index = 0;       // as the caller gave it
    std::int32_t block_size = 0;        // numbers available per chart, as the caller gave it
    std::int32_t leading_number = 1800;  // the file's first token when it is a number above 1800
    // The largest of chart_index * block_size (32-bit, wrapping) and every record number.
    std::int32_t max_number = 0;

    static Result<ChartList> parse(ByteView bytes, std::int32_t chart_index, bool inverted,
                                   std::int32_t block_size);
    // The same, taking the file's bytes over: the text is kept once while the nodes are read.
    static Result<ChartList> from_file(Bytes&& bytes, std::int32_t chart_index, bool inverted,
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
