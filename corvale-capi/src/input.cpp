// Host input: the host's records (pointer, touch, mouse, wheel, keyboard by HID usage code,
// gamepad, commands) turned into the engine's small vocabulary in the platform record.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "plugin_instance.hpp"
#include "runtime.hpp"

using namespace corvale;
using namespace corvale::capi;

namespace {

// Turns host records into calls that update the runtime's pointer, button, key and wheel state.
// plugin_input_event picks a branch by record kind, and branches that track the pointer, held
// buttons or wheel remainder change them under inst->lock. They copy the results to locals and
// release that lock before calling the exported functions, which take rt->lock. Keys from
// keyboard, gamepad and axes meet in pvcorvale_key, while some buttons and keys become commands
// instead.
constexpr std::uint8_t kCtrl = 17;

// The gate for pvcorvale_key. It holds every code that key_from_hid and key_from_gamepad can
// return; a new target in either table must be added here as well, or its key is silently dropped.
bool accepted_engine_key(std::int32_t code) {
    switch (code) {
        case 13: case 16: case 17: case 26: case 27: case 28: case 29: case 30: case 31: case 32:
        case 65: case 67: case 68: case 76: case 77: case 79: case 81: case 83:
            return true;
        default:
            return false;
    }
}

// Letters follow the usage number plus 61, so usage 4 gives 65, the letter A. Several usages share
// one engine key: Enter (40) and keypad Enter (88) both give 13, and releasing either one releases
// the key.
std::optional<std::uint8_t> key_from_hid(std::int32_t hid) {
    switch (hid) {
        case 40: case 88: return 13;
        case 225: case 229: return 16;
        case 224: case 228: return kCtrl;
        case 43: case 78: return 26;
        case 41: case 42: return 27;
        case 80: return 28;
        case 79: return 29;
        case 82: return 30;
        case 81: return 31;
        case 44: return 32;
        case 4: return 65;
        case 6: return 67;
        case 7: return 68;
        case 15: return 76;
        case 16: return 77;
        case 18: return 79;
        case 20: return 81;
        case 22: return 83;
        default: return std::nullopt;
    }
}

// Host button index or Android key code.
std::optional<std::uint8_t> key_from_gamepad(std::int32_t button) {
    // Each pair holds the host index first and the Android key code second.
    switch (button) {
        case 0: case 96: return 13;
        case 5: case 103: return kCtrl;
        case 1: case 97: return 27;
        case 13: case 21: return 28;
        case 14: case 22: return 29;
        case 11: case 19: return 30;
        case 12: case 20: return 31;
        default: return std::nullopt;
    }
}

// Shares no button with key_from_gamepad, so a button is either a command or a key. The pair is
// the command number and its argument.
std::optional<std::pair<std::int32_t, std::int32_t>> command_from_gamepad(std::int32_t button) {
    switch (button) {
        case 2: case 99: return std::make_pair(4, -1);
        case 3: case 100: return std::make_pair(7, 0);
        case 4: case 102: return std::make_pair(5, 0);
        case 6: case 109: return std::make_pair(10, 0);
        case 7: case 108: return std::make_pair(6, 0);
        default: return std::nullopt;
    }
}

// Nearest integer, halves away from zero; NaN gives 0; out-of-range values saturate.
std::int32_t to_engine(float v) {
    if (std::isnan(v)) return 0;
    // Worked in double because float cannot hold 2147483647 exactly. The limits are tested before
    // the cast, since casting a value out of range is undefined. 2.5 gives 3 and -2.5 gives -3.
    const double r = std::round(static_cast<double>(v));
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

bool usable(float v) { return std::isfinite(v); }

// The size of the last presented frame, for centring the pointer.
std::pair<std::uint32_t, std::uint32_t> frame_size(RuntimeContext* rt) {
    // Zeroed first, so a status call that fills nothing in yields a size of 0 by 0, which
    // centre_locked ignores.
    RuntimeStatus status{};
    pvcorvale_status(rt, &status);
    return {status.width, status.height};
}

// The caller must hold inst->lock. It acts only while no position is known: a 1280 by 720 frame
// puts the pointer at 640, 360, and later calls leave it alone.
void centre_locked(PvPluginInstance* inst, std::uint32_t width, std::uint32_t height) {
    if (width > 0 && height > 0 && !inst->pointer_known) {
        inst->pointer_x = static_cast<float>(width) * 0.5f;
        inst->pointer_y = static_cast<float>(height) * 0.5f;
        inst->pointer_known = true;
    }
}

void pointer_move(PvPluginInstance* inst, const PvInputEvent& ev) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    {
        std::lock_guard guard(inst->lock);
        // Each axis stands alone: a NaN or infinite coordinate keeps its previous value while the
        // other still moves.
        if (usable(ev.x)) inst->pointer_x = ev.x;
        if (usable(ev.y)) inst->pointer_y = ev.y;
        inst->pointer_known = true;
        x = to_engine(inst->pointer_x);
        y = to_engine(inst->pointer_y);
    }
    pvcorvale_pointer(inst->runtime, 0, x, y, 0);
}

void press_key(PvPluginInstance* inst, std::uint8_t key, bool pressed) {
    pvcorvale_key(inst->runtime, key, pressed ? 1 : 0);
}

}  // namespace

