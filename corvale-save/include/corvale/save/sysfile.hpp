#pragma once

// The system file: what a game keeps across plays (settings, counters, the read-message and
// seen flags, the persistent script variables, replacement strings). It is a chunk file read by
// chunk position, not code; words this engine gives no meaning are kept and written back as read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/core/result.hpp"
#include "corvale/save/save_path.hpp"
#include "corvale/save/save_storage.hpp"
#include "corvale/save/time_block.hpp"

namespace corvale {

// The SYSTEM DATA chunk, in file order. Words named only by number are kept as read.
struct SystemSettings {
    TimeBlock saved_at;
    std::array<std::int32_t, 5> words0_4{0, 0, 800, 600, 16};
    std::int32_t screen_mode = 0;  // 0 window, 1 full screen
    std::int32_t word6 = 0;
    std::int32_t save_counter = 0;
    std::array<std::int32_t, 8> words8_15{30, 70, 60, 80, 60, 80, 70, 80};
    std::array<std::int32_t, 2> words16_17{1, 1};
    std::int32_t message_speed = 2;  // 0..4
    std::int32_t skip_mode = 0;      // 0 read text only, 1 all
    std::array<std::int32_t, 4> words20_23{};
    std::int32_t music_mode = 0;  // 0 normal, 1 direct
    std::int32_t auto_read = 0;
    std::array<std::int32_t, 2> words26_27{};
    std::int32_t music_volume = 90;
    std::int32_t voice_volume = 90;
    std::int32_t se_volume = 90;
    std::int32_t movie_volume = 90;
    std::int32_t music_on = 1;
    std::int32_t voice_on = 1;
    std::int32_t se_on = 1;
    std::int32_t movie_on = 1;
    std::int32_t launch_counter = 0;
    std::int32_t system_voice_volume = 90;
    std::int32_t system_voice_on = 1;
    std::int32_t auto_speed = 50;  // 0..100
    std::string text1;             // 16 bytes
    std::string text2;             // 16 bytes
    std::string text3 = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";  // 1024 bytes
    std::string text4;             // 64 bytes
    std::string text5;             // 48 bytes
    std::array<std::uint8_t, 16> raw{};
    std::array<std::int32_t, 4> words_a{};
    // 72 per-character voice volume steps, six 5-bit values a word.
    std::array<std::int32_t, 12> chara_volume_words{};
    std::array<std::int32_t, 16> words_b{};
    // 1 = that character's voice is off.
    std::array<std::int32_t, 32> chara_voice_off{};
    std::array<std::int32_t, 32> words_c{};
    std::array<std::int32_t, 16> config_300{};
    std::array<std::int32_t, 16> config_400{};
    std::array<std::int32_t, 3> words_d0_2{};
    std::int32_t window_alpha = 0;
    std::array<std::int32_t, 3> words_d4_6{2, 0, 2};
    std::array<std::int32_t, 2> words_d7_8{};
    std::int32_t last_saved_slot = 0;
    std::array<std::int32_t, 2> words_d10_11{};
    std::int32_t master_volume = 90;
    std::int32_t master_on = 1;
    std::array<std::int32_t, 2> words_d14_15{};
    std::array<std::int32_t, 16> words_e{};

    static SystemSettings defaults() { return SystemSettings{}; }

    // Step -15..15 of character d (0..71); other characters read 0 and are not set.
    std::int32_t chara_volume(std::size_t d) const;
    void set_chara_volume(std::size_t d, std::int32_t step);

    friend bool operator==(const SystemSettings&, const SystemSettings&) = default;
};

// What the host's save inspection shows of a system file.
struct SystemSummary {
    TimeBlock saved_at;
    std::int32_t size_width = 0;
    std::int32_t size_height = 0;
    bool full_screen = false;
    std::int32_t message_speed = 0;
    std::int32_t save_counter = 0;
    std::int32_t launch_counter = 0;
    std::int32_t chunk_count = 0;
    std::int32_t large_variables = 0;
    std::int32_t version = 0;
    std::uint32_t read_messages = 0;
    std::uint32_t cg = 0;
    std::uint32_t films = 0;
    std::uint32_t movies = 0;
    std::uint32_t chara_voices = 0;
    std::uint32_t select_messages = 0;
    std::uint32_t music = 0;
    std::uint32_t achievements = 0;
    std::uint32_t terms = 0;
};

struct SystemData {
    static constexpr std::size_t kSystemVars = 1024;
    static constexpr std::size_t kSmallSystemVars = 128;
    static constexpr std::size_t kReplaceStrings = 100;
    static constexpr std::size_t kFlag2Head = 12;
    static constexpr std::size_t kFlag2List = 244;
    static constexpr std::size_t kFileSize = 147456;

