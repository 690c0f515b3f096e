#include "corvale/engine/mode.hpp"

#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/vfs.hpp"

namespace corvale {

void ModeBase::begin_fade_in() {
    if (fade_in_time > 0) transition = FadingIn{0, fade_in_time};
    else transition = Idle{};
}

std::optional<StepResult> ModeBase::step_transition() {
    if (auto* in = std::get_if<FadingIn>(&transition)) {
        ++in->counter;
        if (in->counter >= in->length) transition = Idle{};
        return StepResult::stay(true);
    }
    if (auto* out = std::get_if<FadingOut>(&transition)) {
        ++out->counter;
        if (out->counter < out->length) return StepResult::stay(true);
        StepResult pending = out->pending;
        pending.redraw = true;
        pending.system_sound = kNoSystemSound;
        transition = Idle{};
        return pending;
    }
    return std::nullopt;
}

StepResult ModeBase::finish_with(StepResult result) {
    if (fade_out_time > 0) {
        transition = FadingOut{result, 0, fade_out_time};
        return StepResult::stay(true);
    }
    result.redraw = true;
    return result;
}

StepResult ModeBase::end_screen() {
    return finish_with(called_from_script ? StepResult::of(StepCode::ResumeScript)
                                          : StepResult::change_mode(return_target));
}

void load_mode_config(ModeBase& base, const Vfs& vfs, std::string_view name) {
    const std::string n(name);
    const std::pair<std::string, bool> candidates[4] = {
        {"init2\\" + n + ".fxf", true},
        {"init2\\" + n + ".xtx", false},
        {"init\\" + n + ".fxf", true},
        {"init\\" + n + ".xtx", false},
    };
    for (const auto& [path, inverted] : candidates) {
        auto bytes = vfs.read(path, kMaxListFileBytes);
        if (!bytes) continue;
        KeyValueList list = KeyValueList::parse(*bytes, inverted);
        base.fade_in_time = list.get_int("fadeInTime", base.fade_in_time);
        base.fade_out_time = list.get_int("fadeOutTime", base.fade_out_time);
        base.settings = std::move(list);
        return;
    }
}

}  // namespace corvale