extern "C" {

void pvcorvale_pointer(RuntimeContext* rt, std::int32_t kind, std::int32_t x, std::int32_t y, std::uint32_t buttons) {
    if (rt == nullptr) return;
    std::lock_guard guard(rt->lock);
    HostPlatformState& p = rt->platform;
    p.pointer_x = x;
    p.pointer_y = y;
    // Only the three lowest button bits are kept.
    const auto m = static_cast<std::uint8_t>(buttons & 7);
    switch (kind) {
        case 1: {
            // A press without a button bit counts as the primary button.
            const std::uint8_t down = m == 0 ? kButtonPrimary : m;
            p.buttons_held |= down;
            // Pressed bits are gathered apart from the held ones and no release here clears them,
            // so a click that starts and ends between two reads is still visible.
            p.buttons_pressed |= down;
            break;
        }
        case 2:
            // A release without a button bit lets go of all buttons; otherwise only the named
            // ones, so held 5 with mask 4 leaves 1.
            p.buttons_held = m == 0 ? 0 : static_cast<std::uint8_t>(p.buttons_held & ~m);
            break;
        case 3:
            p.buttons_held = 0;
            break;
        // Other kinds, including 0 for a move, change only the position and ignore the buttons
        // argument.
        default:
            break;
    }
}

void pvcorvale_key(RuntimeContext* rt, std::int32_t code, std::int32_t pressed) {
    if (rt == nullptr) return;
    // Lowercase letters are folded to capitals before the check: 97 becomes 65 and is accepted, 98
    // becomes 66 and is refused.
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (!accepted_engine_key(code)) return;
    const auto key = static_cast<std::uint8_t>(code);
    std::lock_guard guard(rt->lock);
    auto& held = rt->platform.keys_held;
    if (pressed != 0) {
        // A key is held at most once, while keys_pressed records every press call, repeats
        // included.
        if (std::find(held.begin(), held.end(), key) == held.end()) held.push_back(key);
        rt->platform.keys_pressed.push_back(key);
    } else {
        std::erase(held, key);
    }
}

void pvcorvale_wheel(RuntimeContext* rt, std::int32_t steps) {
    if (rt == nullptr) return;
    std::lock_guard guard(rt->lock);
    // Added in 64 bits so that the sum cannot overflow before it is clamped back to 32.
    const std::int64_t sum = static_cast<std::int64_t>(rt->platform.wheel_steps) + steps;
    rt->platform.wheel_steps = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // extern "C"

void plugin_input_event(PvPluginInstance* inst, const PvInputEvent* event) {
    if (inst == nullptr || event == nullptr) return;
    const PvInputEvent ev = *event;
    switch (ev.kind) {
        case 0:
            pointer_move(inst, ev);
            return;
        case 1: {
            // Release is the default: any b other than 1 (press), 2 (move) or 3 (cancel) ends the
            // touch.
            std::int32_t kind = 2;
            std::uint32_t buttons = 1;
            if (ev.b == 1) {
                kind = 1;
            } else if (ev.b == 2) {
                kind = 0;
                buttons = 0;
            } else if (ev.b == 3) {
                kind = 3;
                buttons = 0;
            }
            std::int32_t x = 0;
            std::int32_t y = 0;
            {
                std::lock_guard guard(inst->lock);
                if (usable(ev.x)) inst->pointer_x = ev.x;
                if (usable(ev.y)) inst->pointer_y = ev.y;
                inst->pointer_known = true;
                // The touch is mirrored into the instance's own button mask, which the branch for
                // kind 10 reads to know what is left to release.
                if (kind == 1) inst->held_buttons |= kButtonPrimary;
                if (kind == 2) inst->held_buttons &= ~static_cast<std::uint32_t>(kButtonPrimary);
                if (kind == 3) inst->held_buttons = 0;
                x = to_engine(inst->pointer_x);
                y = to_engine(inst->pointer_y);
            }
            pvcorvale_pointer(inst->runtime, kind, x, y, buttons);
            return;
        }
        case 2: {
            if (ev.a == 0) {
                pointer_move(inst, ev);
                return;
            }
            // Here 2 means middle and 3 secondary; every other nonzero value counts as primary.
            const std::uint32_t bit = ev.a == 2 ? kButtonMiddle : ev.a == 3 ? kButtonSecondary : kButtonPrimary;
            const std::int32_t kind = ev.b == 1 ? 1 : ev.b == 3 ? 3 : 2;
            std::int32_t x = 0;
            std::int32_t y = 0;
            {
                std::lock_guard guard(inst->lock);
                // Unlike touch, both coordinates must be finite or neither is taken, and the
                // button then acts at the last position.
                if (usable(ev.x) && usable(ev.y)) {
                    inst->pointer_x = ev.x;
                    inst->pointer_y = ev.y;
                    inst->pointer_known = true;
                }
                if (kind == 1) inst->held_buttons |= bit;
                if (kind == 2) inst->held_buttons &= ~bit;
                if (kind == 3) inst->held_buttons = 0;
                x = to_engine(inst->pointer_x);
                y = to_engine(inst->pointer_y);
            }
            pvcorvale_pointer(inst->runtime, kind, x, y, bit);
            return;
        }
        case 3: {
            if (ev.a != 0 || !usable(ev.value)) return;
            std::int32_t steps = 0;
            {
                std::lock_guard guard(inst->lock);
                // Fractions add up across events: three records of 0.4 give 0, 0 and then 1 step,
                // leaving about 0.2. The clamp limits one event to 32 steps either way and drops
                // the excess.
                const float r = std::clamp(inst->wheel_remainder + ev.value, -32.0f, 32.0f);
                // Cut towards zero, so -1.5 gives -1 step and keeps -0.5 for the next event.
                steps = static_cast<std::int32_t>(std::trunc(r));
                inst->wheel_remainder = r - static_cast<float>(steps);
            }
            if (steps != 0) pvcorvale_wheel(inst->runtime, steps);
            return;
        }
        case 4: {
            // Usage 75 sends the same command as gamepad button 3 and never becomes a held key;
            // its release is ignored.
            if (ev.a == 75) {
                if (ev.b != 0) pvcorvale_command(inst->runtime, 7, 0);
                return;
            }
            if (auto key = key_from_hid(ev.a)) press_key(inst, *key, ev.b != 0);
            return;
        }
        case 5: {
            // Commands fire on press only. The release is consumed here too, so it cannot fall
            // through to the key table.
            if (auto command = command_from_gamepad(ev.a)) {
                if (ev.b != 0) pvcorvale_command(inst->runtime, command->first, command->second);
                return;
            }
            if (auto key = key_from_gamepad(ev.a)) press_key(inst, *key, ev.b != 0);
            return;
        }
        case 6: {
            // An axis acts as two opposite keys, and each event sets both. A value of -0.7 presses
            // the low key and releases the high one, 0.2 releases both, and exactly 0.5 already
            // presses the high one.
            std::uint8_t low = 0;
            std::uint8_t high = 0;
            if (ev.a == 0 || ev.a == 15) {
                low = 28;
                high = 29;
            } else if (ev.a == 1 || ev.a == 16) {
                low = 30;
                high = 31;
            } else {
                return;
            }
            // NaN compares false both ways, which releases both keys.
            press_key(inst, low, ev.value <= -0.5f);
            press_key(inst, high, ev.value >= 0.5f);
            return;
        }
        case 7:
            if (ev.a == 11 || ev.a == 12) {
                if (ev.b != 0) plugin_command(inst, ev.a, 0, nullptr);
                return;
            }
            if (ev.a == 13) {
                // A negative b flips the state, zero clears it and a positive one sets it; the
                // command receives b unchanged.
                inst->muted = ev.b < 0 ? !inst->muted : ev.b != 0;
                pvcorvale_command(inst->runtime, 13, ev.b);
                return;
            }
            if (ev.a == 999) {
                // This code has no toggle: any nonzero b, negative ones included, mutes.
                inst->muted = ev.b != 0;
                pvcorvale_set_mute(inst->runtime, ev.b != 0 ? 1 : 0);
                return;
            }
            pvcorvale_command(inst->runtime, ev.a, ev.b);
            return;
        case 8: {
            // Kind 8 carries two meanings. A record with a zero, both coordinates exactly zero and
            // b 0 or 1 is sent as command 21, so a primary press or release in the top left corner
            // only counts as a pointer record when a is not 0.
            if (ev.a == 0 && ev.x == 0.0f && ev.y == 0.0f && (ev.b == 0 || ev.b == 1)) {
                pvcorvale_command(inst->runtime, 21, ev.b == 1 ? 1 : -1);
                // After the command with 1, the pointer is sent again at its last position, or at
                // the frame centre if none is known yet.
                if (ev.b != 1) return;
                const auto [w, h] = frame_size(inst->runtime);
                std::int32_t x = 0;
                std::int32_t y = 0;
                std::uint32_t held = 0;
                {
                    std::lock_guard guard(inst->lock);
                    centre_locked(inst, w, h);
                    x = to_engine(inst->pointer_x);
                    y = to_engine(inst->pointer_y);
                    held = inst->held_buttons;
                }
                pvcorvale_pointer(inst->runtime, 0, x, y, held);
                return;
            }
            const std::uint32_t bit = ev.a == 2 ? kButtonMiddle : ev.a == 3 ? kButtonSecondary : kButtonPrimary;
            std::int32_t kind = 0;
            std::uint32_t buttons = 0;
            // In this form b 0 is the release, and values other than 0, 1 and 3 are moves.
            if (ev.b == 0) {
                kind = 2;
                buttons = bit;
            } else if (ev.b == 1) {
                kind = 1;
                buttons = bit;
            } else if (ev.b == 3) {
                kind = 3;
            }
            // Goes straight to the runtime and leaves the instance's position and held buttons
            // untouched. There is no finiteness check here: NaN becomes 0 and infinities saturate.
            pvcorvale_pointer(inst->runtime, kind, to_engine(ev.x), to_engine(ev.y), buttons);
            return;
        }
        case 9: {
            const float dx = usable(ev.x) ? ev.x : 0.0f;
            const float dy = usable(ev.y) ? ev.y : 0.0f;
            // Fetched before inst->lock is taken, because it calls into the runtime.
            const auto [w, h] = frame_size(inst->runtime);
            std::int32_t x = 0;
            std::int32_t y = 0;
            std::uint32_t held = 0;
            {
                std::lock_guard guard(inst->lock);
                centre_locked(inst, w, h);
                // The pointer stays on the last pixel: a width of 1280 allows 0 to 1279. Without a
                // frame both limits are 0, and a position still unknown is centred once a size is
                // available.
                const float max_x = static_cast<float>(w > 0 ? w - 1 : 0);
                const float max_y = static_cast<float>(h > 0 ? h - 1 : 0);
                inst->pointer_x = std::clamp(inst->pointer_x + dx, 0.0f, max_x);
                inst->pointer_y = std::clamp(inst->pointer_y + dy, 0.0f, max_y);
                x = to_engine(inst->pointer_x);
                y = to_engine(inst->pointer_y);
                held = inst->held_buttons;
            }
            pvcorvale_pointer(inst->runtime, 0, x, y, held);
            return;
        }
        case 10: {
            std::int32_t x = 0;
            std::int32_t y = 0;
            std::uint32_t held = 0;
            {
                std::lock_guard guard(inst->lock);
                if (ev.b != 0) {
                    if (usable(ev.x)) inst->pointer_x = ev.x;
                    if (usable(ev.y)) inst->pointer_y = ev.y;
                    inst->pointer_known = true;
                    held = inst->held_buttons;
                } else {
                    // With b zero the record only ends what is held, so nothing is sent when no
                    // button is down. That also keeps an empty mask, which means release
                    // everything, from reaching pvcorvale_pointer.
                    if (inst->held_buttons == 0) return;
                    // Takes the mask and clears it in one step under the lock, so the same buttons
                    // are not released twice.
                    held = std::exchange(inst->held_buttons, 0u);
                }
                x = to_engine(inst->pointer_x);
                y = to_engine(inst->pointer_y);
            }
            pvcorvale_pointer(inst->runtime, ev.b != 0 ? 0 : 2, x, y, held);
            return;
        }
        default:
            return;
    }
}
