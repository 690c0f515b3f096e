#pragma once

// The system-file record: what a game keeps across plays (volumes and switches, counters, the
// seen pictures and scenes, the configured cursor). This is its least form: the fields the
// engine core reads and writes, with their defaults. The chunked file format is not read or
// written yet, so load reports it as unsupported (the engine then keeps the defaults) and save
// writes nothing.

#include <cstdint>
#include <vector>

#include "corvale/core/platform.hpp"
#include "corvale/core/result.hpp"
#include "corvale/save/save_storage.hpp"

namespace corvale {

struct SystemData {
    // Volumes 0..100; a switch is on when not 0.
    std::int32_t master_volume = 100;
    std::int32_t master_switch = 1;
    std::int32_t music_volume = 100;
    std::int32_t music_switch = 1;
    std::int32_t voice_volume = 100;
    std::int32_t voice_switch = 1;
    // The older sound setting, which feeds the system-sound bus.
    std::int32_t sound_volume = 100;
    std::int32_t sound_switch = 1;
    // The newer sound-effect setting, which feeds the sound-effect bus.
    std::int32_t se_volume = 100;
    std::int32_t se_switch = 1;

    std::uint32_t save_counter = 0;
    std::int32_t last_saved_slot = 0;
    std::int32_t cursor_number = 0;
    // Per-track music play counters.
    std::vector<std::int32_t> music_play_counts;
    // Seen-picture bits: rows by character, `cg_row_width` bits a row.
    std::uint32_t cg_row_width = 0;
    std::vector<std::uint32_t> cg_seen_words;
    std::vector<std::uint32_t> scene_seen_words;

    static SystemData new_default() { return SystemData{}; }

    // The system file's name under the save naming ("sysfile3.sav" inside "sav").
    static std::string file_name(const SaveNaming& naming);

    // Reads the system file into `data`. Until the format is built this reads nothing and
    // reports the format as unsupported; `data` keeps what it had.
    static Status load(SystemData& data, const SaveStorage& storage, const SaveNaming& naming);
    // Writes the system file. Until the format is built this writes nothing.
    static Status save(SystemData& data, const SaveStorage& storage, const SaveNaming& naming,
                       const LocalTime& when);
};

}  // namespace corvale
