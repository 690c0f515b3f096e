#include "corvale/core/codec.hpp"
#include "corvale/core/large_pages.hpp"

#include <algorithm>
#include <cstring>

#include "corvale/core/utf8.hpp"
#include "generated/encoding_tables.hpp"

namespace corvale::codec {
namespace {

using tables::kEucKr;
using tables::kGb18030;
using tables::kGb18030Ranges;
using tables::kJis0208;
using tables::kSjisEncode;
using tables::kWindows1251;

// The decoders index these tables with every pointer their byte ranges can form, unchecked.
static_assert(tables::kJis0208Size >= 60 * 188, "jis0208: 60 lead bytes of 188 trail bytes");
static_assert(tables::kEucKrSize >= 126 * 190, "euc-kr: 126 lead bytes of 190 trail bytes");
static_assert(tables::kGb18030Size >= 126 * 190, "gb18030: 126 lead bytes of 190 trail bytes");

// Every decoder below writes at most kMaxOutPerByte (3) output bytes per input byte (a
// replacement character always consumes at least one byte for good, a 4-byte sequence gives at
// most 4), so the output is sized once up front and written through a raw pointer.
static_assert(kMaxOutPerByte == 3 && kDecodeSlack >= 4);

struct Writer {
    char* p;

    void byte(std::uint8_t b) { *p++ = static_cast<char>(b); }

    // cp in 0x80..0xFFFF and not a surrogate.
    void bmp(std::uint32_t cp) {
        if (cp < 0x800) {
            p[0] = static_cast<char>(0xC0 | (cp >> 6));
            p[1] = static_cast<char>(0x80 | (cp & 0x3F));
            p += 2;
        } else {
            p[0] = static_cast<char>(0xE0 | (cp >> 12));
            p[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            p[2] = static_cast<char>(0x80 | (cp & 0x3F));
            p += 3;
        }
    }

    void supplementary(std::uint32_t cp) {
        p[0] = static_cast<char>(0xF0 | (cp >> 18));
        p[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        p[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        p[3] = static_cast<char>(0x80 | (cp & 0x3F));
        p += 4;
    }

    void replacement() { bmp(0xFFFD); }

    void copy(const std::uint8_t* src, std::size_t n) {
        std::memcpy(p, src, n);
        p += n;
    }

    void word8(std::uint64_t word) {
        std::memcpy(p, &word, 8);
        p += 8;
    }

    // A table's UTF-8 form: bytes 0..2, the length in bits 24..31.
    void packed(std::uint32_t packed) {
        std::memcpy(p, &packed, 4);  // the output always has slack past the last character
        p += packed >> 24;
    }
};

// Takes the Writer's place to learn the decoded length without writing: a long text is sized
// exactly once instead of taking the worst case of three bytes a byte for good.
struct Counter {
    std::size_t n = 0;

    void byte(std::uint8_t) { ++n; }
    void bmp(std::uint32_t cp) { n += cp < 0x800 ? 2 : 3; }
    void supplementary(std::uint32_t) { n += 4; }
    void replacement() { n += 3; }
    void copy(const std::uint8_t*, std::size_t length) { n += length; }
    void word8(std::uint64_t) { n += 8; }
    void packed(std::uint32_t packed) { n += packed >> 24; }
};

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Copies the ASCII run that starts at in[i] (in[i] < 0x80) eight bytes at a time, or the one
// byte when no whole block of eight follows; returns the bytes copied, at least one.
template <class W>
inline std::size_t copy_ascii_run(const std::uint8_t* in, std::size_t i, std::size_t n, W& w) {
    std::size_t start = i;
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (word & kHighBits) break;
        w.word8(word);
        i += 8;
    }
    if (i == start) {
        w.byte(in[i]);
        return 1;
    }
    return i - start;
}

// Shift_JIS is the engine's main text encoding, so its decoder works from tables built once
// from index jis0208: every byte and every (lead, trail) pair maps straight to its UTF-8 form,
// packed as bytes 0..2 with the length in bits 24..31 (0 = no mapping).
struct SjisTables {
    static constexpr std::uint32_t kLeadFlag = 0x80000000u;
    // Per byte: packed UTF-8 for a one-byte character, kLeadFlag | slot for a lead byte, 0 else.
    std::uint32_t single[256] = {};
    // Per (lead slot, trail byte): packed UTF-8, 0 where the pair maps to nothing.
    std::uint32_t pair[60 * 256] = {};
};

std::uint32_t pack_utf8(std::uint32_t cp) {
    char buffer[4] = {};
    Writer w{buffer};
    if (cp < 0x80) {
        w.byte(static_cast<std::uint8_t>(cp));
    } else {
        w.bmp(cp);
    }
    std::uint32_t length = static_cast<std::uint32_t>(w.p - buffer);
    std::uint32_t packed = 0;
    std::memcpy(&packed, buffer, 3);  // little-endian: byte 0 first
    return packed | (length << 24);
}

const SjisTables& sjis_tables() {
    static const SjisTables* tables = [] {
        auto* t = new SjisTables;
        t->single[0x80] = pack_utf8(0x80);
        for (unsigned b = 0xA1; b <= 0xDF; ++b) t->single[b] = pack_utf8(0xFF61 - 0xA1 + b);
        unsigned slot = 0;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            t->single[lead] = SjisTables::kLeadFlag | slot;
            unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                unsigned offset = trail < 0x7F ? 0x40 : 0x41;
                unsigned pointer = (lead - lead_offset) * 188 + trail - offset;
                std::uint32_t cp;
                if (pointer >= 8836 && pointer <= 10715) {
                    // End-user-defined area: maps straight onto the private use area.
                    cp = 0xE000 - 8836 + pointer;
                } else {
                    cp = kJis0208[pointer];
                }
                if (cp != 0) t->pair[slot * 256 + trail] = pack_utf8(cp);
            }
            ++slot;
        }
        return t;
    }();
    return *tables;
}

template <class W>
bool decode_shift_jis(const std::uint8_t* in, std::size_t n, W& w) {
    const SjisTables& t = sjis_tables();
    bool errors = false;
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            i += copy_ascii_run(in, i, n, w);
            continue;
        }
        std::uint32_t s = t.single[b];
        if (s & SjisTables::kLeadFlag) {
            if (i + 1 == n) {
                w.replacement();
                errors = true;
                ++i;
                continue;
            }
            std::uint8_t trail = in[i + 1];
            std::uint32_t packed = t.pair[(s & 0xFF) * 256 + trail];
            if (packed != 0) {
                w.packed(packed);
                i += 2;
                continue;
            }
            w.replacement();
            errors = true;
            // An ASCII trail byte is not swallowed by the failed pair.
            i += trail < 0x80 ? 1 : 2;
            continue;
        }
        if (s != 0) {
            w.packed(s);
        } else {
            w.replacement();
            errors = true;
        }
        ++i;
    }
    return errors;
}

