// The engine-state document: where the story stands, what is shown and heard, a bounded digest
// of the variables and a few counters; numbers, flags, names and short texts only.

#include "corvale/engine/engine_state.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "corvale/core/utf8.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/script/disasm.hpp"

namespace corvale {

using nlohmann::json;

namespace state_json {

// Takes a snapshot of a running engine as one JSON object for a host to read. The small helpers at
// the top shape single values: the clock, shortened texts, script names, trace entries, the hash
// of the variables. Engine::state_json first reads the engine's members into local arrays and
// counters, then moves the arrays into the sections of the document. The calls, variable samples
// and layers it lists are capped, while the counts beside the samples and layers cover the whole
// table. A clock that cannot be read, or stands before 1970, gives timestamp 0 rather than an
// error.
std::uint64_t timestamp_ms() {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // Backs off over continuation bytes so that the cut falls before a whole character. With "aéb"
    // (61 C3 A9 62) and a limit of 2, text[2] is A9, so end drops to 1, where C3 starts a
    // character, and "a" remains. Reading text[end] stays in range because the text is longer than
    // max_bytes here. The result is a view into the caller's text and lives no longer than it.
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Reduces a path to its last meaningful component: "a/b/./" gives "b". A name without a slash, or
// one that is not valid UTF-8, comes back unchanged.
std::string script_name_as_shown(std::string_view name) {
    if (name.find('/') == std::string_view::npos || !utf8::is_valid(name)) return std::string(name);
    std::string_view last;
    bool any = false;
    bool first = true;
    std::size_t start = 0;
    // The <= lets a trailing slash yield one last empty part; after the final part start becomes
    // size + 1, which ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && (part != "." || first)) {
            last = part;
            any = true;
        }
        // True on the first pass whatever the part holds, so a leading slash uses up the first
        // place too: the "." in "./a" counts as a component, the one in "/./a" is skipped.
        if (!part.empty() || start == 0) first = false;
        start = end + 1;
    }
    // A path that is only slashes, or that ends in a component naming no file, is shown whole:
    // "a/.." stays "a/..".
    if (!any || last == ".." || last == ".") return std::string(name);
    return std::string(last);
}

// Appends to `out` in the order given. The script name comes from the caller, so all entries carry
// the same one.
void recent_ops(json& out, std::span<const vm::TraceEntry> entries, const std::string& script) {
    for (const vm::TraceEntry& entry : entries) {
        out.push_back(json{{"script", script}, {"pc", entry.position}, {"line", 0},
                           {"op", disasm::format_op(entry.kind, entry.code)}});
    }
}

std::uint64_t fnv1a64(std::span<const std::int32_t> values) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::int32_t value : values) {
        // Going through unsigned and taking the low byte first makes the digest independent of the
        // machine's byte order: 1 feeds 01 00 00 00, and -1 feeds FF four times. An empty span
        // returns the starting value.
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bits >> shift) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

std::string hex64(std::uint64_t value) {
    // Two characters for "0x", sixteen digits and the terminating NUL make 19.
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string effect_id_text(std::int32_t kind) { return "EffectId(" + std::to_string(kind) + ")"; }

}  // namespace state_json

