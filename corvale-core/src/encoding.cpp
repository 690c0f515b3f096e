#include "corvale/core/encoding.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "corvale/core/codec.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/utf8.hpp"
#include "generated/encoding_tables.hpp"

namespace corvale {

SjisExtTable::SjisExtTable(std::vector<char32_t> entries)
    : entries_(std::make_shared<const std::vector<char32_t>>(std::move(entries))) {}

SjisExtTable SjisExtTable::from_utf16le(ByteView bytes) {
    // A pair's index is at most (60 rows of leads) x (58 trail columns): entries past those are
    // never looked up, so a table file of millions of units keeps only the ones that can be.
    constexpr std::size_t kReachable = 60 * 58;
    std::vector<char32_t> entries;
    entries.reserve(std::min(bytes.size() / 2, kReachable));
    char32_t pending_high = 0;
    for (std::size_t i = 0; i + 1 < bytes.size() && entries.size() < kReachable; i += 2) {
        char32_t unit = le::load_u16(bytes.data() + i);
        if (pending_high != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                entries.push_back(0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00));
                pending_high = 0;
                continue;
            }
            entries.push_back(0xFFFD);
            pending_high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pending_high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            entries.push_back(0xFFFD);
        } else {
            entries.push_back(unit);
        }
    }
    if (pending_high != 0) entries.push_back(0xFFFD);
    return SjisExtTable(std::move(entries));
}

namespace encoding {
namespace {

using codec::Codec;

ByteView cut_at_nul(ByteView bytes) {
    if (bytes.size() <= 16) {  // a name: a call to memchr costs more than the look
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == 0) return bytes.first(i);
        }
        return bytes;
    }
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    if (nul == nullptr) return bytes;
    return bytes.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes.data()));
}

// Word-at-a-time tests on up to eight bytes read as one little-endian number, for names: a
// loop per byte over each name, for each question asked of it, took most of a name's choice.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// 0x80 in each byte of x that equals c, and nothing elsewhere.
constexpr std::uint64_t bytes_equal(std::uint64_t x, std::uint8_t c) {
    const std::uint64_t y = x ^ (kOnes * c);
    return ~(((y & ~kHighBits) + ~kHighBits) | y) & kHighBits;
}

// Up to eight bytes, zero-padded.
std::uint64_t load_word(ByteView b) {
    std::uint64_t word = 0;
    if (b.size() == 8) {
        std::memcpy(&word, b.data(), 8);
    } else {
        for (std::size_t i = 0; i < b.size(); ++i) word |= std::uint64_t{b[i]} << (8 * i);
    }
    return word;
}

// Bytes of the word before its first zero byte (8 when it has none).
std::size_t length_before_nul(std::uint64_t word) {
    // The lowest flagged byte is the first zero; a flag above it may be false.
    const std::uint64_t zero = (word - kOnes) & ~word & kHighBits;
    return zero == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(zero)) / 8;
}

// How many bytes of the flags (each 0x80 or 0) are set: a sum of bytes by one multiplication,
// where std::popcount is a library call on the baseline instruction set.
std::uint64_t count_flags(std::uint64_t flags) { return ((flags >> 7) * kOnes) >> 56; }

// Bit k set when byte k of the flags (each 0x80 or 0) is set.
unsigned gather_flags(std::uint64_t flags) {
    return static_cast<unsigned>(((flags >> 7) * 0x0102040810204080ull) >> 56);
}

Codec codec_of(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::ShiftJis:
            return Codec::ShiftJis;
        case TextEncoding::EucKr:
            return Codec::EucKr;
        case TextEncoding::Windows1251:
            return Codec::Windows1251;
        case TextEncoding::Gb18030:
            return Codec::Gb18030;
        case TextEncoding::Utf8:
            return Codec::Utf8;
    }
    return Codec::ShiftJis;
}

bool starts_with_utf8_bom(ByteView b) {
    return b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
}

// The codec a reading in `fallback` uses and the bytes it reads: a byte-order mark names
// another codec, and is not read.
struct Marked {
    Codec codec;
    ByteView bytes;
};

Marked behind_mark(Codec fallback, ByteView b) {
    if (starts_with_utf8_bom(b)) return {Codec::Utf8, b.subspan(3)};
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return {Codec::Utf16Le, b.subspan(2)};
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return {Codec::Utf16Be, b.subspan(2)};
    return {fallback, b};
}

// Reads bytes in the given encoding unless a byte-order mark names another one; appends the
// text to out and returns whether anything was replaced.
bool read_append(Codec fallback, ByteView b, std::string& out) {
    const Marked m = behind_mark(fallback, b);
    return codec::decode_append(m.codec, m.bytes, out);
}

codec::Decoded read(Codec fallback, ByteView b) {
    codec::Decoded d;
    d.had_errors = read_append(fallback, b, d.text);
    return d;
}

// Calls f with each code point of text that the decoders produced (valid UTF-8).
template <typename F>
void for_each_code_point(std::string_view text, F&& f) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t b = p[i];
        char32_t cp;
        if (b < 0x80) {
            cp = b;
            i += 1;
        } else if (b < 0xE0 && i + 1 < n) {
            cp = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (b < 0xF0 && i + 2 < n) {
            cp = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
        } else if (i + 3 < n) {
            cp = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
                 (p[i + 3] & 0x3F);
            i += 4;
        } else {
            break;
        }
        f(cp);
    }
}

