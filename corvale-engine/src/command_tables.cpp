#include "corvale/engine/command_tables.hpp"

#include <array>

#include "corvale/core/ascii.hpp"
#include "corvale/engine/mode_id.hpp"

namespace corvale {

namespace {

constexpr std::array<std::string_view, 19> kUserFunctionNames{
    "adjustdate", "stopf5",  "savesystemfile", "layer",        "notice",
    "setachievement", "setresult", "getresult", "check",       "checksys",
    "setscene",   "setcg",   "mita",           "eraberu",      "slotcomplete",
    "slotonoff",  "slotevent", "genzaichi",    "checkallcomp",
};
constexpr std::int32_t kFirstUserFunction = 47;
constexpr std::size_t kDefaultUserFunctions = 11;

struct ExtScreen {
    std::string_view name;
    std::int32_t mode;
};
constexpr std::array<ExtScreen, 21> kExtScreens{{
    {"selectplace", 20},  {"selectheroin", 28}, {"printmovie", 25},   {"printcalendar", 27},
    {"printresult", 30},  {"selectchart", 31},  {"nameinput", 26},    {"selectplace2", 32},
    {"selectzukan", 22},  {"cardsystem", 41},   {"selectobject", 37}, {"printachievement", 38},
    {"printterm", 39},    {"kanjiinput", 42},   {"printitem", 43},    {"shop", 44},
    {"printstatus", 34},  {"printhint", 35},    {"selecthint", 33},   {"listenvoice", 40},
    {"printparty", 45},
}};

// A screen named in the command list: the screen names matched ignoring ASCII case over the
// external numbers 1..49; the argument is the external number.
std::optional<ModeTarget> screen_by_name(std::string_view name) {
    for (std::int32_t external = 1; external <= 49; ++external) {
        const ModeId id = mode_from_external_number(external);
        if (id.mode >= 0 && ascii::iequals(mode_name(id.mode), name)) return id;
    }
    return std::nullopt;
}

// A list is read as (name, extra token) pairs when it has an even number of at least two
// tokens and its second token is not itself a name; otherwise one name per entry.
template <typename IsName>
std::size_t entry_stride(std::span<const std::string> tokens, IsName is_name) {
    const bool pairs = tokens.size() >= 2 && tokens.size() % 2 == 0 && !is_name(tokens[1]);
    return pairs ? 2 : 1;
}

}  // namespace

std::int32_t system_command_number(std::string_view name) {
    const std::string key = ascii::lower(name);
    for (std::size_t i = 0; i < kUserFunctionNames.size(); ++i) {
        if (kUserFunctionNames[i] == key) return kFirstUserFunction + static_cast<std::int32_t>(i);
    }
    return -1;
}

CommandTable::CommandTable() {
    for (std::size_t i = 0; i < kDefaultUserFunctions; ++i) {
        const auto code = static_cast<std::int32_t>(i);
        numbers_[code] = kFirstUserFunction + code;
        names_[code] = std::string(kUserFunctionNames[i]);
    }
}

void CommandTable::bind_names(std::span<const std::string> tokens) {
    numbers_.clear();
    names_.clear();
    const std::size_t stride = entry_stride(
        tokens, [](const std::string& t) { return system_command_number(t) != -1; });
    std::int32_t code = 0;
    for (std::size_t i = 0; i < tokens.size(); i += stride, ++code) {
        names_[code] = tokens[i];
        const std::int32_t number = system_command_number(tokens[i]);
        if (number != -1) numbers_[code] = number;
    }
}

std::optional<std::int32_t> CommandTable::function_number(std::int32_t code) const {
    auto found = numbers_.find(code);
    if (found == numbers_.end()) return std::nullopt;
    return found->second;
}

const std::string* CommandTable::name(std::int32_t code) const {
    auto found = names_.find(code);
    return found == names_.end() ? nullptr : &found->second;
}

std::uint8_t ext_mode_index(std::string_view name) {
    const std::string key = ascii::lower(name);
    if (key == "chartmenu" || key == "chartmap") return 5;
    for (std::size_t i = 0; i < kExtScreens.size(); ++i) {
        if (kExtScreens[i].name == key) return static_cast<std::uint8_t>(i);
    }
    return 255;
}

std::int32_t ext_mode_internal(std::uint8_t index) {
    return index < kExtScreens.size() ? kExtScreens[index].mode : -1;
}

ExtModeTable::ExtModeTable() {
    for (std::size_t i = 0; i < kExtScreens.size(); ++i) {
        const auto code = static_cast<std::int32_t>(i);
        screens_[code] = ModeTarget{kExtScreens[i].mode, 0};
        names_[code] = std::string(kExtScreens[i].name);
    }
}

void ExtModeTable::bind_names(std::span<const std::string> tokens) {
    screens_.clear();
    names_.clear();
    const std::size_t stride = entry_stride(tokens, [](const std::string& t) {
        return ext_mode_index(t) != 255 || screen_by_name(t).has_value();
    });
    std::int32_t code = 0;
    for (std::size_t i = 0; i < tokens.size(); i += stride, ++code) {
        names_[code] = tokens[i];
        const std::uint8_t index = ext_mode_index(tokens[i]);
        if (index != 255) {
            screens_[code] = ModeTarget{ext_mode_internal(index), 0};
        } else if (auto screen = screen_by_name(tokens[i])) {
            screens_[code] = *screen;
        }
    }
}

std::optional<ModeTarget> ExtModeTable::screen(std::int32_t code) const {
    auto found = screens_.find(code);
    if (found == screens_.end()) return std::nullopt;
    return found->second;
}

const std::string* ExtModeTable::name(std::int32_t code) const {
    auto found = names_.find(code);
    return found == names_.end() ? nullptr : &found->second;
}

}  // namespace corvale