template <class W>
bool decode_euc_kr(const std::uint8_t* in, std::size_t n, W& w) {
    bool errors = false;
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            i += copy_ascii_run(in, i, n, w);
            continue;
        }
        if (b >= 0x81 && b <= 0xFE) {
            if (i + 1 == n) {
                w.replacement();
                errors = true;
                ++i;
                continue;
            }
            std::uint8_t t = in[i + 1];
            if (t >= 0x41 && t <= 0xFE) {
                unsigned pointer = (b - 0x81) * 190 + (t - 0x41);
                std::uint16_t cp = kEucKr[pointer];
                if (cp != 0) {
                    w.bmp(cp);
                    i += 2;
                    continue;
                }
            }
            w.replacement();
            errors = true;
            i += t < 0x80 ? 1 : 2;
            continue;
        }
        w.replacement();
        errors = true;
        ++i;
    }
    return errors;
}

template <class W>
bool decode_windows_1251(const std::uint8_t* in, std::size_t n, W& w) {
    bool errors = false;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            w.byte(b);
            continue;
        }
        std::uint16_t cp = kWindows1251[b - 0x80];
        if (cp != 0) {
            w.bmp(cp);
        } else {
            w.replacement();
            errors = true;
        }
    }
    return errors;
}

// The code point of a four-byte GB18030 pointer; 0 when it has none.
std::uint32_t gb18030_range_code_point(std::uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    if (pointer == 7457) return 0xE7C7;
    const auto* end = kGb18030Ranges + tables::kGb18030RangesSize;
    const auto* it = std::upper_bound(
        kGb18030Ranges, end, pointer,
        [](std::uint32_t value, const tables::Gb18030Range& r) { return value < r.pointer; });
    // The first range starts at pointer 0, so there is always one at or below.
    --it;
    return it->code_point + (pointer - it->pointer);
}

