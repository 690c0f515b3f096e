// The engine's name lists: the variables, the speaker list and the command and function tables
// built over a token list must answer every lookup as the simple forms they replaced did (a
// name-to-number map where the last name wins, a walk over the trimmed speaker names, maps from
// codes to screens and function numbers), which are kept here as the reference.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/character_names.hpp"
#include "corvale/engine/command_tables.hpp"
#include "corvale/engine/mode_id.hpp"
#include "corvale/engine/name_index.hpp"
#include "corvale/engine/vars.hpp"

namespace {

using namespace corvale;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::optional<ModeTarget> reference_screen(const std::string& name) {
    const std::uint8_t index = ext_mode_index(name);
    if (index != 255) return ModeTarget{ext_mode_internal(index), 0};
    for (std::int32_t external = 1; external <= 49; ++external) {
        const ModeId id = mode_from_external_number(external);
        if (id.mode >= 0 && ascii::iequals(mode_name(id.mode), name)) return id;
    }
    return std::nullopt;
}

std::size_t reference_stride(const std::vector<std::string>& tokens, bool (*is_name)(const std::string&)) {
    return tokens.size() >= 2 && tokens.size() % 2 == 0 && !is_name(tokens[1]) ? 2 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool inverted = size > 0 && (data[0] & 1) != 0;
    Bytes bytes(data, data + size);
    const TokenList list = TokenList::parse(Bytes(bytes), inverted);
    const std::vector<std::string> tokens = list.to_vector();

    // Probes: every token, its case flipped, trimmed, and a few names of the tables.
    std::vector<std::string> probes = tokens;
    for (const std::string& t : tokens) {
        std::string flipped = t;
        for (char& c : flipped) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : ascii::lower(c);
        probes.push_back(std::move(flipped));
        probes.emplace_back(utf8::trim_space(t));
    }
    for (const char* extra : {"", "rnd", "mita", "shop", "Config"}) probes.emplace_back(extra);

    // Variables: the last number a name (ASCII case folded) was given.
    std::map<std::string, std::uint32_t> by_name;
    for (std::size_t i = 0; i < tokens.size(); ++i) by_name[ascii::lower(tokens[i])] = static_cast<std::uint32_t>(i);
    Vars vars(1024);
    vars.load_names(list);
    check(vars.names().size() == tokens.size());
    for (const std::string& probe : probes) {
        const auto found = by_name.find(ascii::lower(probe));
        const std::optional<std::uint32_t> expected =
            found == by_name.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
        check(vars.number_by_name(probe) == expected);
    }

    // Script names: the first place of a name.
    NameIndex first;
    first.build(list.size(), token_text(list), NameIndex::Match::IgnoreAsciiCase, NameIndex::Keep::First);
    for (const std::string& probe : probes) {
        std::optional<std::uint32_t> expected;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (namelist::keys_equal(tokens[i], probe)) {
                expected = static_cast<std::uint32_t>(i);
                break;
            }
        }
        check(first.find(probe, token_text(list)) == expected);
    }

    // Speakers: some entry, trimmed, is the name.
    const CharacterNames speakers(list);
    check(speakers == tokens);
    for (const std::string& probe : probes) {
        bool expected = false;
        for (const std::string& t : tokens) expected = expected || utf8::trim_space(t) == probe;
        check(speakers.lists_trimmed(probe) == expected);
    }

    // The function and command tables: code k is entry k.
    CommandTable functions;
    functions.bind_names(list);
    ExtModeTable commands;
    commands.bind_names(list);
    const std::size_t function_stride =
        reference_stride(tokens, [](const std::string& t) { return system_command_number(t) != -1; });
    const std::size_t command_stride =
        reference_stride(tokens, [](const std::string& t) { return reference_screen(t).has_value(); });
    const auto codes = static_cast<std::int32_t>(tokens.size() + 2);
    for (std::int32_t code = -1; code < codes && code < 4096; ++code) {
        const std::size_t f = static_cast<std::size_t>(code) * function_stride;
        const std::size_t c = static_cast<std::size_t>(code) * command_stride;
        std::optional<std::int32_t> number;
        if (code >= 0 && f < tokens.size() && system_command_number(tokens[f]) != -1) number = system_command_number(tokens[f]);
        check(functions.function_number(code) == number);
        const std::string* name = functions.name(code);
        check((name != nullptr) == (code >= 0 && f < tokens.size()));
        if (name) check(*name == tokens[f]);
        std::optional<ModeTarget> screen;
        if (code >= 0 && c < tokens.size()) screen = reference_screen(tokens[c]);
        check(commands.screen(code) == screen);
    }
    return 0;
}