bool is_kana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }
bool is_half_katakana(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }
bool is_cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }
bool is_hangul(char32_t c) { return c >= 0xAC00 && c <= 0xD7AF; }
bool is_ideograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

bool is_east_asian(char32_t c) {
    return is_kana(c) || (c >= 0x3130 && c <= 0x318F) || is_ideograph(c) || is_hangul(c) ||
           (c >= 0x1100 && c <= 0x11FF);
}

constexpr char32_t kCyrillicVowels[] = {
    0x0401, 0x0410, 0x0415, 0x0418, 0x041E, 0x0423, 0x042B, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0435, 0x0438, 0x043E, 0x0443, 0x044B, 0x044D, 0x044E, 0x044F, 0x0451,
};

// The syllables that make up most of ordinary Korean prose (particles, endings, common nouns).
constexpr char32_t kCommonHangul[] = {
    0xAC00, 0xAC01, 0xAC19, 0xAC70, 0xAC83, 0xACE0, 0xAD6D, 0xADF8, 0xAE30, 0xAE4C,
    0xB098, 0xB0B4, 0xB124, 0xB155, 0xB294, 0xB298, 0xB2C8, 0xB2E4, 0xB300, 0xB3C4,
    0xB77C, 0xB85C, 0xB97C, 0xB9AC, 0xB9C8, 0xB9CC, 0xB9D0, 0xBB34, 0xBCF4, 0xC0AC,
    0xC0DD, 0xC11C, 0xC138, 0xC218, 0xC2DC, 0xC544, 0xC548, 0xC57C, 0xC5B4, 0xC5C6,
    0xC5D0, 0xC624, 0xC694, 0xC6B0, 0xC740, 0xC744, 0xC758, 0xC774, 0xC77C, 0xC788,
    0xC790, 0xC815, 0xC9C0, 0xD30C, 0xD558, 0xD55C, 0xD574,
};
static_assert(sizeof kCommonHangul / sizeof kCommonHangul[0] == 57);

bool is_cyrillic_vowel(char32_t c) {
    return std::binary_search(std::begin(kCyrillicVowels), std::end(kCyrillicVowels), c);
}

// One bit per Hangul syllable, set for the common ones: a test per syllable with no search.
constexpr std::size_t kHangulWords = (0xD7AF - 0xAC00) / 64 + 1;
constexpr std::array<std::uint64_t, kHangulWords> kCommonHangulBits = [] {
    std::array<std::uint64_t, kHangulWords> bits{};
    for (char32_t c : kCommonHangul) bits[(c - 0xAC00) / 64] |= std::uint64_t{1} << ((c - 0xAC00) % 64);
    return bits;
}();

// c is a Hangul syllable.
bool is_common_hangul(char32_t c) {
    return (kCommonHangulBits[(c - 0xAC00) / 64] >> ((c - 0xAC00) % 64) & 1) != 0;
}

// Letter counts of valid UTF-8 text, as the UTF-8 decisions use them.
struct Utf8Letters {
    std::uint64_t east_asian = 0;
    std::uint64_t cyrillic = 0;
    std::uint64_t vowels = 0;
};

void count_letter(Utf8Letters& counts, char32_t c) {
    if (is_east_asian(c)) {
        ++counts.east_asian;
    } else if (is_cyrillic(c)) {
        ++counts.cyrillic;
        if (is_cyrillic_vowel(c)) ++counts.vowels;
    }
}

Utf8Letters count_utf8_letters(std::string_view text) {
    Utf8Letters counts;
    for_each_code_point(text, [&](char32_t c) { count_letter(counts, c); });
    return counts;
}

// Kana are U+3040..U+30FF, whose UTF-8 forms all start E3 81..E3 83.
bool contains_kana(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    if (n <= 64) {  // a name's reading: looked at a word at a time, past no E3 mostly
        for (std::size_t at = 0; at < n; at += 8) {
            if (bytes_equal(load_word(ByteView(p + at, std::min<std::size_t>(8, n - at))), 0xE3) == 0) continue;
            for (std::size_t i = at; i < std::min(at + 8, n - 1); ++i) {
                if (p[i] == 0xE3 && p[i + 1] >= 0x81 && p[i + 1] <= 0x83) return true;
            }
        }
        return false;
    }
    const void* hit;
    std::size_t i = 0;
    while (i < n && (hit = std::memchr(p + i, 0xE3, n - i)) != nullptr) {
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
        if (i + 1 < n && p[i + 1] >= 0x81 && p[i + 1] <= 0x83) return true;
        ++i;
    }
    return false;
}

std::uint64_t longest_half_katakana_run(std::string_view text) {
    std::uint64_t best = 0, run = 0;
    for_each_code_point(text, [&](char32_t c) {
        if (is_half_katakana(c)) {
            best = std::max(best, ++run);
        } else {
            run = 0;
        }
    });
    return best;
}

struct ByteStats {
    std::uint64_t high = 0;
    std::uint64_t cyrillic_bytes = 0;
    std::uint64_t lower_bytes = 0;
    std::uint64_t top_bytes = 0;
    bool odd_run = false;
};