template <class W>
bool decode_gb18030(const std::uint8_t* in, std::size_t n, W& w) {
    bool errors = false;
    std::size_t i = 0;
    auto fail = [&](std::size_t advance) {
        w.replacement();
        errors = true;
        i += advance;
    };
    while (i < n) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            i += copy_ascii_run(in, i, n, w);
            continue;
        }
        if (b == 0x80) {
            w.bmp(0x20AC);
            ++i;
            continue;
        }
        if (b == 0xFF) {
            fail(1);
            continue;
        }
        // b is a first byte, 0x81..0xFE.
        if (i + 1 == n) {
            fail(1);
            continue;
        }
        std::uint8_t b2 = in[i + 1];
        if (b2 >= 0x30 && b2 <= 0x39) {
            // Four-byte form; an incomplete one at the end is a single error.
            if (i + 2 == n) {
                fail(2);
                continue;
            }
            std::uint8_t b3 = in[i + 2];
            if (b3 < 0x81 || b3 > 0xFE) {
                // The digit and what follows are read again.
                fail(1);
                continue;
            }
            if (i + 3 == n) {
                fail(3);
                continue;
            }
            std::uint8_t b4 = in[i + 3];
            if (b4 < 0x30 || b4 > 0x39) {
                fail(1);
                continue;
            }
            std::uint32_t pointer = (b - 0x81) * (10 * 126 * 10) + (b2 - 0x30) * (10 * 126) +
                                    (b3 - 0x81) * 10 + (b4 - 0x30);
            std::uint32_t cp = gb18030_range_code_point(pointer);
            if (cp == 0) {
                fail(4);
            } else {
                if (cp >= 0x10000) {
                    w.supplementary(cp);
                } else {
                    w.bmp(cp);
                }
                i += 4;
            }
            continue;
        }
        if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) {
            unsigned offset = b2 < 0x7F ? 0x40 : 0x41;
            unsigned pointer = (b - 0x81) * 190 + (b2 - offset);
            std::uint16_t cp = kGb18030[pointer];
            if (cp != 0) {
                w.bmp(cp);
                i += 2;
                continue;
            }
        }
        fail(b2 < 0x80 ? 1 : 2);
    }
    return errors;
}

template <class W>
bool decode_utf8(const std::uint8_t* in, std::size_t n, W& w) {
    bool errors = false;
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            i += copy_ascii_run(in, i, n, w);
            continue;
        }
        const utf8::Step step = utf8::step(in + i, n - i);
        if (step.length != 0) {
            w.copy(in + i, step.length);
        } else {
            w.replacement();
            errors = true;
        }
        i += step.subpart;
    }
    return errors;
}

template <class W>
bool decode_utf16(const std::uint8_t* in, std::size_t n, bool little_endian, W& w) {
    bool errors = false;
    std::uint32_t pending_high = 0;
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        std::uint32_t unit = little_endian ? (in[i] | (in[i + 1] << 8)) : ((in[i] << 8) | in[i + 1]);
        if (pending_high != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                w.supplementary(0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00));
                pending_high = 0;
                continue;
            }
            // The lone high surrogate is an error; the unit after it is read on its own.
            w.replacement();
            errors = true;
            pending_high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pending_high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            w.replacement();
            errors = true;
        } else if (unit < 0x80) {
            w.byte(static_cast<std::uint8_t>(unit));
        } else {
            w.bmp(unit);
        }
    }
    // A dangling byte or high surrogate at the end is one error together.
    if (pending_high != 0 || i < n) {
        w.replacement();
        errors = true;
    }
    return errors;
}

