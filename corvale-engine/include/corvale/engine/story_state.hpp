#pragma once

// The script-facing state of the story screens, read and written by the script bridge and the
// story screens through the mode context. Fields whose use belongs to those screens are kept
// in their place, width and initial value.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvale/engine/mode_id.hpp"
#include "corvale/engine/strided_names.hpp"
#include "corvale/save/list_tokens.hpp"

namespace corvale {

// A command for a screen queued by a system function during a script run, delivered after it.
struct ModeRequest {
    ModeId mode{};
    std::int32_t kind = 0;
    std::vector<std::int32_t> arguments;
};

struct StoryState {
    static constexpr std::size_t kFlagCount = 22;
    // Flag indexes (flags are numbered from 1 in the record's description).
    // Flags 1 to 5 are the skip state that restart, loading, a user command and "stopf5" clear
    // together: two skip-state flags, the skip request, skipping now and read-only skip.
    static constexpr std::size_t kFastForwardFirst = 0;  // flags 1..5
    static constexpr std::size_t kSkipOn = 2;            // flag 3: skip requested
    static constexpr std::size_t kSkipping = 3;          // flag 4: skipping now
    static constexpr std::size_t kReadOnlySkip = 4;      // flag 5: skipping stops at a message not read before
    static constexpr std::size_t kHostSkip = 6;          // flag 7: the skip mode the host and menu toggle
    static constexpr std::size_t kAutoClearsHostSkip = 7;        // flag 8, on
    static constexpr std::size_t kCannotSkipClearsHostSkip = 8;  // flag 9, on
    static constexpr std::size_t kBackgroundRun = 9;     // flag 10
    static constexpr std::size_t kBackgroundMayMark = 10;        // flag 11: the background script may mark pictures and films
    static constexpr std::size_t kSkipMayMarkPictures = 11;      // flag 12, on
    static constexpr std::size_t kSkipMayMarkFilms = 12;         // flag 13, on
    static constexpr std::size_t kPictureMarksFollowLayers = 13;  // flag 14: a hidden layer's picture is not marked
    static constexpr std::size_t kDebugOutput = 17;      // flag 18
    static constexpr std::size_t kWindowShown = 18;      // flag 19: the message window and plate are drawn
    static constexpr std::size_t kMusicRepeatGuard = 19;   // flag 20, on: MUSIC of the playing track does nothing
    static constexpr std::size_t kSoundWhileSkipping = 20;  // flag 21: sound effects still play while skipping
    static constexpr std::size_t kFilmEndEnabled = 21;      // flag 22

    explicit StoryState(std::uint32_t frame_time_ms);

    std::vector<std::array<std::int32_t, 4>> quads;
    TokenColumn music_names;  // the music list's names, shared with it
    // The sound-effect list's names: every second token of "spt\\selist".
    StridedNames se_names;
    std::array<std::string, 4> voice_names;
    std::array<std::string, 2> texts;
    std::array<std::vector<std::int32_t>, 2> int_lists;
    std::vector<std::array<std::int32_t, 5>> quints;
    std::vector<ModeRequest> mode_commands;
    std::array<std::int16_t, 32> layer_variation_vars{};
    std::array<std::uint8_t, 32> layer_bytes{};
    // The layer the last picture load was made for.
    std::int32_t last_picture_layer = 0;
    std::uint64_t value64 = 0;
    std::uint64_t suspended_scripts = 0;
    std::array<std::uint64_t, 4> script_numbers{};
    std::int32_t after_script_numbers = 0;
    std::int32_t auto_message = 0;
    std::int32_t cannot_click = 0;
    std::int32_t cannot_skip = 0;
    std::int32_t option_off = 0;
    std::int32_t config_mask = 0;
    std::int32_t script_value = -1;
    // Window, cursor and mouse numbers, cut-in value, message-expansion status and five more.
    static constexpr std::size_t kWindowNumber = 0;
    static constexpr std::size_t kCursorNumber = 1;
    static constexpr std::size_t kMouseNumber = 2;
    static constexpr std::size_t kCutIn = 3;
    std::array<std::int32_t, 10> numbers{};
    std::int32_t value_after_numbers = -1;
    std::array<std::uint64_t, 2> values64{};
    std::int32_t last_music = -1;
    std::array<std::uint8_t, 4> message_countdowns{};
    std::int32_t value_before_selection = -1;
    std::int32_t selection_number = -1;
    std::int32_t film_type_time = 0;
    // [0] the default frame count (the game's frame setting), [1] the count in use, which the
    // engine frame paces by and the opening puts back to the default.
    std::array<std::int32_t, 2> frame_times{};
    // An opening screen is playing; a scene replay is running; the overlap transition ignores
    // clicks and the host's skip while the lock is not 0.
    bool opening_playing = false;
    bool scene_replay = false;
    std::int32_t overlap_lock = 0;
    // Set by CLEARALLEFFECT.
    bool effects_cleared = false;
    // The values the system functions store for the message window, the frame loop and the
    // screens to read.
    std::int32_t current_message = -1;
    std::int32_t window_mode = -1;
    std::int32_t koma_mode = 0;
    std::int32_t face = -1;
    std::int32_t face_option = 0;
    std::int32_t must_face = 0;
    std::int32_t demo_flag = 0;
    std::int32_t message_exp_status = 0;
    std::int32_t message_font_size_type = 0;
    std::int32_t rename_layer = 0;
    std::int32_t message_effect = 0;
    std::int32_t message_effect_time = 0;
    // The fade of the next SOUND or VOICE call (units of 100 ms); that call consumes it.
    std::int32_t next_se_fade = 0;
    std::int32_t next_voice_fade = 0;
    static constexpr std::size_t kNameChars = 62;
    std::string film_name;
    std::string story_name;
    // Notices for the screens to show, and the film explanations asked for.
    std::vector<std::int32_t> notices;
    std::vector<std::int32_t> film_explanations;
    // What PRELOADDWQ asked for (layer, picture name) and which layers CLEAREFFECTLAYER and
    // SETEFFECT's reset cleared. Nothing consumes them (nor the notices and film explanations
    // above), so only the newest kListKeep are kept: a script repeating these calls must not
    // grow them for the whole run.
    static constexpr std::size_t kListKeep = 256;
    std::vector<std::pair<std::int32_t, std::string>> preload_list;
    std::vector<std::int32_t> cleared_layers;
    std::array<std::uint8_t, kFlagCount> flags{0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0};

    void clear_fast_forward() {
        for (std::size_t i = 0; i < 5; ++i) flags[kFastForwardFirst + i] = 0;
    }
    // Appends to one of the kept lists, dropping its oldest entry when it is full.
    template <typename T, typename V>
    static void keep_newest(std::vector<T>& list, V&& value) {
        if (list.size() >= kListKeep) list.erase(list.begin());
        list.emplace_back(std::forward<V>(value));
    }
    // What a restart resets.
    void reset_for_restart();
};

}  // namespace corvale