// Counted without branches: in text of unknown encoding whether a byte is high is a coin toss
// the processor cannot predict. Every byte counted below but `high` is itself high.
ByteStats byte_stats(ByteView b) {
    ByteStats s;
    std::uint64_t run = 0;
    std::uint64_t odd = 0;
    for (std::uint8_t c : b) {
        const std::uint64_t high = c >> 7;
        s.high += high;
        s.cyrillic_bytes += static_cast<std::uint64_t>((c >= 0xC0) | (c == 0xA8) | (c == 0xB8));
        s.lower_bytes += static_cast<std::uint64_t>((c >= 0xE0) | (c == 0xB8));
        s.top_bytes += static_cast<std::uint64_t>(c >= 0xF0);
        odd |= (high ^ 1) & run;  // a low byte ends a run of odd length
        run = (run + 1) * high;
    }
    odd |= run;
    s.odd_run = (odd & 1) != 0;
    return s;
}

// Per mask of which of eight bytes are high (bit k for byte k): whether a run of high bytes has
// odd length. A byte past the text is zero, low, so it ends the last run as the end does.
constexpr std::array<bool, 256> kOddRuns = [] {
    std::array<bool, 256> odd{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned run = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if ((mask >> k & 1) != 0) {
                ++run;
            } else {
                odd[mask] = odd[mask] || run % 2 == 1;
                run = 0;
            }
        }
        odd[mask] = odd[mask] || run % 2 == 1;
    }
    return odd;
}();

// byte_stats of up to eight bytes, zero-padded in one word.
ByteStats byte_stats_of_word(std::uint64_t w) {
    const std::uint64_t high = w & kHighBits;
    const std::uint64_t from_c0 = high & (w << 1);
    const std::uint64_t from_e0 = from_c0 & (w << 2);
    const std::uint64_t from_f0 = from_e0 & (w << 3);
    const std::uint64_t b8 = bytes_equal(w, 0xB8);
    ByteStats s;
    s.high = count_flags(high);
    s.cyrillic_bytes = count_flags(from_c0 | bytes_equal(w, 0xA8) | b8);
    s.lower_bytes = count_flags(from_e0 | b8);
    s.top_bytes = count_flags(from_f0);
    s.odd_run = kOddRuns[gather_flags(high)];
    return s;
}

struct KoreanStats {
    bool errors = false;
    std::uint64_t hangul = 0;
    std::uint64_t common = 0;
    std::uint64_t percent = 0;
};

// The scoring passes decode into a buffer per thread that keeps its room between calls, so
// scoring many short names allocates nothing; the text stays there for an answer that needs it.
enum class Trial { Korean, Chinese };

// The buffer as the last trial left it.
std::string& trial_buffer(Trial which) {
    thread_local std::string texts[2];
    return texts[static_cast<int>(which)];
}

std::string& trial_text(Trial which) {
    std::string& text = trial_buffer(which);
    text.clear();
    return text;
}

// A reading of a text: its UTF-8 and whether anything in it was replaced.
struct ReadingText {
    std::string_view text;
    bool errors = false;
};

KoreanStats korean_stats(ReadingText korean) {
    KoreanStats s;
    s.errors = korean.errors;
    for_each_code_point(korean.text, [&](char32_t c) {
        if (is_hangul(c)) {
            ++s.hangul;
            if (is_common_hangul(c)) ++s.common;
        }
    });
    s.percent = s.hangul == 0 ? 0 : s.common * 100 / s.hangul;
    return s;
}

KoreanStats korean_stats(ByteView b, std::string& text) {
    const bool errors = read_append(Codec::EucKr, b, text);
    return korean_stats({text, errors});
}

bool has_cyrillic_share(const ByteStats& s, std::uint64_t minimum) {
    return s.cyrillic_bytes >= minimum && s.cyrillic_bytes * 100 >= s.high * 80;
}

void assign_text(std::string& out, ByteView b) {
    large_pages::reserve(out, b.size());
    out.assign(as_chars(b));
}

std::string to_string(ByteView b) {
    std::string text;
    assign_text(text, b);
    return text;
}

std::string read_text(Codec codec, ByteView b) { return read(codec, b).text; }

}  // namespace

std::string decode_with(TextEncoding encoding, ByteView bytes) {
    ByteView b = cut_at_nul(bytes);
    std::string out;
    if (encoding == TextEncoding::Utf8) {
        // No mark check here: a leading EF BB BF stays as U+FEFF.
        codec::decode_append(Codec::Utf8, b, out);
    } else {
        read_append(codec_of(encoding), b, out);
    }
    return out;
}

namespace {

void count_gb18030_pairs(ByteView b, Gb18030Score& score);

// b holds no NUL; chinese is its GB18030 reading.
Gb18030Score gb18030_score(ByteView b, ReadingText chinese) {
    Gb18030Score score;
    score.had_errors = chinese.errors;
    // U+4E00..U+9FFF are the three-byte forms led by E4 B8..E4 BF or by E5..E9; in valid UTF-8
    // those bytes lead a whole form wherever they stand, so each is counted where it is, without
    // walking the text code point by code point.
    const auto* p = reinterpret_cast<const std::uint8_t*>(chinese.text.data());
    const std::size_t n = chinese.text.size();
    std::uint32_t ideographs = 0;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        ideographs += static_cast<std::uint32_t>((static_cast<unsigned>(p[i]) - 0xE5u < 5u) | ((p[i] == 0xE4) & (p[i + 1] >= 0xB8)));
    }
    score.ideographs = ideographs;
    count_gb18030_pairs(b, score);
    return score;
}

