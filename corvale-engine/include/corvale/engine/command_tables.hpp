#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The bindings from the small codes in user-function and user-command statements to engine
// functions and screens, built with defaults and rebound from the game's "spt\function" and
// "spt\command" lists. The code of an entry is its position in the list.
namespace corvale {

// User-function names ("adjustdate" .. "checkallcomp") to their numbers 47..65; -1 otherwise.
// Compared after ASCII lower-casing, whole text only.
std::int32_t system_command_number(std::string_view name);

class CommandTable {
public:
    // Codes 0..10 bound to "adjustdate" (47) .. "setscene" (57).
    CommandTable();

    // Replaces both maps from the tokens of the game's function list (one name per entry, or
    // name and extra-token pairs).
    void bind_names(std::span<const std::string> tokens);

    std::optional<std::int32_t> function_number(std::int32_t code) const;
    const std::string* name(std::int32_t code) const;
    const std::map<std::int32_t, std::int32_t>& numbers() const { return numbers_; }
    const std::map<std::int32_t, std::string>& names() const { return names_; }

private:
    std::map<std::int32_t, std::int32_t> numbers_;
    std::map<std::int32_t, std::string> names_;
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

    // Replaces both maps from the tokens of the game's command list.
    void bind_names(std::span<const std::string> tokens);

    std::optional<ModeTarget> screen(std::int32_t code) const;
    const std::string* name(std::int32_t code) const;
    const std::map<std::int32_t, ModeTarget>& screens() const { return screens_; }
    const std::map<std::int32_t, std::string>& names() const { return names_; }

private:
    std::map<std::int32_t, ModeTarget> screens_;
    std::map<std::int32_t, std::string> names_;
};

}  // namespace corvale
