#include "corvale/engine/debug_messages.hpp"

namespace corvale {

void ScreenOverlay::draw(const DebugMessages&, Framebuffer&) {}

void DebugMessages::push(std::string text) {
    if (pending.size() >= kLimit) pending.pop_front();
    pending.push_back(text);
    if (shown.size() >= kLimit) shown.pop_front();
    shown.push_back(std::move(text));
}

std::vector<std::string> DebugMessages::take_pending() {
    std::vector<std::string> out(pending.begin(), pending.end());
    pending.clear();
    return out;
}

}  // namespace corvale