    // FILE INFO: the chunk count, then seven words kept as read.
    std::int32_t chunk_count = 16;
    std::array<std::int32_t, 7> info_words{};
    SystemSettings settings;
    std::vector<std::int32_t> mes_flag = std::vector<std::int32_t>(8192);
    std::vector<std::int32_t> system_vars = std::vector<std::int32_t>(kSystemVars);
    std::vector<std::int32_t> cg_flag = std::vector<std::int32_t>(320);
    std::vector<std::int32_t> scene_flag = std::vector<std::int32_t>(512);
    std::vector<std::int32_t> film_flag = std::vector<std::int32_t>(4096);
    std::vector<std::int32_t> voice_flag = std::vector<std::int32_t>(256);
    std::vector<std::int32_t> movie_flag = std::vector<std::int32_t>(256);
    std::vector<std::int32_t> music_flag = std::vector<std::int32_t>(256);
    std::vector<std::string> replace_strings = std::vector<std::string>(kReplaceStrings);
    std::vector<std::int32_t> achievements = std::vector<std::int32_t>(1024);
    std::vector<std::int32_t> terms = std::vector<std::int32_t>(1024);
    std::vector<std::int32_t> chara_voice_flag = std::vector<std::int32_t>(16384);
    // SYSTEMFLAG2: head words (1 continue voice, 2 automatic continue, 3 read-text colour,
    // 4 script sound-effect volume, 5 script sound effects on, 7 choice colour, 8 automatic
    // skip; the rest kept), then the list.
    std::array<std::int32_t, kFlag2Head> flag2_head{0, 0, 0, 0, 100, 1, 0, 0, 0, 0, 0, 0};
    std::vector<std::int32_t> flag2_list = std::vector<std::int32_t>(kFlag2List);
    std::vector<std::int32_t> select_message = std::vector<std::int32_t>(1024);
    // 1: SYSTEMVAR holds 1024 values and the numbered file names are used; 0: 128, "sysfile".
    std::int32_t large_variables = 1;
    // Sizes the flag users index by; never stored in the file.
    std::array<std::int32_t, 7> sizes{64, 2048, 4096, 20, 512, 20, 384};

    static SystemData new_default() { return SystemData{}; }

    // The fields other parts of the engine name, and where the file keeps them:
    //   master volume, switch        SYSTEM DATA master volume, master on
    //   music volume, switch         SYSTEM DATA music volume, music on
    //   voice volume, switch         SYSTEM DATA voice volume, voice on
    //   sound volume, switch         SYSTEM DATA sound-effect volume, on (the system-sound bus)
    //   se volume, switch            SYSTEMFLAG2 head words 4 and 5 (the sound-effect bus)
    //   save counter                 SYSTEM DATA save counter
    //   last saved slot              SYSTEM DATA number of the slot saved last
    //   cursor number                SYSTEM DATA word D0
    //   music play counters          MUSICFLAG, one entry per track
    //   seen pictures, scenes        CGFLAG, SCENEFLAG
    //   replacement strings          OKIKAE
    //   hero's family, given name    SYSTEM DATA texts 1 and 2 (16-byte fields, so at most 15
    //                                Shift_JIS bytes of each survive a write)
    std::int32_t& master_volume() { return settings.master_volume; }
    std::int32_t& master_switch() { return settings.master_on; }
    std::int32_t& music_volume() { return settings.music_volume; }
    std::int32_t& music_switch() { return settings.music_on; }
    std::int32_t& voice_volume() { return settings.voice_volume; }
    std::int32_t& voice_switch() { return settings.voice_on; }
    std::int32_t& sound_volume() { return settings.se_volume; }
    std::int32_t& sound_switch() { return settings.se_on; }
    std::int32_t& se_volume() { return flag2_head[4]; }
    std::int32_t& se_switch() { return flag2_head[5]; }
    std::int32_t& save_counter() { return settings.save_counter; }
    std::int32_t& last_saved_slot() { return settings.last_saved_slot; }
    std::int32_t& cursor_number() { return settings.words_d0_2[0]; }
    std::vector<std::int32_t>& music_play_counts() { return music_flag; }
    std::vector<std::int32_t>& cg_seen_words() { return cg_flag; }
    std::vector<std::int32_t>& scene_seen_words() { return scene_flag; }
    std::int32_t cursor_number() const { return settings.words_d0_2[0]; }
    std::string& family_name() { return settings.text1; }
    std::string& given_name() { return settings.text2; }
    const std::string& family_name() const { return settings.text1; }
    const std::string& given_name() const { return settings.text2; }

    // "sysfile", "sysfile2" or "sysfile3" by the two flags.
    static std::string base_name(std::int32_t large_variables, bool extended);
    // The system file's path under the prefix ("sav/sysfile3.sav" for the engine).
    static std::string path(const SavePathPrefix& prefix, std::int32_t large_variables, bool extended);

    struct Loaded;
    // The largest system file read. Its layout fixes its size (a few hundred kilobytes, whatever
    // the game); a larger file is refused ("file too large") before any of it is read.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{4} << 20;

    // The file, else "sav/{base}.org", else the defaults (loaded false). A file that is there
    // but does not decode, or cannot be read, is an error, not a reason to fall back.
    static Result<Loaded> load(const SaveStorage& storage, const SavePathPrefix& prefix, std::int32_t large_variables,
                               bool extended);
    static Result<SystemData> read(ByteView bytes);
    static Bytes write(const SystemData& data);
    // Stamps the record (time, counter + 1 saturating, chunk count) and writes it; the record
    // keeps the stamp even when the write fails.
    static Status save(SystemData& data, const SaveStorage& storage, const SavePathPrefix& prefix,
                       const TimeBlock& when, bool extended);
    // Keeps a system file that failed to load beside it by renaming it "{name}.damaged" (then
    // ".damaged.2", ...: the first that no entry of any kind holds), so the next write does not
    // lose it. Returns the new name.
    static Result<std::string> keep_damaged(const SaveStorage& storage, const std::string& name);

    void set_replace_string(std::size_t index, std::string_view text);
    SystemSummary summary_counts() const;
};

struct SystemData::Loaded {
    SystemData data;
    bool loaded = false;
};

}  // namespace corvale
