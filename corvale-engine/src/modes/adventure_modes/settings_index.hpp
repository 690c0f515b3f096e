#pragma once

// A settings list looked up by key in constant time, for screens that build long numbered
// lists from it: a linear search per key would make a hostile file with many pairs and a large
// count take hours. Keys match ignoring the case of A-Z; the first pair of a key wins, as in
// the list's own lookup.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_probe.hpp"
#include "corvale/core/ascii.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale::adventure_modes {

class SettingsIndex {
public:
    explicit SettingsIndex(const KeyValueList& list) {
        first_.reserve(list.pairs.size());
        for (const auto& [key, value] : list.pairs) first_.try_emplace(ascii::lower(key), &value);
    }

    const std::string* find(std::string_view key) const {
        namelist::note_key(key);
        const auto at = first_.find(ascii::lower(key));
        return at == first_.end() ? nullptr : at->second;
    }
    std::int32_t get_int(std::string_view key, std::int32_t fallback) const {
        const std::string* value = find(key);
        if (value == nullptr) return fallback;
        KeyValueList one;
        one.pairs.emplace_back(std::string(key), *value);
        return one.get_int(key, fallback);
    }
    // A "...VarName"-style key, resolved as the group resolves them.
    std::optional<std::uint64_t> var(std::string_view key, const Vars& vars) const {
        const std::string* value = find(key);
        if (value == nullptr) return std::nullopt;
        KeyValueList one;
        one.pairs.emplace_back(std::string(key), *value);
        return var_from_config(one, key, vars);
    }

private:
    std::unordered_map<std::string, const std::string*> first_;
};

}  // namespace corvale::adventure_modes