// The pairs of b's bytes that GB2312 text is made of: level-1 ideographs and punctuation.
void count_gb18030_pairs(ByteView b, Gb18030Score& score) {
    // Punctuation after A3: A1, A8, A9, AC, BA, BB, BF, as bits above A1.
    constexpr std::uint32_t kA3Punctuation = 1u << 0 | 1u << 7 | 1u << 8 | 1u << 11 | 1u << 25 | 1u << 26 | 1u << 30;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i + 1 < n) {
        const std::uint8_t c = b[i];
        if (c < 0x81) {
            ++i;
            continue;
        }
        const std::uint8_t d = b[i + 1];
        i += 2;
        // Counted without branches: in random high bytes which pair is which is a coin toss.
        const std::uint32_t above_a1 = d - 0xA1u;
        score.level1_pairs += static_cast<std::uint32_t>((c >= 0xB0) & (c <= 0xD7) & (d >= 0xA1) & (d <= 0xFE));
        score.punctuation_pairs += static_cast<std::uint32_t>(
            ((c == 0xA1) & (d >= 0xA2) & (d <= 0xBF)) |
            ((c == 0xA3) & (above_a1 < 31) & ((kA3Punctuation >> (above_a1 & 31)) & 1)));
    }
}

// The same, text receiving the reading.
Gb18030Score gb18030_score(ByteView b, std::string& text) {
    const bool errors = read_append(Codec::Gb18030, b, text);
    return gb18030_score(b, {text, errors});
}

}  // namespace

Gb18030Score score_gb18030(ByteView bytes) {
    return gb18030_score(cut_at_nul(bytes), trial_text(Trial::Chinese));
}

namespace {

// The readings decode_auto chooses between. A byte-order mark overrides every legacy reading.
enum class Reading { Utf8AsIs, ShiftJis, Windows1251, Gb18030, EucKr };

// What the choice asks first of the Shift_JIS reading: whether anything in it was replaced,
// and whether it holds kana.
struct SjisMarks {
    bool errors = false;
    bool kana = false;
};

// The letter counts of b when it is valid UTF-8, checked and counted in one walk.
std::optional<Utf8Letters> valid_utf8_letters(ByteView b) {
    Utf8Letters counts;
    const std::uint8_t* p = b.data();
    const std::size_t n = b.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const utf8::Step step = utf8::step(p + i, n - i);
        if (step.length == 0) return std::nullopt;
        i += step.length;
        count_letter(counts, step.code_point);
    }
    return counts;
}

// decode_auto's choice for b (no NUL, not all ASCII, not UTF-8 behind its mark), given its
// readings: `readings.sjis_marks()` first, then `sjis_half_run()` and the trial readings'
// `korean_stats()` and `chinese_score()`, each at most once and only when the choice turns on it.
template <typename Readings>
Reading choose_reading(ByteView b, Readings& readings) {
    const SjisMarks sjis = readings.sjis_marks();
    const bool sjis_errors = sjis.errors;
    const bool has_kana = sjis.kana;

    if (const std::optional<Utf8Letters> letters = valid_utf8_letters(b)) {
        if (sjis_errors || (letters->east_asian > 0 && !has_kana) ||
            (letters->east_asian == 0 && letters->vowels >= 1 && letters->cyrillic >= 2 && !has_kana)) {
            return Reading::Utf8AsIs;
        }
    }

    if (!sjis_errors && (has_kana || readings.sjis_half_run() < 3)) return Reading::ShiftJis;

    const ByteStats bs = readings.byte_stats();
    // Cyrillic-looking bytes with one of F0 and above or a run of high bytes of odd length are
    // Windows-1251 whatever the trial readings say.
    const bool cyrillic = has_cyrillic_share(bs, 2) && (bs.lower_bytes >= 2 || sjis_errors);
    if (cyrillic && (bs.top_bytes >= 1 || bs.odd_run)) return Reading::Windows1251;

    const KoreanStats kr = readings.korean_stats();
    // Below, Korean that is broken or has under two Hangul loses, and then an odd run of high
    // bytes means Shift_JIS before the Chinese reading has a say.
    if ((kr.hangul <= 1 || kr.errors) && bs.odd_run) return Reading::ShiftJis;

    const Gb18030Score gb = readings.chinese_score();

    if (cyrillic && ((gb.had_errors && kr.errors) || (gb.level1_pairs == 0 && kr.hangul == 0))) {
        return Reading::Windows1251;
    }

    bool gb_strong;
    if (gb.level1_pairs >= 2 || (gb.level1_pairs == 1 && gb.punctuation_pairs >= 1)) {
        gb_strong = sjis_errors || gb.level1_pairs >= 4 || gb.punctuation_pairs >= 1;
    } else {
        gb_strong = sjis_errors && gb.ideographs >= 2;
    }

    if (kr.hangul <= 1 || kr.errors) {
        if (bs.odd_run || gb.had_errors) return Reading::ShiftJis;
        return gb_strong ? Reading::Gb18030 : Reading::ShiftJis;
    }

    const bool has_space = std::memchr(b.data(), 0x20, b.size()) != nullptr;
    const bool kr_strong = (kr.hangul == 2 && kr.common >= 2) ||
                           (kr.hangul >= 3 && (kr.percent >= 20 || (kr.common >= 1 && has_space)));
    const bool kr_weak = kr.hangul >= 3 && (kr.common >= 1 || has_space);

    if (bs.odd_run || gb.had_errors) {
        if ((gb.had_errors && sjis_errors) || kr_strong || kr_weak) return Reading::EucKr;
        return Reading::ShiftJis;
    }
    if (gb_strong && !kr_strong) return Reading::Gb18030;
    if (kr_strong) {
        return gb_strong && kr.percent < 15 ? Reading::Gb18030 : Reading::EucKr;
    }
    if (kr_weak) return Reading::EucKr;
    return Reading::ShiftJis;
}

