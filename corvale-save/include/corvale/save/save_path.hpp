#pragma once

// Relative names of the save files: the engine's prefix (three empty texts and "sav"), an
// optional sub-folder and a file name, joined with "/" after trimming each part's separators.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvale/save/save_storage.hpp"

namespace corvale {

using SavePathPrefix = SaveNaming;

namespace save_path {

// Each part loses its leading and trailing "\" and "/" runs; empty parts are skipped; the rest
// are joined with "/" and have their inner "\" turned into "/". Never starts with "/".
std::string normalize(std::span<const std::string_view> parts);
std::string join(const SavePathPrefix& prefix, std::string_view name);
std::string join_sub(const SavePathPrefix& prefix, std::optional<std::string_view> sub, std::string_view name);
// "chart{a}/slot{b}.dat" under the prefix.
std::string chart_slot(const SavePathPrefix& prefix, std::uint32_t chart, std::uint32_t slot);

}  // namespace save_path
}  // namespace corvale
