#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/namelist.hpp"

// The bindings from the small codes in user-function and user-command statements to engine
// functions and screens, built with defaults and rebound from the game's "spt\function" and
// "spt\command" lists. The code of an entry is its position in the list. A table keeps the
// list as it was read and works out what an entry binds when a statement asks, so a list of
// millions of entries costs its own bytes and nothing per entry.
namespace corvale {

// User-function names ("adjustdate" .. "checkallcomp") to their numbers 47..65; -1 otherwise.
// Compared after ASCII lower-casing, whole text only.
std::int32_t system_command_number(std::string_view name);

class CommandTable {
public:
    // Codes 0..10 bound to "adjustdate" (47) .. "setscene" (57).
    CommandTable();

    // Replaces the bindings with the tokens of the game's function list (one name per entry, or
    // name and extra-token pairs).
    void bind_names(TokenList tokens);
    // The same from names given in code.
    void bind_names(std::span<const std::string> tokens) { bind_names(TokenList(std::vector<std::string>(tokens.begin(), tokens.end()))); }
    void bind_names(const std::vector<std::string>& tokens) { bind_names(TokenList(tokens)); }

    std::optional<std::int32_t> function_number(std::int32_t code) const;
    // The entry's name; the pointer stays valid (and the same) for the table's lifetime or until
    // the next bind.
    const std::string* name(std::int32_t code) const;
    // How many codes the table has.
    std::size_t size() const;

private:
    std::optional<std::string> entry(std::int32_t code) const;

    TokenList tokens_;
    std::size_t stride_ = 1;
    // The names asked for, so that `name` can hand out a pointer.
    mutable std::map<std::int32_t, std::string> asked_;
};

// A screen to open: internal mode number and its argument.
struct ModeTarget {
    std::int32_t mode = 0;
    std::int32_t argument = 0;
    friend bool operator==(const ModeTarget&, const ModeTarget&) = default;
};

// Extension-screen names to their index 0..20 ("chartmenu" and "chartmap" give 5); 255 for
// anything else. ASCII case is ignored.
std::uint8_t ext_mode_index(std::string_view name);
// The internal mode of extension screen `index` (0..20); -1 outside.
std::int32_t ext_mode_internal(std::uint8_t index);

// The user-command table: command code to the screen it opens, and to its name.
class ExtModeTable {
public:
    // Codes 0..20 bound to the extension screens.
    ExtModeTable();

    // Replaces the bindings with the tokens of the game's command list.
    void bind_names(TokenList tokens);
    // The same from names given in code.
    void bind_names(std::span<const std::string> tokens) { bind_names(TokenList(std::vector<std::string>(tokens.begin(), tokens.end()))); }
    void bind_names(const std::vector<std::string>& tokens) { bind_names(TokenList(tokens)); }

    std::optional<ModeTarget> screen(std::int32_t code) const;
    // The entry's name; the pointer stays valid (and the same) for the table's lifetime or until
    // the next bind.
    const std::string* name(std::int32_t code) const;
    // How many codes open a screen (one look at every entry).
    std::size_t screen_count() const;

private:
    std::optional<std::string> entry(std::int32_t code) const;

    TokenList tokens_;
    std::size_t stride_ = 1;
    mutable std::map<std::int32_t, std::string> asked_;
};

}  // namespace corvale