json Engine::state_json() const {
    using namespace state_json;
    const std::uint64_t now = timestamp_ms();
    const std::string mode_name(mode_display_name(mode_.mode));
    const std::int32_t mode_number = mode_external_number(mode_, mode_.mode);
    const std::string script = script_name_as_shown(script_name_);

    json call_stack = json::array();
    // The depth is clamped to the number of return slots, which keeps the indexes below within
    // them.
    const std::uint64_t depth = std::min<std::uint64_t>(story_vm_.depth(), vm::ScriptVm::kReturnSlots);
    const std::uint64_t shown = std::min<std::uint64_t>(depth, kCallStackLimit);
    // Only the topmost calls are listed, deepest last: with a depth of 10 and a limit of 4, i runs
    // from 6 to 9. Since shown never exceeds depth, the unsigned subtraction cannot wrap.
    for (std::uint64_t i = depth - shown; i < depth; ++i) {
        call_stack.push_back(json{{"script", script},
                                  {"label", "sub_call_id:" + std::to_string(story_vm_.call_ids()[i])},
                                  {"pc", story_vm_.return_positions()[i]},
                                  {"line", 0}});
    }
    // Suspended scripts use whatever room the calls above left, starting from the back of the
    // stack.
    for (auto it = script_stack_.rbegin(); it != script_stack_.rend() && call_stack.size() < kCallStackLimit; ++it) {
        call_stack.push_back(json{{"script", script_name_as_shown(it->script_name)},
                                  {"label", "parent_script(sp=" + std::to_string(it->vm.depth()) + ")"},
                                  {"pc", it->vm.pc()},
                                  {"line", 0}});
    }

    json ops = json::array();
    const std::vector<vm::TraceEntry> trace = story_vm_.trace();
    recent_ops(ops, trace, script);

    const std::span<const std::int32_t> values = vars_.values();
    const VarNames& names = vars_.names();
    json samples = json::object();
    json named = json::array();
    std::uint64_t non_zero = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == 0) continue;
        ++non_zero;
        // Counting goes on after the samples are full, so non_zero covers the whole table.
        // `samples` and `named` grow together, so this one check caps both.
        if (named.size() >= kSampleLimit) continue;
        // The name table may be shorter than the variables; an index past its end has no name.
        const std::string name = i < names.size() ? names[i] : std::string();
        // Built by appending: g++ 12 wrongly warns (-Wrestrict) about "v" + std::to_string(i).
        std::string key = name.empty() ? std::string("v") : name + "#";
        // The index keeps keys apart even when two variables share a name: variable 7 becomes "v7"
        // without a name and "hp#7" when named "hp".
        key += std::to_string(i);
        samples[key] = values[i];
        named.push_back(json{{"index", i}, {"name", name}, {"value", values[i]}});
    }

    json layers = json::array();
    std::uint64_t active_layers = 0;
    std::uint64_t textures = 0;
    for (std::size_t i = 0; i < effects_.layers.size(); ++i) {
        const EffectLayer& layer = effects_.layers[i];
        const std::string picture = i < effects_.layer_names.size() ? effects_.layer_names[i] : std::string();
        // A layer counts as active when it has a picture or is enabled, so a disabled layer with a
        // picture is still listed, with "active" false.
        if (picture.empty() && !layer.enabled) continue;
        ++active_layers;
        if (!picture.empty()) ++textures;
        // Placed after both counters, so the totals include layers beyond the limit.
        if (layers.size() >= kLayerLimit) continue;
        // "layer" is the index in the engine's table, not the position in this list, as idle
        // layers are left out. One without an entry in `visible` is reported as visible.
        layers.push_back(json{{"layer", i},
                              {"active", layer.enabled != 0},
                              {"effectId", effect_id_text(layer.kind)},
                              {"picture", picture},
                              {"visible", i < effects_.visible.size() ? bool(effects_.visible[i]) : true}});
    }

    // Read once, so that the "media" and "audio" sections report the same numbers.
    const std::uint64_t voices = mixer_.voice.playing_count();
    const std::uint64_t ses = mixer_.se.playing_count();
    const bool music_playing = mixer_.music.is_playing();

    // Front to back, the reverse of the order in the call stack, and without a limit.
    json suspended = json::array();
    for (const SavedCall& call : script_stack_) {
        suspended.push_back(json{{"script", script_name_as_shown(call.script_name)},
                                 {"pc", call.vm.pc()},
                                 {"stackPointer", call.vm.depth()}});
    }

    json debug = json::array();
    for (const std::string& text : debug_.shown) debug.push_back(std::string(cut_utf8(text, kTextLimit)));

    json listing = json::array();
    // Without a loaded program the listing stays an empty array.
    if (story_vm_.program()) {
        for (std::string& line : disasm::window(*story_vm_.program(), story_vm_.pc(), 5)) listing.push_back(std::move(line));
    }

    // Outside the select-message mode the count is 0, whatever that mode's own state holds.
    const std::uint64_t choices =
        mode_.mode == mode_numbers::kSelectMessage ? modes_.core.select_message.choice_count() : 0;
    const PrintMessageMode& message = modes_.core.print_message;

    json mounted = json::array();
    for (std::string& name : vfs_.source_names()) mounted.push_back(std::move(name));
    json missing = json::array();
    for (std::string& name : vfs_.recent_missing()) missing.push_back(std::move(name));

    json doc = json::object();
    doc["schema"] = kSchema;
    doc["engineId"] = kEngineId;
    doc["engineVersion"] = kEngineVersion;
    doc["abiVersion"] = 1;
    doc["capture"] = {{"status", "ok"}, {"timestampMs", now}, {"safepoint", "tick_boundary"}, {"truncated", false}};
    // From here on the local arrays are moved into the document, so nothing further down may read
    // them again.
    doc["execution"] = {{"phase", "running"},
                        {"frameCount", counters_.frame_count},
                        {"stepCount", story_vm_.step_count()},
                        {"activeScript", script},
                        {"activeLabel", mode_name},
                        {"programCounter", story_vm_.pc()},
                        {"lineNumber", 0},
                        {"waitState", nullptr},
                        {"callStack", std::move(call_stack)},
                        {"recentOps", std::move(ops)}};
    // The digest covers every variable, so it can also reveal a change in one that the samples
    // leave out.
    doc["data"] = {{"redactionPolicy", "safe_primitives_only"},
                   {"flagCount", 0},
                   {"nonZeroFlagCount", 0},
                   {"numericVarCount", values.size()},
                   {"stringVarCount", 0},
                   {"bankDigests", {{"vars_fnv1a64", hex64(fnv1a64(values))}}},
                   {"sampleSwitches", json::object()},
                   {"sampleNumbers", std::move(samples)}};
    // Music counts as loaded once a music number above 0 is set, even when silent: two voices, one
    // sound effect and stopped music number 5 give 4 loaded and 3 playing. A negative framebuffer
    // height is reported as 0.
    doc["media"] = {{"logicalWidth", framebuffer_.width},
                    {"logicalHeight", std::max(framebuffer_.height, 0)},
                    {"renderer", "software"},
                    {"activeLayers", active_layers},
                    {"loadedTextures", textures},
                    {"audioVoicesLoaded", voices + ses + (story_.last_music > 0 ? 1 : 0)},
                    {"audioVoicesPlaying", voices + ses + (music_playing ? 1 : 0)},
                    {"moviePlaying", mode_.mode == 25},
                    {"choiceCount", choices}};
    // The profile is derived from the size of the variable table alone.
    doc["io"] = {{"mountedArchives", std::move(mounted)},
                 {"encoding", "cp932"},
                 {"compatibilityProfile", values.size() >= kVariableCount ? "var_type_1" : "var_type_0"},
                 {"missingResources", std::move(missing)}};
    doc["faultContext"] = {{"lastErrorCode", nullptr},
                           {"lastErrorMessage", nullptr},
                           {"unimplementedOps", json::object()},
                           {"recentLogs", json::array()}};
    // Buttons off the screen cannot be chosen, so they are not part of the menu a host sees.
    const auto& buttons = modes_.core.title.buttons();
    const auto title_buttons =
        std::count_if(buttons.begin(), buttons.end(), [](const TitleMode::Button& b) { return b.enabled; });
    // "stackPointer" is the unclamped depth, so it can exceed the number of calls listed under
    // "execution". "skipMode" is true when either the host's skip flag or skip_unread() says so.
    doc["engineSpecific"] = {
        {"mode", mode_number},
        {"modeName", mode_name},
        {"pc", story_vm_.pc()},
        {"stackPointer", story_vm_.depth()},
        {"scriptStack", std::move(suspended)},
        {"scriptEndCount", counters_.end_count},
        {"choiceCount", choices},
        {"titleMenuCount", title_buttons},
        {"messageTextComplete", message.text_complete()},
        {"drawRemaining", message.draw_counter()},
        {"skipMode", story_.flags[StoryState::kHostSkip] != 0 || skip_unread()},
        {"cannotSkip", story_.cannot_skip},
        {"cannotClick", story_.cannot_click},
        {"nonZeroVarCount", non_zero},
        {"namedNonZeroVars", std::move(named)},
        {"layerOffMask", vars_.layer_off_mask()},
        {"effectLayers", std::move(layers)},
        {"audio",
         {{"musicPlaying", music_playing},
          {"lastMusicNumber", story_.last_music},
          {"sePlayingChannels", ses},
          {"voicePlayingChannels", voices},
          {"sampleRate", mixer_.output_rate}}},
        {"debugMessages", std::move(debug)},
        {"backlogCount", backlog_.size()},
        {"codecErrorLevel", codec_error_level_},
        {"codecErrorRunMode", codec_error_run_mode_},
        {"disasmWindow", std::move(listing)},
    };
    return doc;
}

}  // namespace corvale