std::size_t sjis_pointer(std::uint32_t cp) {
    if (cp > 0xFFFF) return SIZE_MAX;
    const auto* end = kSjisEncode + tables::kSjisEncodeSize;
    const auto* it = std::lower_bound(
        kSjisEncode, end, cp,
        [](const tables::SjisEncodeEntry& e, std::uint32_t value) { return e.code_point < value; });
    if (it == end || it->code_point != cp) return SIZE_MAX;
    return it->pointer;
}

}  // namespace

namespace {

// Decodes into w, which has room for n * kMaxOutPerByte + 4 bytes (or the counted length + 4).
template <class W>
bool decode_to(Codec codec, const std::uint8_t* in, std::size_t n, W& w) {
    bool errors = false;
    switch (codec) {
        case Codec::ShiftJis:
            errors = decode_shift_jis(in, n, w);
            break;
        case Codec::EucKr:
            errors = decode_euc_kr(in, n, w);
            break;
        case Codec::Windows1251:
            errors = decode_windows_1251(in, n, w);
            break;
        case Codec::Gb18030:
            errors = decode_gb18030(in, n, w);
            break;
        case Codec::Utf8:
            errors = decode_utf8(in, n, w);
            break;
        case Codec::Utf16Le:
            errors = decode_utf16(in, n, true, w);
            break;
        case Codec::Utf16Be:
            errors = decode_utf16(in, n, false, w);
            break;
    }
    return errors;
}

}  // namespace

bool decode_append(Codec codec, ByteView bytes, std::string& out) {
    const std::size_t n = bytes.size();
    // Short texts (names, tokens) are decoded on the stack and appended once, so a result that
    // fits the string's own storage costs no heap block and none is sized for the worst case.
    constexpr std::size_t kShortInput = 60;
    if (n <= kShortInput) {
        char buffer[kShortInput * kMaxOutPerByte + 4];
        Writer w{buffer};
        const bool errors = decode_to(codec, bytes.data(), n, w);
        out.append(buffer, static_cast<std::size_t>(w.p - buffer));
        return errors;
    }
    const std::size_t old_size = out.size();
    // A long text is counted first: sized for the worst case, a value of megabytes that decodes
    // to about its own length would hold three times that for as long as it is kept.
    constexpr std::size_t kCountedInput = std::size_t{16} << 10;
    std::size_t room = n * kMaxOutPerByte;
    if (n > kCountedInput) {
        Counter counter;
        decode_to(codec, bytes.data(), n, counter);
        room = counter.n;
    }
    large_pages::resize(out, old_size + room + 4);
    Writer w{out.data() + old_size};
    const bool errors = decode_to(codec, bytes.data(), n, w);
    out.resize(static_cast<std::size_t>(w.p - out.data()));
    return errors;
}

std::size_t decode_into(Codec codec, ByteView bytes, char* out, bool& had_errors) {
    Writer w{out};
    had_errors = decode_to(codec, bytes.data(), bytes.size(), w);
    return static_cast<std::size_t>(w.p - out);
}

Decoded decode(Codec codec, ByteView bytes) {
    Decoded result;
    result.had_errors = decode_append(codec, bytes, result.text);
    return result;
}

Bytes encode_sjis(std::string_view utf8) {
    Bytes out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = utf8::next_subpart(utf8, i);
        if (cp <= 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
            continue;
        }
        if (cp == 0xA5) {
            out.push_back(0x5C);
            continue;
        }
        if (cp == 0x203E) {
            out.push_back(0x7E);
            continue;
        }
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
            out.push_back(static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1));
            continue;
        }
        if (cp == 0x2212) cp = 0xFF0D;
        std::size_t pointer = sjis_pointer(cp);
        if (pointer == SIZE_MAX) {
            std::string ref = "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
            out.insert(out.end(), ref.begin(), ref.end());
            continue;
        }
        std::size_t lead = pointer / 188;
        std::size_t lead_offset = lead < 0x1F ? 0x81 : 0xC1;
        std::size_t trail = pointer % 188;
        std::size_t offset = trail < 0x3F ? 0x40 : 0x41;
        out.push_back(static_cast<std::uint8_t>(lead + lead_offset));
        out.push_back(static_cast<std::uint8_t>(trail + offset));
    }
    return out;
}

}  // namespace corvale::codec
