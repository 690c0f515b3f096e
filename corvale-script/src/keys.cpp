/*
 * Packs the three build-supplied script keys into a ScriptKeys as 32-bit values; compilation stops
 * when the first macro is undefined.
 */
#include "corvale/script/program.hpp"

#ifndef CORVALE_SCRIPT_KEY_A
#error "CORVALE_SCRIPT_KEY_A/B/C come from the build (corvale-script/CMakeLists.txt)"
#endif

namespace corvale::vm {

ScriptKeys script_keys() {
    return ScriptKeys{static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A),
                      static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                      static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C)};
}

}  // namespace corvale::vm