// Readings into strings: the Shift_JIS one into the caller's, the trial ones into their
// per-thread buffers, where an answer that is one of them finds it.
class StringReadings {
public:
    StringReadings(ByteView b, std::string& sjis) : b_(b), sjis_(sjis) {}

    SjisMarks sjis_marks() {
        const bool errors = read_append(Codec::ShiftJis, b_, sjis_);
        return {errors, contains_kana(sjis_)};
    }
    std::uint64_t sjis_half_run() const { return longest_half_katakana_run(sjis_); }
    ByteStats byte_stats() const { return encoding::byte_stats(b_); }
    KoreanStats korean_stats() { return encoding::korean_stats(b_, trial_text(Trial::Korean)); }
    Gb18030Score chinese_score() { return gb18030_score(b_, trial_text(Trial::Chinese)); }

private:
    ByteView b_;
    std::string& sjis_;
};

// What a pair of bytes is in the Korean reading, for statistics taken from the bytes.
enum PairClass : std::uint8_t { kUnmapped, kMapped, kCounted, kCommon };

// Per EUC-KR pointer: kCounted for a Hangul syllable, kCommon for a common one.
const std::array<std::uint8_t, codec::tables::kEucKrSize>& korean_pairs() {
    static const auto classes = [] {
        std::array<std::uint8_t, codec::tables::kEucKrSize> c{};
        for (std::size_t p = 0; p < c.size(); ++p) {
            const char32_t cp = codec::tables::kEucKr[p];
            c[p] = cp == 0 ? kUnmapped : !is_hangul(cp) ? kMapped : is_common_hangul(cp) ? kCommon : kCounted;
        }
        return c;
    }();
    return classes;
}

// korean_stats of b's EUC-KR reading (b has no mark), read off the bytes as the decoder steps
// through them, without the text.
KoreanStats korean_stats_of_bytes(ByteView b) {
    const auto& classes = korean_pairs();
    KoreanStats s;
    const std::uint8_t* p = b.data();
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c == 0x80 || c == 0xFF || i + 1 == n) {
            s.errors = true;
            ++i;
            continue;
        }
        const std::uint8_t t = p[i + 1];
        if (t >= 0x41 && t <= 0xFE) {
            const std::uint8_t k = classes[(c - 0x81) * 190u + (t - 0x41u)];
            if (k != kUnmapped) {
                s.hangul += k >= kCounted;
                s.common += k == kCommon;
                i += 2;
                continue;
            }
        }
        s.errors = true;
        i += t < 0x80 ? 1 : 2;
    }
    s.percent = s.hangul == 0 ? 0 : s.common * 100 / s.hangul;
    return s;
}

// What each Shift_JIS character is to the choice: none (the bytes fail), another character,
// kana, or half-width katakana. Taken from the decoder itself, one character at a time, once.
enum SjisClass : std::uint8_t { kFails, kOther, kKana, kHalfWidth };

bool is_sjis_lead(std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
std::size_t sjis_lead_slot(std::uint8_t c) { return c <= 0x9F ? c - 0x81u : c - 0xE0u + 31; }

struct SjisClasses {
    std::uint8_t single[256];     // a byte that leads no pair, on its own
    std::uint8_t pair[60 * 256];  // a lead byte's slot, then the byte after it
};

const SjisClasses& sjis_classes() {
    static const SjisClasses* classes = [] {
        auto* c = new SjisClasses{};
        const auto class_of = [](std::initializer_list<std::uint8_t> bytes) {
            const std::uint8_t in[2] = {*bytes.begin(), bytes.size() > 1 ? *(bytes.begin() + 1) : std::uint8_t{0}};
            char text[2 * codec::kMaxOutPerByte + codec::kDecodeSlack];
            bool errors = false;
            const std::size_t n = codec::decode_into(Codec::ShiftJis, ByteView(in, bytes.size()), text, errors);
            if (errors) return kFails;
            std::uint8_t k = kOther;
            for_each_code_point(std::string_view(text, n), [&](char32_t cp) {
                k = is_kana(cp) ? kKana : is_half_katakana(cp) ? kHalfWidth : kOther;
            });
            return static_cast<SjisClass>(k);
        };
        for (unsigned b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            if (!is_sjis_lead(byte)) c->single[b] = class_of({byte});
            if (!is_sjis_lead(byte)) continue;
            for (unsigned t = 0; t < 256; ++t) {
                c->pair[sjis_lead_slot(byte) * 256 + t] = class_of({byte, static_cast<std::uint8_t>(t)});
            }
        }
        return c;
    }();
    return *classes;
}

// The Shift_JIS reading's marks and longest half-width katakana run (b has no mark), read off
// the bytes as the decoder steps through them, without the text.
struct SjisByteMarks {
    SjisMarks marks;
    std::uint64_t longest_half_run = 0;
};

SjisByteMarks sjis_marks_of_bytes(ByteView b) {
    const SjisClasses& classes = sjis_classes();
    SjisByteMarks m;
    std::uint64_t run = 0;
    const std::uint8_t* p = b.data();
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = p[i];
        std::uint8_t k;
        if (c < 0x80) {
            k = kOther;
            ++i;
        } else if (!is_sjis_lead(c)) {
            k = classes.single[c];
            ++i;
        } else if (i + 1 == n) {
            k = kFails;
            ++i;
        } else {
            const std::uint8_t t = p[i + 1];
            k = classes.pair[sjis_lead_slot(c) * 256 + t];
            // A failed pair with an ASCII second byte leaves that byte to be read again.
            i += k == kFails && t < 0x80 ? 1 : 2;
        }
        m.marks.errors |= k == kFails;
        m.marks.kana |= k == kKana;
        run = k == kHalfWidth ? run + 1 : 0;
        m.longest_half_run = std::max(m.longest_half_run, run);
    }
    return m;
}

