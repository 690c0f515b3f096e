#include "corvale/engine/modes/adventure_modes.hpp"

namespace corvale {

void SelectChartMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "chartMenu");
    if (!base_.settings) load_mode_config(base_, ctx.vfs, "chart");
    base_.begin_fade_in();
}

}  // namespace corvale
