// The host's side of the entry table: a launch JSON, then option texts, runtime commands, input,
// ticks and the state reads in any order, on an instance started over a small game. The launch
// JSON's values are checked against the ranges they are read into; every slot answers with one of
// its codes and the instance is torn down cleanly after any sequence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"
#include "launch.hpp"

namespace {

using namespace corvale;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A game whose script shows messages and a choice, so commands and clicks have a story to act on.
const fixtures::TempDir& game_folder() {
    static const fixtures::TempDir dir = [] {
        fixtures::TempDir d;
        d.write_file("init/game.xtx", fixtures::settings_file({{"screenSizeX", "320"}, {"screenSizeY", "240"}}));
        fixtures::ScriptAssembler s;
        s.print(s.message("First"), 0);
        s.select({s.string("Left"), s.string("Right")});
        s.print(s.message("Second"), 1);
        s.scriptjump(s.string("start"));
        const vm::ScriptKeys keys = vm::script_keys();
        d.write_file("spt/start.spt", s.assemble(keys.a, keys.b, keys.c));
        return d;
    }();
    return dir;
}

const fixtures::TempDir& save_folder() {
    static const fixtures::TempDir dir;
    return dir;
}

// Option keys the host sends, and a few it does not.
constexpr const char* kOptionKeys[] = {
    "bgm_volume", "music_volume", "se_volume", "sound_volume", "voice_volume", "skip_unread", "skip_unseen",
    "mouse_mode", "virtual_mouse", "mute_audio", "text_scale", "text_layout_tracking", "custom_font_policy",
    "custom_font_path", "font_path", "", "unknown",
};

bool in_volume_range(const std::optional<std::int32_t>& v) { return !v || (*v >= 0 && *v <= 100); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string json = input.ConsumeRandomLengthString(2048);

    const capi::LaunchOptions options = capi::read_launch_json(json.c_str());
    check(in_volume_range(options.bgm_volume) && in_volume_range(options.se_volume) &&
          in_volume_range(options.voice_volume));
    check(!options.skip_unread || *options.skip_unread == 0 || *options.skip_unread == 1);
    check(!options.mouse_mode || *options.mouse_mode == 1 || *options.mouse_mode == -1);
    // Font paths and folders from the JSON would make creation read the machine's files; such a
    // launch is read above but the instance is made without it.
    const bool hermetic = !options.translation_font_path && !options.custom_font_path && !options.translation_fonts_dir;

    const PvPluginTable* table = pv_android_engine_plugin_v1();
    const std::string root = game_folder().path().string();
    const std::string saves = save_folder().path().string();
    PvLaunchConfig launch{};
    launch.game_root = root.c_str();
    launch.save_root = saves.c_str();
    launch.launch_json = hermetic ? json.c_str() : nullptr;
    launch.sample_rate = 8000;
    PvPluginInstance* instance = table->create(&launch, nullptr);
    if (instance == nullptr) return 0;
    // Oversized screens and the like fail the start; the instance must still go away cleanly.
    const bool started = table->start(instance) == 0;

    std::vector<std::int16_t> audio(2 * 256);
    std::vector<char> text(512);
    for (int op = 0; started && op < 48 && input.remaining_bytes() > 0; ++op) {
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
            case 0: {
                const char* key = kOptionKeys[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kOptionKeys) - 1)];
                const std::string value = input.ConsumeRandomLengthString(64);
                // Font options name files; only texts that name none are sent.
                if (std::string_view(key).find("font_path") != std::string_view::npos && !value.empty()) break;
                const std::int32_t r = table->set_option(instance, key, value.c_str());
                check(r >= -1 && r <= 1);
                break;
            }
            case 1: {
                const std::int32_t number = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int32_t>(0, 32)
                                                                : input.ConsumeIntegral<std::int32_t>();
                const std::int32_t r = table->command(instance, number, input.ConsumeIntegral<std::int32_t>(), nullptr);
                check(r >= -1 && r <= 1);
                break;
            }
            case 2: {
                PvInputEvent event{};
                event.kind = input.ConsumeIntegralInRange<std::uint32_t>(0, 6);
                event.a = input.ConsumeIntegral<std::int32_t>();
                event.b = input.ConsumeIntegralInRange<std::int32_t>(-1, 2);
                event.x = input.ConsumeFloatingPoint<float>();
                event.y = input.ConsumeFloatingPoint<float>();
                event.value = input.ConsumeFloatingPoint<float>();
                table->input_event(instance, &event);
                break;
            }
            case 3: table->text_input(instance, input.ConsumeRandomLengthString(32).c_str()); break;
            case 4: {
                const std::int32_t r = table->tick(instance, input.ConsumeFloatingPointInRange<double>(-1.0, 1.0));
                check(r >= -1 && r <= 1);
                break;
            }
            case 5: table->lifecycle_event(instance, input.ConsumeIntegralInRange<std::uint32_t>(0, 8)); break;
            case 6: table->pull_audio(instance, audio.data(), audio.size() * sizeof(std::int16_t), 256); break;
            case 7: {
                PvInstanceState state{};
                table->get_state(instance, &state);
                std::uint64_t sequence = 0;
                (void)table->copy_message_text(instance, &sequence, text.data(), text.size(), text.data(), text.size());
                (void)table->debug_json(instance, text.data(), text.size());
                break;
            }
        }
    }
    table->destroy(instance);
    return 0;
}