// A text this short is chosen for on the stack: names and tokens, decoded by the million from
// a table at its cap, cost no string of their own for each reading weighed, and the Korean
// reading of a text with no mark, seldom the answer, is weighed from the bytes and made only
// as one.
constexpr std::size_t kShortText = 64;

class StackReadings {
public:
    explicit StackReadings(ByteView b) : b_(b), marked_(behind_mark(Codec::ShiftJis, b).codec != Codec::ShiftJis) {}

    ByteStats byte_stats() const { return b_.size() <= 8 ? byte_stats_of_word(load_word(b_)) : encoding::byte_stats(b_); }

    // Without a mark the Shift_JIS reading is weighed from the bytes too, and made as an answer.
    SjisMarks sjis_marks() {
        if (!marked_) {
            const SjisByteMarks m = sjis_marks_of_bytes(b_);
            half_run_ = m.longest_half_run;
            return m.marks;
        }
        bool errors = false;
        const std::size_t size = read(Codec::ShiftJis, trial_, errors);
        const std::string_view text(trial_, size);
        half_run_ = longest_half_katakana_run(text);
        return {errors, contains_kana(text)};
    }
    std::uint64_t sjis_half_run() const { return half_run_; }
    KoreanStats korean_stats() {
        if (!marked_) return korean_stats_of_bytes(b_);
        bool errors = false;
        const std::size_t size = read(Codec::EucKr, trial_, errors);
        return encoding::korean_stats(ReadingText{std::string_view(trial_, size), errors});
    }
    // The Chinese reading is made whole: in a table of random high-byte names it is the answer
    // more often than not.
    Gb18030Score chinese_score() {
        bool errors = false;
        chinese_size_ = read(Codec::Gb18030, chinese_, errors);
        return gb18030_score(b_, ReadingText{std::string_view(chinese_, chinese_size_), errors});
    }

    // The Chinese reading made before, then the others as answers.
    std::string_view chinese_text() const { return {chinese_, chinese_size_}; }
    void assign_reading(Codec codec, std::string& out) {
        bool errors = false;
        out.assign(trial_, read(codec, trial_, errors));
    }

private:
    std::size_t read(Codec fallback, char* into, bool& errors) const {
        const Marked m = behind_mark(fallback, b_);
        return codec::decode_into(m.codec, m.bytes, into, errors);
    }

    ByteView b_;
    bool marked_;
    std::uint64_t half_run_ = 0;
    std::size_t chinese_size_ = 0;
    char chinese_[kShortText * codec::kMaxOutPerByte + codec::kDecodeSlack];
    char trial_[kShortText * codec::kMaxOutPerByte + codec::kDecodeSlack];
};

// The choice is made on at most this much of a text: the file-wide detection reads no more, and
// a value of megabytes would otherwise be decoded whole three ways at once to choose.
constexpr std::size_t kChoiceBytes = std::size_t{16} << 10;

// The start of b the choice is made on: at most kChoiceBytes, cut where no reading has a
// character open, so that the sample reads as the start of the whole text does. After a byte
// below 0x30 every reading is clean: none takes one as a trail byte. Without one near the end,
// valid UTF-8 is cut before a sequence, and otherwise the cut keeps the run of high bytes at the
// end an even length, the double-byte readings' pairs whole.
ByteView choice_sample(ByteView b) {
    constexpr std::size_t kLookBack = 4096;
    for (std::size_t cut = kChoiceBytes; cut > kChoiceBytes - kLookBack; --cut) {
        if (b[cut - 1] < 0x30) return b.first(cut);
    }
    std::size_t cut = kChoiceBytes;
    for (int back = 0; back < 3 && (b[cut] & 0xC0) == 0x80; ++back) --cut;
    if (utf8::is_valid(b.first(cut))) return b.first(cut);
    cut = kChoiceBytes;
    std::size_t high_run = 0;
    while (high_run < cut && b[cut - 1 - high_run] >= 0x80) ++high_run;
    return b.first(cut - high_run % 2);
}

}  // namespace

