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

// Every function and screen name is ASCII of under 32 letters. A token with high bytes may still
// decode to one (a name after a byte-order mark, or a mark alone: the empty name), so a short one
// is decoded. No decoding makes one ASCII letter of more than two bytes, and a mark takes at most
// three, so a longer token (which may be the whole file) is known to name nothing undecoded.
constexpr std::size_t kLongestNameToken = 3 + 2 * 32;

// Token `at`'s text where it can name something.
std::optional<std::string_view> name_text(const TokenList& tokens, std::size_t at, std::string& scratch) {
    if (!tokens.plain(at) && tokens.raw(at).size() > kLongestNameToken) return std::nullopt;
    return tokens.text(at, scratch);
}

// A list is read as (name, extra token) pairs when it has an even number of at least two
// tokens and its second token is not itself a name; otherwise one name per entry.
template <typename IsName>
std::size_t entry_stride(const TokenList& tokens, IsName is_name) {
    std::string scratch;
    if (tokens.size() < 2 || tokens.size() % 2 != 0) return 1;
    const auto second = name_text(tokens, 1, scratch);
    return second && is_name(*second) ? 1 : 2;
}

// Entry `code`'s token: code k is token k * stride.
std::optional<std::string> entry_token(const TokenList& tokens, std::size_t stride, std::int32_t code) {
    if (code < 0) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(code) * stride;
    if (at >= tokens.size()) return std::nullopt;
    return tokens[at];
}

// Entry `code`'s token where it can name something.
std::optional<std::string_view> entry_name(const TokenList& tokens, std::size_t stride, std::int32_t code,
                                           std::string& scratch) {
    if (code < 0) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(code) * stride;
    if (at >= tokens.size()) return std::nullopt;
    return name_text(tokens, at, scratch);
}

// What a command-list name opens: an extension screen, else a screen by its own name.
std::optional<ModeTarget> screen_of(std::string_view name) {
    const std::uint8_t index = ext_mode_index(name);
    if (index != 255) return ModeTarget{ext_mode_internal(index), 0};
    return screen_by_name(name);
}

TokenList default_list(std::size_t count, auto name_of) {
    TokenList list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(std::string(name_of(i)));
    return list;
}

}  // namespace

std::int32_t system_command_number(std::string_view name) {
    const std::string key = ascii::lower(name);
    for (std::size_t i = 0; i < kUserFunctionNames.size(); ++i) {
        if (kUserFunctionNames[i] == key) return kFirstUserFunction + static_cast<std::int32_t>(i);
    }
    return -1;
}

// The defaults are the first user functions in their own order, so each code names the
// function of the same number.
CommandTable::CommandTable()
    : tokens_(default_list(kDefaultUserFunctions, [](std::size_t i) { return kUserFunctionNames[i]; })) {}

void CommandTable::bind_names(TokenList tokens) {
    asked_.clear();
    stride_ = entry_stride(tokens, [](std::string_view t) { return system_command_number(t) != -1; });
    tokens_ = std::move(tokens);
}

std::optional<std::string> CommandTable::entry(std::int32_t code) const { return entry_token(tokens_, stride_, code); }

std::size_t CommandTable::size() const { return (tokens_.size() + stride_ - 1) / stride_; }

std::optional<std::int32_t> CommandTable::function_number(std::int32_t code) const {
    std::string scratch;
    const auto name = entry_name(tokens_, stride_, code, scratch);
    if (!name) return std::nullopt;
    const std::int32_t number = system_command_number(*name);
    if (number == -1) return std::nullopt;
    return number;
}

const std::string* CommandTable::name(std::int32_t code) const {
    if (const auto known = asked_.find(code); known != asked_.end()) return &known->second;
    auto name = entry(code);
    if (!name) return nullptr;
    return &asked_.emplace(code, std::move(*name)).first->second;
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

// The defaults are the extension screens in their own order: each name opens its own screen.
ExtModeTable::ExtModeTable()
    : tokens_(default_list(kExtScreens.size(), [](std::size_t i) { return kExtScreens[i].name; })) {}

void ExtModeTable::bind_names(TokenList tokens) {
    asked_.clear();
    stride_ = entry_stride(tokens, [](std::string_view t) { return screen_of(t).has_value(); });
    tokens_ = std::move(tokens);
}

std::optional<std::string> ExtModeTable::entry(std::int32_t code) const { return entry_token(tokens_, stride_, code); }

std::optional<ModeTarget> ExtModeTable::screen(std::int32_t code) const {
    std::string scratch;
    const auto name = entry_name(tokens_, stride_, code, scratch);
    if (!name) return std::nullopt;
    return screen_of(*name);
}

std::size_t ExtModeTable::screen_count() const {
    std::size_t count = 0;
    std::string scratch;
    for (std::size_t i = 0; i < tokens_.size(); i += stride_) {
        const auto name = name_text(tokens_, i, scratch);
        if (name && screen_of(*name)) ++count;
    }
    return count;
}

const std::string* ExtModeTable::name(std::int32_t code) const {
    if (const auto known = asked_.find(code); known != asked_.end()) return &known->second;
    auto name = entry(code);
    if (!name) return nullptr;
    return &asked_.emplace(code, std::move(*name)).first->second;
}

}  // namespace corvale
