// The content-list files (cglist, bgmlist, listenbgmlist, movielist, cgVoice, sceneVoice): any
// bytes, plain or inverted, give lists whose readers answer without failing.
#include <cstddef>
#include <cstdint>

#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void exercise(corvale::ByteView bytes, bool inverted) {
    using namespace corvale;
    const std::vector<std::string> tokens = chunk::tokenize_list(bytes, inverted);

    Bytes plain(bytes.begin(), bytes.end());
    if (inverted) {
        for (std::uint8_t& b : plain) b = static_cast<std::uint8_t>(~b);
    }
    ListTable table = ListTable::from_lines({plain, plain});
    check(table.rows.size() == 2 && table.entries.size() == 2);
    for (std::size_t cell = 0; cell < table.rows[0].size() && cell < 256; ++cell) {
        (void)ListTable::cell_name(table, 0, cell);
        if (auto offset = ListTable::cell_offset(table, 0, cell)) check(offset->first >= 0 && offset->second > 0);
        (void)ListTable::cell_params(table, 0, cell);
    }
    for (const ListTable::Entry& e : table.entries[0]) check(e.count >= 1 && e.start + e.count <= table.rows[0].size());
    static const SystemData seen = [] {
        SystemData d = SystemData::new_default();
        d.cg_flag[3] = 0x10;
        return d;
    }();
    table.current_cell = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t cell = ListTable::prev_seen(table, seen);
    check(cell == bytes.size() || cell < std::max<std::size_t>(table.rows[0].size(), 1));

    NamePairList music = NamePairList::parse(plain);
    MusicRoomList::parse(music, plain);
    check(music.music_room.size() == tokens.size() / 8);
    for (const MusicRoomEntry& row : music.music_room) {
        if (row.variable_name && !row.variable_name->empty()) check(row.variable_name->front() != '@');
    }
    if (!tokens.empty()) (void)NamePairList::find(music, tokens.front());
    const MovieList movies = MovieList::parse(plain);
    check(movies.groups.size() == (movies.pairs.empty() ? 0u : 1u));
    for (const CgVoiceRecord& v : CgVoiceList::parse(tokens)) check(v.row < 0x7FFFFFFF && v.cell < 0x7FFFFFFF);
    (void)SceneVoiceList::parse(tokens);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    exercise(bytes, false);
    exercise(bytes, true);
    return 0;
}
