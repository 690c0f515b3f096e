/*
 * Splits a buffer into chunks, each a 32-byte header (size, code, eight bytes that reading skips,
 * 16-byte name) and a payload, and builds the same layout again. next_chunk moves a cursor past
 * one whole chunk and hands out its payload as a view, whose fields the read functions then take
 * through a cursor in file order. A broken chunk structure is an error, but a payload that ends
 * early reads as zeros. The write functions append little-endian data to the caller's buffer and
 * fill fixed widths with zeros.
 */
#include "corvale/save/chunk.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "corvale/core/encoding.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale::chunk {

namespace {

constexpr const char* kKind = "GAMEGENERALDATA";

std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Leaves out 0xA0 to 0xDF, where Shift_JIS has its single-byte katakana.
bool sjis_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

// An empty optional means that no bytes were left; 1 to 31 leftover bytes are an error. The cursor
// moves only on success, so after a failure it still stands at the bad chunk. The payload points
// into the cursor's bytes, which must outlive it.
Result<std::optional<Chunk>> next_chunk(ChunkCursor& cursor) {
    const std::size_t length = cursor.bytes.size();
    const std::size_t position = cursor.position;
    const std::size_t remaining = cursor.remaining();
    if (remaining == 0) return std::optional<Chunk>{};
    if (remaining < kHeaderSize) {
        return fail(EngineError::invalid_format(kKind, "truncated chunk header: expected 32 bytes, got " +
                                                           std::to_string(remaining)));
    }
    const std::uint8_t* header = cursor.bytes.data() + position;
    const std::int32_t size = le::load_i32(header);
    const std::int32_t code = le::load_i32(header + 4);
    // The size counts the header, so 32 means an empty payload. Refusing less also stops negative
    // sizes before the unsigned conversion, and a size of 0, which would keep read_all on the same
    // chunk forever.
    if (size < static_cast<std::int32_t>(kHeaderSize)) {
        return fail(EngineError::invalid_format(kKind, "invalid chunk size " + std::to_string(size) + ": must be >= 32"));
    }
    const auto usize = static_cast<std::uint64_t>(size);
    // Without this the sum in the length check below could wrap and let an oversized chunk
    // through.
    if (usize > std::numeric_limits<std::uint64_t>::max() - position) {
        return fail(EngineError::invalid_format(kKind, "chunk size overflow"));
    }
    Chunk chunk;
    // Copied ahead of the length check because its error message quotes the name.
    std::memcpy(chunk.name.data(), header + 16, 16);
    if (position + usize > length) {
        return fail(EngineError::invalid_format(
            kKind, "chunk '" + name_text(chunk.name) + "' (code=" + std::to_string(code) + ") declares " +
                       std::to_string(size) + " bytes at offset " + std::to_string(position) + ", but only " +
                       std::to_string(remaining) + " bytes remain"));
    }
    chunk.code = code;
    chunk.size = size;
    // A chunk of size 48 at position 100 has its 16 payload bytes at 132 to 147, and the next
    // chunk starts at 148.
    chunk.payload = cursor.bytes.subspan(position + kHeaderSize, usize - kHeaderSize);
    cursor.position = position + static_cast<std::size_t>(usize);
    return std::optional<Chunk>{chunk};
}

// One bad chunk fails the whole read, and the chunks before it are dropped.
Result<std::vector<Chunk>> read_all(ByteView bytes) {
    ChunkCursor cursor(bytes);
    std::vector<Chunk> chunks;
    while (true) {
        auto next = CORVALE_TRY(next_chunk(cursor));
        if (!next) return chunks;
        chunks.push_back(*next);
    }
}

// Tells how many leading bytes are needed to walk `count` chunks. A result above head.size() means
// a longer head is needed; a size below 32 ends the walk with a result inside the head.
std::uint64_t walk_length(ByteView head, std::size_t count) {
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The subtraction cannot wrap: position only moves to an end that lies within head.
        if (head.size() - position < kHeaderSize) return position + kHeaderSize;
        const std::int32_t size = le::load_i32(head.data() + position);
        if (size < static_cast<std::int32_t>(kHeaderSize)) return position + kHeaderSize;
        const std::uint64_t end = position + static_cast<std::uint64_t>(size);
        // Adds the next header when more chunks follow, so that a longer head also shows the next
        // size. With a 32-byte head and a first size of 132, the result is 164 for two chunks and
        // 132 for one.
        if (end > head.size()) return i + 1 < count ? end + kHeaderSize : end;
        position = end;
    }
    return position;
}

