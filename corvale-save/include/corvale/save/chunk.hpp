#pragma once

// The chunk container every structured save file is made of: a 32-byte header (total size,
// code, 8 reserved bytes, a 16-byte name) followed by its payload, chunk after chunk with no
// file header. Reading hands out views into the caller's bytes; payload readers never fail
// (past the end they read zeros and empty text), so shorter payloads of older files still load.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

using ChunkName = std::array<std::uint8_t, 16>;

struct Chunk {
    ChunkName name{};
    std::int32_t code = 0;
    std::int32_t size = 0;
    ByteView payload;
};

// A read position over a whole file (for the chunk walk) or over one payload.
struct ChunkCursor {
    ByteView bytes;
    std::size_t position = 0;

    explicit ChunkCursor(ByteView b) : bytes(b) {}
    std::size_t remaining() const { return position < bytes.size() ? bytes.size() - position : 0; }
};

namespace chunk {

inline constexpr std::size_t kHeaderSize = 32;

// The next chunk, none at the end of the bytes, or a "GAMEGENERALDATA" format error; the cursor
// moves past the chunk only on success.
Result<std::optional<Chunk>> next_chunk(ChunkCursor& cursor);
// Every chunk in file order, or the first error of the walk.
Result<std::vector<Chunk>> read_all(ByteView bytes);
// How many bytes from a file's start a walk over its first `count` chunks needs, as far as `head`
// (the file's first bytes) shows. Once those chunks are all in `head`: the end of the last.
// Before: more than `head` holds, up to the next header, or up to the end of the chunk cut short
// and, when more chunks are wanted, the header after it (so a reader asks once a chunk). Where
// the walk meets a size it fails on whatever follows: no more than `head` holds.
std::uint64_t walk_length(ByteView head, std::size_t count);
// The name decoded up to its first NUL with trailing spaces removed.
std::string name_text(const ChunkName& name);

std::int32_t read_i32(ChunkCursor& cursor);
std::vector<std::int32_t> read_i32s(ChunkCursor& cursor, std::size_t n);
void read_i32s_into(ChunkCursor& cursor, std::span<std::int32_t> out);
std::array<std::int32_t, 16> read_fixed16(ChunkCursor& cursor);
std::array<std::int32_t, 32> read_fixed32(ChunkCursor& cursor);
// A w-byte text field; a field cut short by the end of the payload reads as what is there.
std::string read_fixed_string(ChunkCursor& cursor, std::size_t width);
// A w-byte raw field, zero-filled where the payload ends.
void read_raw(ChunkCursor& cursor, std::span<std::uint8_t> out);

// The system file's name form: the word padded with spaces to 15 bytes, then NUL.
ChunkName system_name(std::string_view word);
// The slot form: the text in Shift_JIS, at most 15 bytes of whole characters, zero-filled.
ChunkName slot_name(std::string_view text);

void write_header(Bytes& out, std::int32_t size, std::int32_t code, const ChunkName& name);
void write_i32(Bytes& out, std::int32_t value);
// Exactly n values: the list's, then zeros; values beyond n are dropped.
void write_i32s(Bytes& out, std::span<const std::int32_t> values, std::size_t n);
// One whole chunk of exactly n values.
void write_i32_array(Bytes& out, std::int32_t code, const ChunkName& name, std::span<const std::int32_t> values,
                     std::size_t n);
void write_flag_array(Bytes& out, std::int32_t code, const ChunkName& name, std::span<const std::int32_t> values,
                      std::size_t n);
// Exactly w bytes: the Shift_JIS text cut after its last whole character within w - 1 bytes,
// then zeros; nothing for w = 0.
void write_fixed_string(Bytes& out, std::string_view text, std::size_t width);
// The start of `text` that decides what a field of `width` bytes holds: its first `width`
// characters, each of which takes at least a byte. Writing it writes the same bytes as writing
// the whole text, so a text far longer than its field need not be copied or encoded whole.
std::string_view fixed_string_part(std::string_view text, std::size_t width);
// x, y, x + w, y + h with the sums saturating at the 32-bit limits.
void write_rect(Bytes& out, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// The length of the longest prefix of Shift_JIS bytes of at most `limit` bytes that ends
// between two characters.
std::size_t sjis_whole_prefix(ByteView sjis, std::size_t limit);

}  // namespace chunk
}  // namespace corvale
