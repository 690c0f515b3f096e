#pragma once

// The lookup of screens that build long numbered lists from a settings list. The list answers
// each key in constant time itself (a linear search per key would make a hostile file with many
// pairs and a large count take hours); keys match ignoring the case of A-Z and the first pair of
// a key wins. The list must outlive the index.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_probe.hpp"
#include "corvale/core/ascii.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale::adventure_modes {

class SettingsIndex {
public:
    explicit SettingsIndex(const KeyValueList& list) : list_(&list) {}

    const std::string* find(std::string_view key) const { return list_->find(key); }
    // A value's bytes as the file holds them, for a reader that keeps a value without decoding
    // it (a value can decode to three times its bytes). `plain` when the bytes are the text.
    struct Raw {
        std::string_view bytes;
        bool plain = true;
    };
    std::optional<Raw> find_raw(std::string_view key) const {
        namelist::note_key(key);
        const auto pair = list_->pairs.index_of(key);
        if (!pair) return std::nullopt;
        const TokenList& tokens = list_->pairs.tokens();
        return Raw{tokens.raw(2 * *pair + 1), tokens.plain(2 * *pair + 1)};
    }
    // The encoding the raw values decode with; none when each decodes on its own.
    std::optional<TextEncoding> encoding() const { return list_->pairs.tokens().verdict(); }
    std::int32_t get_int(std::string_view key, std::int32_t fallback) const { return list_->get_int(key, fallback); }
    // A "...VarName"-style key, resolved as the group resolves them.
    std::optional<std::uint64_t> var(std::string_view key, const Vars& vars) const {
        return var_from_config(*list_, key, vars);
    }

private:
    const KeyValueList* list_;
};

}  // namespace corvale::adventure_modes
