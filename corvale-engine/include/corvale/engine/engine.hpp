#pragma once

// The engine object: it owns every part of a running game by value, is built once at start from
// the game's settings and lists (every file optional), and runs one fixed-time frame at a time
// through the screen framework.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/core/result.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/command_tables.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/cursor_picture.hpp"
#include "corvale/engine/debug_messages.hpp"
#include "corvale/engine/engine_config.hpp"
#include "corvale/engine/file_save_store.hpp"
#include "corvale/engine/mode.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/engine/name_index.hpp"
#include "corvale/engine/script_cache.hpp"
#include "corvale/engine/script_bridge.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/minigame/host.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/script/vm.hpp"
#include "corvale/text/font.hpp"
#include "corvale/ui/mouse.hpp"

namespace corvale {

// A suspended story interpreter with the name of the script it ran.
struct SavedCall {
    vm::ScriptVm vm;
    std::string script_name;
};

// A screen's background script: its interpreter and frame wait.
struct BackScript {
    vm::ScriptVm vm;
    vm::BackgroundWait wait;
};

// What the story screen was when a system screen opened over it.
struct StoryScreenSnapshot {
    ModeId mode{};
    std::vector<EffectLayer> layers;
    std::vector<std::string> layer_names;
    std::vector<LayerState> states;
    std::vector<Picture> pictures;
    Picture saved_screen;
    std::vector<std::uint8_t> visible;
    std::int32_t script_value = -1;
    std::uint8_t message_window = 1;
    Picture grab;
};

class Engine {
public:
    static constexpr std::size_t kVariableCount = 2224;
    static constexpr std::uint32_t kMixerRate = 44100;
    static constexpr std::uint32_t kTextSize = 24;
    static constexpr std::uint64_t kDefaultRandomState = 0x9E3779B97F4A7C15ull;

    // Never fails: every file it reads is optional. Large: keep it in one heap allocation.
    Engine(Vfs vfs, std::filesystem::path save_folder, EngineConfig config);
    static std::unique_ptr<Engine> create(Vfs vfs, std::filesystem::path save_folder, EngineConfig config) {
        return std::make_unique<Engine>(std::move(vfs), std::move(save_folder), std::move(config));
    }
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One fixed-time step; only `last` draws and presents. True when the game asked to quit.
    Result<bool> frame(std::uint32_t frame_ms, HostPlatform& platform, bool last);

    // Switches to `target`: leave, snapshot rules, return target, enter, music, background
    // script. `from_script` marks an entry made by the script's user command; every other entry
    // clears the screen's called-from-script flag.
    void change_mode(ModeId target, HostPlatform& platform, bool skip_set_return, bool from_script = false);
    void apply_mode_bgm(std::int32_t mode);
    void start_back_script(std::int32_t mode, HostPlatform& platform);
    void run_back_script(bool force, HostPlatform& platform);

    Status run_script(HostPlatform& platform);
    // `long_name`, when not 0, is the length of the whole name of which `name` is only the start
    // (a name past the lookup limit, never found).
    Status load_script(std::string_view name, std::uint64_t long_name = 0);

    // Save and load slots.
    // A comment, when given, is kept whole in the game status's first long text, where the
    // listing and the host's save inspection read a comment; the short text stays as saved.
    Status save_slot(std::uint64_t slot, std::optional<std::string> comment = std::nullopt);
    Status load_slot(std::uint64_t slot, HostPlatform& platform);
    // Writes the system file (the host's flush, pause and stop).
    Status write_system_file(const LocalTime& when);

    // Keeps the cursor picture and the host's cursor image in step with the cursor numbers.
    void update_cursor_picture();
    const CursorPictureState& cursor_picture() const { return cursor_picture_; }

    // The engine-state document; reads the engine and changes nothing.
    nlohmann::json state_json() const;
    // The auto-advance setting of the system data, which the message window follows and the
    // host's auto-mode command and the window's 'A' key switch.
    bool auto_mode() const { return system_data_.settings.auto_read != 0; }
    void set_auto_mode(bool on) { system_data_.settings.auto_read = on ? 1 : 0; }
    // The skip-unread setting of the system data (the configuration's "SKIP" ALL): skipping also
    // passes messages not read before. The host's skip-unread command switches it.
    bool skip_unread() const { return system_data_.settings.skip_mode != 0; }
    void set_skip_unread(bool on) { system_data_.settings.skip_mode = on ? 1 : 0; }

    // Errors the frame kept going after (failed save and load step results): the runtime logs
    // each as a warning and makes it the last error.
    std::vector<FrameWarning> take_frame_warnings() { return std::exchange(frame_warnings_, {}); }
    // Things the engine carried on after and the host should log as warnings, sound files that
    // did not decode among them.
    std::vector<std::string> take_warnings();
    // Bytes of 16-bit samples all the system sounds together may decode to.
    static constexpr std::uint64_t kSystemSoundBudget = std::uint64_t{64} << 20;
    bool system_file_damaged() const { return system_file_damaged_; }

