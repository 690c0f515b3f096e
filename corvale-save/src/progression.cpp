/*
 * Turns progress bits and lists of 32-bit values into little-endian bytes and back, going through
 * a SaveStorage with paths built from a prefix. The flag setters grow their vectors on demand and
 * the readers treat anything past the end as unset, so short or empty vectors are valid. Value
 * lists work the other way: their length is fixed by the caller before loading, and the file only
 * fills it. Setters change memory alone, so nothing persists until a save function runs.
 */
#include "corvale/save/progression.hpp"

#include <algorithm>

namespace corvale {

// The two files load independently: if one can't be read, its flags keep their current contents
// while the other may still be replaced.
void ProgressFlags::load(ProgressFlags& flags, const SaveStorage& storage, const SavePathPrefix& prefix) {
    if (auto bytes = storage.read(save_path::join(prefix, progression::kSeenFile))) {
        // Whole words only, so 1 to 3 trailing bytes are dropped, and an oversized file can't grow
        // the vector past the limit set_seen enforces.
        const std::size_t stored = std::min<std::size_t>(bytes->size() / 4, kFlagBytes / 4);
        // The vector never shrinks, but entries beyond the stored data become zero instead of
        // keeping their old bits.
        std::vector<std::uint32_t> seen(std::max(stored, flags.seen.size()), 0);
        for (std::size_t i = 0; i < stored; ++i) {
            const std::uint8_t* b = bytes->data() + 4 * i;
            seen[i] = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        }
        flags.seen = std::move(seen);
    }
    if (auto bytes = storage.read(save_path::join(prefix, progression::kUsedFile))) {
        const std::size_t stored = std::min<std::size_t>(bytes->size(), kFlagBytes);
        std::vector<std::uint8_t> used(std::max(stored, flags.used.size()), 0);
        std::copy_n(bytes->begin(), stored, used.begin());
        flags.used = std::move(used);
    }
}

// The seen file goes first; if that write fails, the used file is not attempted.
Status ProgressFlags::save(const ProgressFlags& flags, const SaveStorage& storage, const SavePathPrefix& prefix) {
    Bytes seen;
    seen.reserve(flags.seen.size() * 4);
    for (std::uint32_t w : flags.seen) {
        for (int shift = 0; shift < 32; shift += 8) seen.push_back(static_cast<std::uint8_t>(w >> shift));
    }
    CORVALE_TRY_VOID(storage.write(save_path::join(prefix, progression::kSeenFile), seen));
    return storage.write(save_path::join(prefix, progression::kUsedFile), flags.used);
}

void ProgressFlags::set_seen(ProgressFlags& flags, std::uint64_t n, std::int32_t mode, std::int32_t k) {
    if (n >= kFlagBytes) return;
    // k matters only from mode 2 up, where 1 to 8 keeps the bit inside the entry's own byte.
    if (mode >= 2 && (k < 1 || k > 8)) return;
    const std::size_t word = static_cast<std::size_t>(n / 4);
    if (flags.seen.size() <= word) flags.seen.resize(word + 1, 0);
    // Four entries share a word, one byte each. For n = 6, mode 2, k = 3: word 1, bit 2 * 8 + 2 =
    // 18. Lower modes set the byte's bit 0, the same bit as k = 1.
    const std::uint32_t bit = static_cast<std::uint32_t>(n % 4) * 8 + (mode >= 2 ? static_cast<std::uint32_t>(k - 1) : 0);
    flags.seen[word] |= 1u << bit;
}

void ProgressFlags::set_used(ProgressFlags& flags, std::uint64_t n, std::uint8_t k) {
    // Unlike set_seen, k is zero-based here, and out-of-range input is ignored silently.
    if (n >= kFlagBytes || k > 7) return;
    if (flags.used.size() <= n) flags.used.resize(static_cast<std::size_t>(n) + 1, 0);
    flags.used[static_cast<std::size_t>(n)] |= static_cast<std::uint8_t>(1u << k);
}

bool ProgressFlags::seen_bit(const ProgressFlags& flags, std::uint64_t n, std::uint32_t bit) {
    // A bit above 7 would read into the next entry's byte, or shift past the word for the last
    // one.
    if (bit > 7 || n / 4 >= flags.seen.size()) return false;
    return (flags.seen[n / 4] >> ((n % 4) * 8 + bit)) & 1u;
}

bool ProgressFlags::used_bit(const ProgressFlags& flags, std::uint64_t n, std::uint32_t bit) {
    if (bit > 7 || n >= flags.used.size()) return false;
    return (flags.used[n] >> bit) & 1u;
}

namespace progression {

Result<Bytes> read_chart_slot(const SaveStorage& storage, const SavePathPrefix& prefix, std::uint32_t chart,
                              std::uint32_t slot) {
    return storage.read(save_path::chart_slot(prefix, chart, slot));
}

std::string value_file_path(const ValueFile& file, const SavePathPrefix& prefix) {
    const std::string name = file.name + "." + "sav";
    if (file.sub_folder) return save_path::join_sub(prefix, *file.sub_folder, name);
    return save_path::join(prefix, name);
}

Status save_value_file(ValueFile& file, const SaveStorage& storage, const SavePathPrefix& prefix) {
    Bytes bytes;
    bytes.reserve(file.values.size() * 4);
    for (std::int32_t v : file.values) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(u >> shift));
    }
    CORVALE_TRY_VOID(storage.write(value_file_path(file, prefix), bytes));
    // Cleared only after the write succeeds, so a failed save leaves the list marked as changed.
    file.changed = false;
    return {};
}

// Size file.values before calling, since an empty list loads nothing. A failed read returns early
// with the values and changed flag untouched.
Status load_value_file(ValueFile& file, const SaveStorage& storage, const SavePathPrefix& prefix) {
    // Only the list's values are read: a file of any size past them is left unread.
    const std::uint64_t wanted = std::uint64_t{4} * file.values.size();
    auto bytes = storage.read_head(value_file_path(file, prefix), kMaxSaveFileBytes, [wanted](ByteView) { return wanted; });
    if (!bytes) return fail(std::move(bytes.error()));
    const std::size_t stored = std::min(bytes->size() / 4, file.values.size());
    for (std::size_t i = 0; i < file.values.size(); ++i) {
        // A short file zeroes the remainder: 10 bytes for 4 values gives 2 loaded and 2 zeros.
        if (i >= stored) {
            file.values[i] = 0;
            continue;
        }
        const std::uint8_t* b = bytes->data() + 4 * i;
        file.values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) |
                                                   (static_cast<std::uint32_t>(b[1]) << 8) |
                                                   (static_cast<std::uint32_t>(b[2]) << 16) |
                                                   (static_cast<std::uint32_t>(b[3]) << 24));
    }
    file.changed = false;
    return {};
}

}  // namespace progression
}  // namespace corvale