void decode_auto_into(ByteView bytes, std::string& out) {
    ByteView b;
    bool all_ascii;
    if (bytes.size() <= 8) {
        const std::uint64_t word = load_word(bytes);
        b = bytes.first(std::min(bytes.size(), length_before_nul(word)));
        all_ascii = (word & kHighBits & ((b.size() == 8 ? 0 : std::uint64_t{1} << (8 * b.size())) - 1)) == 0;
    } else {
        b = cut_at_nul(bytes);
        all_ascii = std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c < 0x80; });
    }
    if (all_ascii) {
        assign_text(out, b);
        return;
    }
    if (starts_with_utf8_bom(b) && utf8::is_valid(b.subspan(3))) {
        assign_text(out, b.subspan(3));
        return;
    }

    if (b.size() <= kShortText) {
        StackReadings readings(b);
        const Reading reading = choose_reading(b, readings);
        switch (reading) {
            case Reading::Utf8AsIs:
                out.assign(as_chars(b));
                return;
            case Reading::ShiftJis:
                readings.assign_reading(Codec::ShiftJis, out);
                return;
            case Reading::Windows1251:
                readings.assign_reading(Codec::Windows1251, out);
                return;
            case Reading::Gb18030:
                out.assign(readings.chinese_text());
                return;
            case Reading::EucKr:
                readings.assign_reading(Codec::EucKr, out);
                return;
        }
    }

    if (b.size() > kChoiceBytes) {
        // Chosen on the start of the text, decoded once: the text plus its one reading is the
        // most it costs. A long text whose UTF-8 breaks past the sample is read as UTF-8 with
        // the breaks replaced, so the result stays valid.
        std::string sample_sjis;
        StringReadings readings(choice_sample(b), sample_sjis);
        const Reading reading = choose_reading(choice_sample(b), readings);
        sample_sjis = std::string();
        switch (reading) {
            case Reading::Utf8AsIs:
                out = utf8::is_valid(b) ? to_string(b) : read_text(Codec::Utf8, b);
                return;
            case Reading::ShiftJis:
                out = read_text(Codec::ShiftJis, b);
                return;
            case Reading::Windows1251:
                out = read_text(Codec::Windows1251, b);
                return;
            case Reading::Gb18030:
                out = read_text(Codec::Gb18030, b);
                return;
            case Reading::EucKr:
                out = read_text(Codec::EucKr, b);
                return;
        }
    }

    std::string sjis;
    StringReadings readings(b, sjis);
    switch (choose_reading(b, readings)) {
        case Reading::Utf8AsIs:
            out = to_string(b);
            return;
        case Reading::ShiftJis:
            out = std::move(sjis);
            return;
        case Reading::Windows1251:
            out = read_text(Codec::Windows1251, b);
            return;
        // The trial readings double as the answer when it is Korean or Chinese.
        case Reading::Gb18030:
            out = trial_buffer(Trial::Chinese);
            return;
        case Reading::EucKr:
            out = trial_buffer(Trial::Korean);
            return;
    }
}

std::string decode_auto(ByteView bytes) {
    std::string out;
    decode_auto_into(bytes, out);
    return out;
}