std::string name_text(const ChunkName& name) {
    std::string text = encoding::decode_auto(ByteView(name.data(), name.size()));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// One to three leftover bytes are dropped and read as 0, and so does everything after them. A
// caller cannot tell a missing value from a stored zero.
std::int32_t read_i32(ChunkCursor& cursor) {
    if (cursor.remaining() < 4) {
        cursor.position = std::max(cursor.position, cursor.bytes.size());
        return 0;
    }
    const std::int32_t value = le::load_i32(cursor.bytes.data() + cursor.position);
    cursor.position += 4;
    return value;
}

void read_i32s_into(ChunkCursor& cursor, std::span<std::int32_t> out) {
    const std::size_t whole = std::min(out.size(), cursor.remaining() / 4);
    const std::uint8_t* p = cursor.bytes.data() + cursor.position;
    for (std::size_t i = 0; i < whole; ++i) out[i] = le::load_i32(p + 4 * i);
    cursor.position += 4 * whole;
    // Overwrites the rest of `out` with zeros. With 10 bytes left and four values wanted, two are
    // loaded, the third drops the odd 2 bytes, and the last two are 0.
    for (std::size_t i = whole; i < out.size(); ++i) out[i] = read_i32(cursor);
}

std::vector<std::int32_t> read_i32s(ChunkCursor& cursor, std::size_t n) {
    std::vector<std::int32_t> values(n);
    read_i32s_into(cursor, values);
    return values;
}

std::array<std::int32_t, 16> read_fixed16(ChunkCursor& cursor) {
    std::array<std::int32_t, 16> values{};
    read_i32s_into(cursor, values);
    return values;
}

std::array<std::int32_t, 32> read_fixed32(ChunkCursor& cursor) {
    std::array<std::int32_t, 32> values{};
    read_i32s_into(cursor, values);
    return values;
}

// The cursor moves by the whole width however short the text is, so the next field starts at its
// fixed place.
std::string read_fixed_string(ChunkCursor& cursor, std::size_t width) {
    const std::size_t n = std::min(width, cursor.remaining());
    const ByteView field = cursor.bytes.subspan(std::min(cursor.position, cursor.bytes.size()), n);
    cursor.position += n;
    // Most fields are empty; skip the decoder for them.
    if (field.empty() || field[0] == 0) return {};
    return encoding::decode_auto(field);
}

void read_raw(ChunkCursor& cursor, std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), 0);
    const std::size_t n = std::min(out.size(), cursor.remaining());
    if (n > 0) std::memcpy(out.data(), cursor.bytes.data() + cursor.position, n);
    cursor.position += n;
}

// Pads with spaces and ends in a zero byte: an 11-byte word gets four spaces, then the zero.
// name_text strips these spaces again.
ChunkName system_name(std::string_view word) {
    ChunkName name;
    name.fill(' ');
    std::memcpy(name.data(), word.data(), std::min<std::size_t>(word.size(), 15));
    name[15] = 0;
    return name;
}

ChunkName slot_name(std::string_view text) {
    ChunkName name{};
    const Bytes sjis = encoding::encode_sjis(text);
    const std::size_t n = sjis_whole_prefix(sjis, 15);
    // An empty name encodes to no bytes, whose data pointer memcpy must not see.
    if (n > 0) std::memcpy(name.data(), sjis.data(), n);
    return name;
}

// Walks from the start because a trail byte can have a lead byte's value, so a cut cannot be
// judged from the bytes around it. Eight two-byte characters with a limit of 15 give 14.
std::size_t sjis_whole_prefix(ByteView sjis, std::size_t limit) {
    std::size_t i = 0;
    while (i < sjis.size()) {
        const std::size_t step = sjis_lead(sjis[i]) && i + 1 < sjis.size() ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

void write_i32(Bytes& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                   static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

// `size` must already include these 32 bytes; it is written as given.
void write_header(Bytes& out, std::int32_t size, std::int32_t code, const ChunkName& name) {
    write_i32(out, size);
    write_i32(out, code);
    out.insert(out.end(), 8, 0);
    out.insert(out.end(), name.begin(), name.end());
}

void write_i32s(Bytes& out, std::span<const std::int32_t> values, std::size_t n) {
    const std::size_t start = out.size();
    out.resize(start + 4 * n, 0);
    // Taken after the resize, which may move the buffer.
    std::uint8_t* p = out.data() + start;
    const std::size_t given = std::min(n, values.size());
    for (std::size_t i = 0; i < given; ++i) {
        const auto u = static_cast<std::uint32_t>(values[i]);
        p[4 * i] = static_cast<std::uint8_t>(u);
        p[4 * i + 1] = static_cast<std::uint8_t>(u >> 8);
        p[4 * i + 2] = static_cast<std::uint8_t>(u >> 16);
        p[4 * i + 3] = static_cast<std::uint8_t>(u >> 24);
    }
}

void write_i32_array(Bytes& out, std::int32_t code, const ChunkName& name, std::span<const std::int32_t> values,
                     std::size_t n) {
    // The size comes from n, not values.size(), because write_i32s always writes n words: 1024
    // words give 4128 bytes.
    write_header(out, static_cast<std::int32_t>(4 * n + kHeaderSize), code, name);
    write_i32s(out, values, n);
}

void write_flag_array(Bytes& out, std::int32_t code, const ChunkName& name, std::span<const std::int32_t> values,
                      std::size_t n) {
    write_i32_array(out, code, name, values, n);
}

void write_fixed_string(Bytes& out, std::string_view text, std::size_t width) {
    if (width == 0) return;
    const std::size_t start = out.size();
    out.resize(start + width, 0);
    if (text.empty()) return;
    // Cuts twice: by characters first, so a long text is not encoded whole, then by bytes, keeping
    // the last byte zero. For width 16, twenty two-byte characters become sixteen, then seven in
    // 14 bytes.
    const Bytes sjis = encoding::encode_sjis(fixed_string_part(text, width));
    const std::size_t n = sjis_whole_prefix(sjis, width - 1);
    std::memcpy(out.data() + start, sjis.data(), n);
}

std::string_view fixed_string_part(std::string_view text, std::size_t width) {
    // Characters as the encoder reads them, so the part ends where one of its characters ends.
    std::size_t pos = 0;
    for (std::size_t count = 0; count < width && pos < text.size(); ++count) utf8::next_subpart(text, pos);
    return text.substr(0, pos);
}

void write_rect(Bytes& out, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    write_i32(out, x);
    write_i32(out, y);
    // The stored form is the right and bottom edges, not the extent: x 10 and width 20 write 30.
    // Summing in 64 bits and clamping keeps a large rectangle from wrapping to a negative edge.
    write_i32(out, saturate(std::int64_t{x} + width));
    write_i32(out, saturate(std::int64_t{y} + height));
}

}  // namespace corvale::chunk
