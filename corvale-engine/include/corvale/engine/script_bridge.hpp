#pragma once

// The engine's answer to the interpreter's callbacks during one script run: the variables (with
// the live system variables), the system functions through their dispatch table (so far the
// effect-layer and picture functions and DEBUG act; the others are accepted and not acted on
// yet), and the user functions "adjustdate", "stopf5" and "layer". Codes outside the table and
// unbound user codes do nothing.

#include <span>
#include <string_view>
#include <vector>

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

    BridgeParts parts_;
};

namespace script_bridge {

// Reads the picture `name` for layer `layer` (the variation its control variable chooses first,
// then the plain name) into the effect stack's picture slot of that number, and with `put`
// shows the slot on the layer, keeping the layer's rectangles when its flags ask for that.
// Nothing happens for a number without a picture slot or a layer that refuses loads. Missing
// and undecodable pictures leave the slot as it was; nothing is reported.
void load_picture(const Vfs& vfs, EffectStack& effects, StoryState& story, const Vars& vars, std::int32_t layer,
                  std::string_view name, bool put);

}  // namespace script_bridge

}  // namespace corvale
