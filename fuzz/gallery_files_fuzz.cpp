// The voice gallery's "spt\voiceflag.tbl" and the results file "result.sav": any bytes give a
// table whose lookups and groups stay inside it, lines decided alike as entries and as the
// screen's compact list, and a results table of its fixed length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/memory_storage.hpp"
#include "corvale/save/progression.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvale;
    const ByteView bytes(data, size);

    const VoiceFlagTable table = VoiceFlagTable::parse(bytes);
    check(size < 32 ? table.empty() : table.size() <= (size - 32) / 16);
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < table.size() && i < 64; ++i) {
        const auto found = table.find(table.records()[i].name);
        check(found.has_value() && *found < table.size());
        check(compare_names_folded(table.records()[*found].name, table.records()[i].name) == 0);
        check(table.group_last(i) >= i && table.group_last(i) < table.size());
        tokens.insert(tokens.end(), {std::to_string(i % 3), table.records()[i].name, "line"});
    }
    Vars vars(1024);
    std::vector<std::vector<CharaVoiceEntry>> characters{voice_gallery::parse_lines(tokens, table, vars)};
    std::vector<std::int32_t> flags(16384, 0x55555555);
    voice_gallery::evaluate(characters, table, flags, vars);
    for (const CharaVoiceEntry& line : characters[0]) {
        if (line.found) check(line.first <= line.last && line.last < table.size());
    }
    // The screen keeps the lines compact: the same heard flags and texts as the entries.
    const CharaVoiceLines compact = voice_gallery::read_lines(TokenList(tokens), table, flags, vars);
    check(compact.size() == characters[0].size());
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const CharaVoiceLines::Line line = compact[i];
        check(compact.heard(i) == characters[0][i].heard && line.heard == characters[0][i].heard);
        check(line.voice == characters[0][i].voice && line.text == characters[0][i].text);
    }

    corvale::fixtures::MemoryStorage storage;
    ValueFile results{"result", std::vector<std::int32_t>(64, 0), std::nullopt, true};
    storage.files[progression::value_file_path(results, SavePathPrefix{})] = Bytes(bytes.begin(), bytes.end());
    check(progression::load_value_file(results, storage, SavePathPrefix{}).has_value());
    check(results.values.size() == 64 && !results.changed);
    const auto entries = results::build_entries(results.values, nullptr, 64, 4);
    const auto order = results::ranking(entries);
    for (std::size_t i = 1; i < order.size(); ++i) check(entries[order[i - 1]].value >= entries[order[i]].value);
    return 0;
}
