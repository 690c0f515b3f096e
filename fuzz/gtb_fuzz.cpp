// Picture-pack index: parsing, entry sizes and lookups by name, each against a plain reading of
// the same index kept here (a string per name, every lookup a search over all of them): the
// compact index must give the same names, offsets and lookups.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "corvale/archive/gpk.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/le.hpp"
#include "text_util.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool is_ascii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The index read the simple way: each name copied out to its NUL and decoded.
struct Plain {
    std::vector<std::string> names;
    std::vector<std::uint32_t> offsets;
    std::optional<std::vector<std::uint64_t>> offsets64;
    std::string error;  // set when the index is refused

    static Plain parse(const std::uint8_t* data, std::size_t size) {
        Plain plain;
        if (size < 4) return plain.refuse("file too small");
        const std::int32_t count = corvale::le::load_i32(data);
        if (count < 0) return plain.refuse("negative file count: " + std::to_string(count));
        const std::uint64_t n = static_cast<std::uint64_t>(count);
        const std::uint64_t names_start = 4 + 8 * n;
        if (n > 0 && size < names_start) return plain.refuse("truncated index table");
        for (std::uint64_t i = 0; i < n; ++i) {
            plain.offsets.push_back(corvale::le::load_u32(data + 4 + 4 * n + 4 * i));
            const std::int32_t offset = corvale::le::load_i32(data + 4 + 4 * i);
            std::string name;
            if (offset >= 0 && names_start + static_cast<std::uint64_t>(offset) < size) {
                const std::uint8_t* start = data + names_start + offset;
                const std::size_t left = size - (names_start + offset);
                const void* nul = std::memchr(start, 0, left);
                const std::size_t length = nul ? static_cast<const std::uint8_t*>(nul) - start : left;
                name.assign(reinterpret_cast<const char*>(start), length);
                if (!is_ascii(name)) name = corvale::encoding::decode_auto(corvale::as_bytes(name));
            }
            plain.names.push_back(std::move(name));
        }
        static const char kMarker[] = "over2G!";
        if (n > 0 && size >= 16 * n + 20 && std::all_of(data + size - 16, data + size - 8, [](std::uint8_t b) { return b == 0; }) &&
            std::memcmp(data + size - 8, kMarker, 7) == 0) {
            std::vector<std::uint64_t> wide;
            for (std::uint64_t i = 0; i < n; ++i) wide.push_back(corvale::le::load_u64(data + size - 16 - 8 * n + 8 * i));
            plain.offsets64 = std::move(wide);
        }
        return plain;
    }

    Plain& refuse(std::string text) {
        error = std::move(text);
        return *this;
    }

    // The binary search for indexes sorted in lower case, then the first name equal ignoring
    // ASCII case.
    std::optional<std::size_t> find(std::string_view name) const {
        if (names.empty()) return std::nullopt;
        const std::string wanted = corvale::archive_detail::unicode_lower(name);
        std::size_t base = 0;
        std::size_t count = names.size();
        while (count > 1) {
            const std::size_t half = count / 2;
            if (!(names[base + half] > wanted)) base += half;
            count -= half;
        }
        if (names[base] == wanted) return base;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (corvale::ascii::iequals(names[i], wanted)) return i;
        }
        return std::nullopt;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    const auto index = corvale::GtbIndex::parse(bytes);
    const Plain plain = Plain::parse(data, size);
    if (!index) {
        check(index.error().format_kind() == "gtb");
        check(index.error().text() == plain.error);
        return 0;
    }
    check(plain.error.empty());
    check(index->size() == plain.names.size());
    check(index->offsets64 == plain.offsets64);
    check(!index->offsets64 || index->offsets64->size() == index->size());
    // Data files the size of the index, and far larger than any 32-bit offset: the range a read
    // would take always lies inside the file.
    const std::uint64_t data_sizes[] = {size, std::uint64_t{1} << 33, UINT64_MAX};
    for (std::size_t i = 0; i < index->size(); ++i) {
        check(index->stored_offset(i) == plain.offsets[i]);
        (void)index->data_offset(i);
        for (const std::uint64_t data_size : data_sizes) {
            if (const auto range = corvale::vfs::pack_entry_range(*index, i, data_size)) {
                check(range->first <= data_size && range->second <= data_size - range->first);
                check(range->first == index->data_offset(i));
            }
        }
        check(index->entry_size(i).has_value() == (i + 1 < index->size()));
        if (i < 64) {
            const std::string name = index->name(i);
            check(name == plain.names[i]);
            // ASCII names are always found, by the binary search or the scan.
            if (is_ascii(name)) check(index->find(name).has_value());
            check(index->find(name) == plain.find(name));
            std::string upper = name;
            for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            check(index->find(upper) == plain.find(upper));
        }
    }
    const std::string probe(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    check(index->find(probe) == plain.find(probe));
    if (const auto hit = index->find(probe)) check(*hit < index->size());
    for (const char* name : {"", "a", "A", "bg01", "BG01"}) check(index->find(name) == plain.find(name));
    return 0;
}
