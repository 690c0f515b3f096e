#pragma once

// The two directions of a save file's fixed-layout records: a record's fields are listed once, in
// file order, by a template that takes either of these, so reading and writing cannot drift apart.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "corvale/core/bytes.hpp"
#include "corvale/core/le.hpp"
#include "corvale/save/chunk.hpp"

namespace corvale::save_fields {

struct FieldReader {
    ChunkCursor cursor;
    void word(std::int32_t& w) { w = chunk::read_i32(cursor); }
    void words(std::span<std::int32_t> w) { chunk::read_i32s_into(cursor, w); }
    void text(std::string& t, std::size_t width) { t = chunk::read_fixed_string(cursor, width); }
    void raw(std::span<std::uint8_t> r) { chunk::read_raw(cursor, r); }
    void halves(std::span<std::uint16_t> h) {
        for (std::uint16_t& value : h) {
            if (cursor.remaining() < 2) {
                value = 0;
                cursor.position = std::max(cursor.position, cursor.bytes.size());
                continue;
            }
            value = le::load_u16(cursor.bytes.data() + cursor.position);
            cursor.position += 2;
        }
    }
};

struct FieldWriter {
    Bytes& out;
    void word(std::int32_t w) { chunk::write_i32(out, w); }
    void words(std::span<const std::int32_t> w) { chunk::write_i32s(out, w, w.size()); }
    void text(const std::string& t, std::size_t width) { chunk::write_fixed_string(out, t, width); }
    void raw(std::span<const std::uint8_t> r) { out.insert(out.end(), r.begin(), r.end()); }
    void halves(std::span<const std::uint16_t> h) {
        for (std::uint16_t value : h) {
            out.push_back(static_cast<std::uint8_t>(value));
            out.push_back(static_cast<std::uint8_t>(value >> 8));
        }
    }
};

}  // namespace corvale::save_fields
