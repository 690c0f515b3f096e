#pragma once

// Progress kept outside the system file and the save slots: the seen and used flags of the flow
// chart and the scripts ("mita.dat", "tsuka.dat"), the chart slot files and named value files
// such as the results table. All go through the save storage under the engine's prefix.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"
#include "corvale/save/save_path.hpp"
#include "corvale/save/save_storage.hpp"

namespace corvale {

struct ProgressFlags {
    // Flag byte numbers come from scripts and chart files. Numbers at or above this are ignored
    // and no more is loaded, so neither a hostile number nor a hostile file can make the lists
    // (and "mita.dat" written from them) grow past 16 MiB.
    static constexpr std::uint64_t kFlagBytes = std::uint64_t{1} << 24;

    // Flag byte n is byte n % 4 (least significant first) of word n / 4.
    std::vector<std::uint32_t> seen;
    // Flag byte n is byte n.
    std::vector<std::uint8_t> used;

    // Replaces each list with its file's contents, lengthened with zeros to the list's current
    // size; a file that cannot be read leaves its list as it was.
    static void load(ProgressFlags& flags, const SaveStorage& storage, const SavePathPrefix& prefix);
    // "mita.dat", then "tsuka.dat"; the first failure is returned and ends the save.
    static Status save(const ProgressFlags& flags, const SaveStorage& storage, const SavePathPrefix& prefix);
    // Mode below 2 sets bit 0 of flag byte n; mode 2 or more sets bit k - 1 for k in 1..8.
    static void set_seen(ProgressFlags& flags, std::uint64_t n, std::int32_t mode, std::int32_t k);
    // Sets bit k (0..7) of used byte n.
    static void set_used(ProgressFlags& flags, std::uint64_t n, std::uint8_t k);

    static bool seen_bit(const ProgressFlags& flags, std::uint64_t n, std::uint32_t bit);
    static bool used_bit(const ProgressFlags& flags, std::uint64_t n, std::uint32_t bit);
};

// Named 32-bit values written as one file "{name}.sav", optionally in a sub-folder.
struct ValueFile {
    std::string name;
    std::vector<std::int32_t> values;
    std::optional<std::string> sub_folder;
    bool changed = false;
};

namespace progression {

inline constexpr const char* kSeenFile = "mita.dat";
inline constexpr const char* kUsedFile = "tsuka.dat";

Result<Bytes> read_chart_slot(const SaveStorage& storage, const SavePathPrefix& prefix, std::uint32_t chart,
                              std::uint32_t slot);
// The file's path under the prefix.
std::string value_file_path(const ValueFile& file, const SavePathPrefix& prefix);
// Clears the changed flag only when the write succeeded.
Status save_value_file(ValueFile& file, const SaveStorage& storage, const SavePathPrefix& prefix);
// Reads back what save_value_file wrote: floor(length / 4) little-endian values, as many as the
// list holds, the rest of the list 0. The list's length never changes, so a file of any size is
// safe to read. A missing file is NotFound and leaves the list as it was, as does any other
// failure; the changed flag is cleared only after a read.
Status load_value_file(ValueFile& file, const SaveStorage& storage, const SavePathPrefix& prefix);

}  // namespace progression
}  // namespace corvale
