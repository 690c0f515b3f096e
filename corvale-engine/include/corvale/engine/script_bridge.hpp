#pragma once

// The engine's answer to the interpreter's callbacks during one script run: the variables (with
// the live system variables), the system functions through their dispatch table, and the user
// functions bound in the command table. Codes outside the table and unbound user codes do
// nothing; only writing the system file can fail a call.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvale/audio/sound_cache.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/engine/command_tables.hpp"
#include "corvale/engine/debug_messages.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/script/host.hpp"

namespace corvale {

class Vfs;
class EffectStack;
class Mixer;
class SoundReports;
struct Framebuffer;
struct ContentLists;

struct BridgeParts {
    const Vfs& vfs;
    const SaveStorage& save_storage;
    SaveNaming& save_naming;
    SystemData& system_data;
    EffectStack& effects;
    Framebuffer& framebuffer;
    Mixer& mixer;
    ContentLists& content;
    AchievementSink& achievements;
    Vars& vars;
    StoryState& story;
    DebugMessages& debug;
    const CommandTable& functions;
    // Platform events collected during the run, passed on by the engine after it.
    std::vector<PlatformEvent>& events;
    SystemSnapshot snapshot;
    // The engine's one system-file write, which keeps a damaged file before replacing it.
    std::function<Status(const LocalTime&)> write_system_file;
};

class ScriptBridge final : public vm::ScriptHost {
public:
    static constexpr std::uint32_t kDebugCall = 0x33330042;

    explicit ScriptBridge(BridgeParts parts) : parts_(std::move(parts)) {}

    std::int32_t get_var(std::uint16_t number) override;
    void set_var(std::uint16_t number, std::int32_t value) override;
    std::int32_t get_operand_var(std::uint16_t number) override;
    Status call_system_function(vm::SystemCall call) override;
    Status call_user_function(std::uint32_t code, std::span<const std::int32_t> arguments) override;
    // Lends the variable array, keeping the bound live system variables on the calls. Vars
    // never resizes its array, and the mask is asked for afresh after every function call.
    vm::DirectVariables direct_variables() override;

private:
    // The user function "layer": shows or hides an effect layer and keeps the layer-off mask in step.
    void show_layer(std::span<const std::int32_t> args);
    // "savesystemfile": the system file through the engine's write, stamped with the run's date
    // and time to the second.
    Status save_system_file();
    // "setcg": a picture mark without the system function's skip, background and layer conditions.
    void mark_picture_unconditionally(std::span<const std::int32_t> args);
    // "setresult": unlocks a result once; the results screen announces it and writes the file.
    void set_result(std::span<const std::int32_t> args);
    // The flow-chart functions 59 to 65: progress flags, node states and the chart variables.
    static constexpr std::int32_t kFirstChartFunction = 59;
    void chart_function(std::int32_t number, std::span<const std::int32_t> args);

    BridgeParts parts_;
};

namespace script_bridge {

// Reads the picture `name` for layer `layer` (the variation its control variable chooses first,
// then the plain name) into the effect stack's picture slot of that number, and with `put`
// shows the slot on the layer, keeping the layer's rectangles when its flags ask for that.
// Nothing happens for a number without a picture slot or a layer that refuses loads. Missing
// pictures, files whose head states a size past the decoder's limits and files too small to
// hold a container that do not decode leave the slot as it was. Otherwise the slot's old picture
// is let go once the file is read, before it is decoded, so that the two are never held
// together: a larger file that then does not decode leaves the slot empty. Nothing is reported
// beyond the file system's missing-name records. `length`, when given, is the length of the whole name of which
// `name` may be only the start: a name past vfs::kMaxNameBytes is never found, and its paths are
// reported missing by their starts with the whole length, nothing being read.
void load_picture(const Vfs& vfs, EffectStack& effects, StoryState& story, const Vars& vars, std::int32_t layer,
                  std::string_view name, bool put, std::optional<std::uint64_t> length = std::nullopt);

// A sound effect by name: from the "se" folder, else without a folder, else from "sys"; none
// when no folder holds a sound that decodes. With reports, each file found that does not decode
// is reported, and a sound no folder holds is put in the file system's missing-name report
// under its "se" name. Through the cache, a file a channel still plays is neither read nor
// decoded again, and one that did not decode is not tried again until it changes. `length`, when
// given, is the length of the whole name of which `name` may be only the start: a name past
// vfs::kMaxNameBytes is never found, and is reported by its path's start and length, nothing
// being read.
std::shared_ptr<const DecodedSound> load_system_wave(const Vfs& vfs, SoundCache& cache, std::string_view name,
                                                     SoundReports* reports = nullptr,
                                                     std::optional<std::uint64_t> length = std::nullopt);

// SETACHIEVEMENT and "setachievement": index (0 when absent) and percent (100 when absent). The
// percent is stored as given and reported to the host within 0..100, also for an index the
// system data has no entry for; -1 clears every stored percent without telling the host.
void set_achievement(SystemData& data, AchievementSink& sink, std::span<const std::int32_t> args);

}  // namespace script_bridge

}  // namespace corvale
