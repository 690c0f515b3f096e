#pragma once

// The moves every entry-table test makes as a host: the story script scrambled for this build,
// an instance created on a game folder, pointer and key events, and the texts and documents it
// reads back. The tests keep their own frame pacing around these.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"

namespace host {

inline corvale::Bytes story(const corvale::fixtures::ScriptAssembler& s) {
    return s.assemble(static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A), static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                      static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C));
}

// Null when the plug-in refuses the launch; the strings must outlive the call only.
inline PvPluginInstance* create(const PvPluginTable* t, const std::string& game_root, const char* launch_json,
                                const char* save_root = nullptr, std::int32_t sample_rate = 0) {
    PvLaunchConfig cfg{};
    cfg.game_root = game_root.c_str();
    cfg.save_root = save_root;
    cfg.launch_json = launch_json;
    if (sample_rate != 0) cfg.sample_rate = sample_rate;
    return t->create(&cfg, nullptr);
}

inline void pointer(const PvPluginTable* t, PvPluginInstance* inst, float x, float y, bool down) {
    PvInputEvent ev{};
    ev.kind = 1;
    ev.x = x;
    ev.y = y;
    ev.b = down ? 1 : 0;
    t->input_event(inst, &ev);
}

// Press and release in the same frame.
inline void click(const PvPluginTable* t, PvPluginInstance* inst, float x, float y) {
    pointer(t, inst, x, y, true);
    pointer(t, inst, x, y, false);
}

// A key by its HID usage code.
inline void key(const PvPluginTable* t, PvPluginInstance* inst, std::int32_t hid, bool down) {
    PvInputEvent ev{};
    ev.kind = 4;
    ev.a = hid;
    ev.b = down ? 1 : 0;
    t->input_event(inst, &ev);
}

// The message window's two texts joined by `separator`; empty when no message is showing.
inline std::string message(const PvPluginTable* t, PvPluginInstance* inst, const char* separator = "") {
    char first[256] = {};
    char second[256] = {};
    std::uint64_t sequence = 0;
    if (t->copy_message_text(inst, &sequence, first, sizeof first, second, sizeof second) != 1) return {};
    return std::string(first) + separator + second;
}

// The debug document's text; empty when the plug-in refuses it.
inline std::string debug_text(const PvPluginTable* t, PvPluginInstance* inst) {
    std::vector<char> text(1 << 20);
    if (t->debug_json(inst, text.data(), text.size()) != 1) return {};
    return text.data();
}

// A file the instance wrote, such as a save in its save folder; empty when it cannot be read.
inline corvale::Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return corvale::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The loudest sample the mixer makes over the next `ticks` frames of 20 ms, after what was queued
// is drained (the tests pull nothing while they play, so the queue holds older sound); -1 when a
// tick fails. The instance mixes at 48 kHz.
inline int loudness(const PvPluginTable* t, PvPluginInstance* inst, int ticks = 3) {
    std::vector<std::int16_t> drain(2 * 3 * 48000);
    t->pull_audio(inst, drain.data(), drain.size() * 2, 3 * 48000);
    for (int i = 0; i < ticks; ++i) {
        if (t->tick(inst, 0.02) != 1) return -1;
    }
    std::vector<std::int16_t> fresh(2 * 2048);
    t->pull_audio(inst, fresh.data(), fresh.size() * 2, 2048);
    int peak = 0;
    for (const std::int16_t s : fresh) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// Null when the plug-in refuses the document.
inline nlohmann::json debug_document(const PvPluginTable* t, PvPluginInstance* inst) {
    const std::string text = debug_text(t, inst);
    if (text.empty()) return nullptr;
    return nlohmann::json::parse(text);
}

}  // namespace host