    // Parts, for the runtime, the engine-state document and tests.
    const EngineConfig& config() const { return config_; }
    const Vfs& vfs() const { return vfs_; }
    const SaveStorage& save_storage() const { return save_storage_; }
    const SaveNaming& save_naming() const { return save_naming_; }
    SystemData& system_data() { return system_data_; }
    const Framebuffer& framebuffer() const { return framebuffer_; }
    Framebuffer& framebuffer() { return framebuffer_; }
    EffectStack& effects() { return effects_; }
    Mixer& mixer() { return mixer_; }
    const Mixer& mixer() const { return mixer_; }
    TextRenderer& text() { return text_; }
    const MouseCursor& cursor() const { return cursor_; }
    MouseCursor& cursor() { return cursor_; }
    vm::ScriptVm& story_vm() { return story_vm_; }
    const vm::ScriptVm& story_vm() const { return story_vm_; }
    const std::vector<SavedCall>& script_stack() const { return script_stack_; }
    const std::string& script_name() const { return script_name_; }
    const ScriptCache& script_cache() const { return scripts_; }
    Vars& vars() { return vars_; }
    const Vars& vars() const { return vars_; }
    StoryState& story() { return story_; }
    const StoryState& story() const { return story_; }
    const ExtModeTable& ext_modes() const { return ext_modes_; }
    const CommandTable& user_functions() const { return user_functions_; }
    Backlog& backlog() { return backlog_; }
    DebugMessages& debug_messages() { return debug_; }
    const ContentLists& content() const { return content_; }
    ContentLists& content() { return content_; }
    ModeSet& modes() { return modes_; }
    const ModeSet& modes() const { return modes_; }
    const InputSnapshot& input() const { return input_; }
    const TokenList& script_names() const { return script_names_; }
    const SjisExtTable& sjis_ext() const { return sjis_ext_; }
    const std::optional<BackScript>& back_script() const { return back_script_; }
    const std::optional<StoryScreenSnapshot>& snapshot() const { return snapshot_; }
    ModeId current_mode() const { return mode_; }
    bool mode_entered() const { return mode_entered_; }
    const FrameControl& pacing() const { return pacing_; }
    FrameControl& pacing() { return pacing_; }
    RunCounters& counters() { return counters_; }
    const RunCounters& counters() const { return counters_; }
    std::int32_t codec_error_level() const { return codec_error_level_; }
    std::int32_t codec_error_run_mode() const { return codec_error_run_mode_; }
    // The message display's current text.
    const std::string& message_text() const { return modes_.core.print_message.message_text(); }
    // The same text shared: the display replaces it rather than change it while shared.
    std::shared_ptr<const std::string> shared_message_text() const {
        return modes_.core.print_message.shared_message_text();
    }
    // The engine's parts lent for one screen call, as the frame lends them (the frame's input
    // included); tests and benchmarks drive single screens with it.
    ModeContext context(HostPlatform& platform, std::uint32_t elapsed_ms);

private:
    void enter_current(HostPlatform& platform, std::uint32_t elapsed_ms);
    Status run_start_script(HostPlatform& platform);
    void take_snapshot(ModeId story_mode);
    void restore_snapshot();
    void deliver_mode_commands(HostPlatform& platform);
    BridgeParts bridge_parts(HostPlatform& platform, std::vector<PlatformEvent>& events);
    void add_script_context(EngineError& error) const;
    // The "systemse" bank. A file listed under several numbers is decoded once, and the bank's
    // decoded sounds share kSystemSoundBudget (a game's clicks and chimes take a few megabytes):
    // the sound that does not fit is told, and it and the rest stay silent.
    void load_system_sounds();
    void pop_call();

    // Parts, in the order they are declared and released.
    EngineConfig config_;
    Vfs vfs_;
    FileSaveStore save_storage_;
    SaveNaming save_naming_;
    SystemData system_data_;
    Framebuffer framebuffer_;
    // The areas handed to the host with a frame; kept to spare an allocation per frame.
    std::vector<Rect> present_rects_;
    EffectStack effects_;
    Mixer mixer_;
    TextRenderer text_;
    MouseCursor cursor_;
    MinigameHost minigame_;
    vm::ScriptVm story_vm_;
    ScriptCache scripts_;
    std::vector<SavedCall> script_stack_;
    std::string script_name_;
    Vars vars_;
    StoryState story_;
    ExtModeTable ext_modes_;
    CommandTable user_functions_;
    Backlog backlog_;
    DebugMessages debug_;
    NestedCounter choice_sequencer_;
    ContentLists content_;
    ModeSet modes_;
    InputSnapshot input_;
    CursorPictureState cursor_picture_;
    // The script list and, for the script number a call records, each name's first place in it.
    TokenList script_names_;
    NameIndex script_index_;
    SjisExtTable sjis_ext_;
    std::optional<BackScript> back_script_;
    bool back_script_loop_ = false;
    std::optional<StoryScreenSnapshot> snapshot_;

    // Plain values.
    ModeId mode_{};
    bool mode_entered_ = false;
    // The screen that drew the last presented frame noted what its drawing depended on.
    bool noted_picture_ = false;
    ModeId noted_mode_{};
    FrameControl pacing_;
    RunCounters counters_;
    std::int32_t codec_error_level_ = 4;
    std::int32_t codec_error_run_mode_ = 1;
    std::int32_t music_room_mode_ = 0;
    std::int32_t music_room_number_ = 0;
    bool skip_movies_ = false;
    std::vector<FrameWarning> frame_warnings_;
    std::vector<std::string> warnings_;
    bool system_file_damaged_ = false;
};

namespace engine {
// The first of the four candidates in order that can be read, parsed as settings (".fxf" ones
// inverted first); none when none can.
std::optional<KeyValueList> read_settings(const Vfs& vfs, std::span<const std::string_view> candidates);
// The tokens of the first candidate that can be read; none when none can.
std::optional<TokenList> read_tokens(const Vfs& vfs, std::span<const std::string_view> candidates);
// The mixer's bus volumes and switches from the system data; an old system file without the
// sound-effect setting gets it from the sound setting, written back into the record.
void apply_system_volumes(SystemData& data, Mixer& mixer);
}  // namespace engine

}  // namespace corvale