namespace {

// The length of text's first `keep` bytes or fewer, ending where a character ends (text is
// valid UTF-8).
std::size_t whole_characters(std::string_view text, std::size_t keep) {
    if (text.size() <= keep) return text.size();
    std::size_t end = keep;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

DecodedStart decode_auto_start(ByteView bytes, std::size_t limit, std::size_t keep) {
    const ByteView b = cut_at_nul(bytes);
    DecodedStart start;
    // No reading gives less than a byte of UTF-8 for two of the text past a mark of at most three
    // bytes (UTF-16 units, which here never hold a zero byte, and four-byte GB18030 forms give
    // the least), so a text longer than this decodes past the limit whatever it holds.
    if (b.size() <= 2 * limit + 3 || b.size() <= kChoiceBytes) {
        decode_auto_into(b, start.text);
        start.length = start.text.size();
        if (start.text.size() <= limit) return start;
        start.longer = true;
        start.text.resize(whole_characters(start.text, keep));
        return start;
    }
    start.longer = true;
    start.length = b.size();
    // Every reading decodes a start of the text as the start of the whole: only its last
    // character may differ, cut where the part ends. The part gives at least keep + 8 bytes.
    const ByteView part = b.first(std::min(b.size(), 2 * keep + 16));
    if (std::all_of(part.begin(), part.end(), [](std::uint8_t c) { return c < 0x80; })) {
        // ASCII reads the same in every reading and the text has no mark.
        start.text.assign(as_chars(part.first(keep)));
        return start;
    }
    Codec codec = Codec::Utf8;
    if (starts_with_utf8_bom(b) && utf8::is_valid(b.subspan(3))) {
        start.text.assign(as_chars(part.subspan(3)));
    } else {
        // The choice decode_auto makes for a long text.
        std::string sample_sjis;
        StringReadings readings(choice_sample(b), sample_sjis);
        switch (choose_reading(choice_sample(b), readings)) {
            case Reading::Utf8AsIs: codec = Codec::Utf8; break;
            case Reading::ShiftJis: codec = Codec::ShiftJis; break;
            case Reading::Windows1251: codec = Codec::Windows1251; break;
            case Reading::Gb18030: codec = Codec::Gb18030; break;
            case Reading::EucKr: codec = Codec::EucKr; break;
        }
        start.text = read_text(codec, part);
    }
    // Drop the last character, which the part's end may have cut.
    std::size_t end = start.text.size();
    if (part.size() < b.size()) {
        while (end > 0 && (static_cast<unsigned char>(start.text[end - 1]) & 0xC0) == 0x80) --end;
        if (end > 0) --end;
    }
    start.text.resize(whole_characters(std::string_view(start.text).substr(0, end), keep));
    return start;
}

TextEncoding detect_encoding(std::span<const ByteView> strings) {
    constexpr std::size_t kSampleLimit = 16383;
    Bytes joined;
    bool bom_seen = false;
    for (ByteView s : strings) {
        ByteView b = cut_at_nul(s);
        if (starts_with_utf8_bom(b)) bom_seen = true;
        if (std::none_of(b.begin(), b.end(), [](std::uint8_t c) { return c >= 0x80; })) continue;
        // A string longer than the limit counts by its clean-cut start, as decode_auto chooses
        // a long text's reading: a message may be as long as the script, and the readings
        // below would each decode all of it.
        if (b.size() > kChoiceBytes) b = choice_sample(b);
        if (!joined.empty()) joined.push_back('\n');
        joined.insert(joined.end(), b.begin(), b.end());
        if (joined.size() > kSampleLimit) break;
    }
    if (joined.empty()) return TextEncoding::ShiftJis;
    if (bom_seen) return TextEncoding::Utf8;

    const ByteView j(joined);
    codec::Decoded dj = read(Codec::ShiftJis, j);
    std::uint64_t kana = 0, half = 0;
    for_each_code_point(dj.text, [&](char32_t c) {
        if (is_kana(c)) ++kana;
        if (is_half_katakana(c)) ++half;
    });
    const bool j_errors = dj.had_errors;

    if (utf8::is_valid(j)) {
        Utf8Letters letters = count_utf8_letters(as_chars(j));
        if (j_errors || (kana == 0 && letters.east_asian >= 2) ||
            (kana == 0 && letters.vowels >= 1 && letters.cyrillic >= 4)) {
            return TextEncoding::Utf8;
        }
    }

    if (kana >= 4 && half <= 2 * kana) return TextEncoding::ShiftJis;

    const ByteStats bs = byte_stats(j);
    const KoreanStats kr = korean_stats(j, trial_text(Trial::Korean));
    const Gb18030Score gb = gb18030_score(j, trial_text(Trial::Chinese));

    if (has_cyrillic_share(bs, 4) && (bs.lower_bytes >= 2 || j_errors) &&
        (bs.top_bytes >= 2 || bs.odd_run || (gb.had_errors && kr.errors))) {
        return TextEncoding::Windows1251;
    }

    const std::uint64_t gb_score =
        3ull * gb.level1_pairs + gb.ideographs + 4ull * gb.punctuation_pairs;
    const std::uint64_t kr_score =
        kr.hangul >= 1 && kr.percent >= 15 ? 3 * kr.hangul + 8 * kr.common : 4 * kr.common;

    if ((kana < 4 || (half > 2 * kana && gb.level1_pairs >= 4 * kana)) &&
        gb.level1_pairs + gb.punctuation_pairs >= 4 && !gb.had_errors && gb_score > kr_score) {
        return TextEncoding::Gb18030;
    }
    if (!kr.errors && kr.hangul >= 3 && kr.common >= 2 && kr_score >= gb_score) {
        return TextEncoding::EucKr;
    }
    if (gb.had_errors) {
        return gb.level1_pairs >= 4 * kana && half > 2 * kana && gb.level1_pairs >= 16 &&
                       gb_score > kr_score
                   ? TextEncoding::Gb18030
                   : TextEncoding::ShiftJis;
    }
    return kana == 0 && gb.ideographs >= 4 && (half >= 4 || j_errors) ? TextEncoding::Gb18030
                                                                       : TextEncoding::ShiftJis;
}

Bytes encode_sjis(std::string_view utf8) { return codec::encode_sjis(utf8); }

std::string decode_sjis_ext(ByteView bytes, const SjisExtTable& table) {
    ByteView b = cut_at_nul(bytes);
    if (table.empty()) return decode_auto(b);

    auto is_lead = [](std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    auto is_separator = [](std::uint8_t d) {
        return d == 0x09 || d == 0x0A || d == 0x0D || d == 0x20 || d == 0x2C;
    };

    // Ordinary bytes always form one contiguous run b[run_start, i): an extension pair ends it.
    std::string out;
    const std::size_t n = b.size();
    std::size_t run_start = 0;
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t c = b[i];
        if (!is_lead(c) || i + 1 == n) {
            ++i;
            continue;
        }
        std::uint8_t d = b[i + 1];
        if (d >= 0x40 || is_separator(d)) {
            i += ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFC)) ? 2 : 1;
            continue;
        }
        // d is 0x01..0x3F minus the five separators: 58 columns.
        std::size_t row = c <= 0x9F ? c - 0x81 : c - 0xE0 + 31;
        std::size_t column = d - 1;
        for (std::uint8_t s : {0x09, 0x0A, 0x0D, 0x20, 0x2C}) {
            if (s < d) --column;
        }
        std::size_t index = row * 58 + column;
        if (index >= table.size()) {
            ++i;
            continue;
        }
        if (i > run_start) read_append(Codec::ShiftJis, b.subspan(run_start, i - run_start), out);
        utf8::append(out, table[index]);
        i += 2;
        run_start = i;
    }
    if (n > run_start) read_append(Codec::ShiftJis, b.subspan(run_start, n - run_start), out);
    return out;
}

}  // namespace encoding
}  // namespace corvale
