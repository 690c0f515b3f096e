// The backlog at its longest messages: a message as long as a script shown again and again (a
// loop) fills every entry with the same text, which is held once, not once an entry; and a line
// that is a short part of a long message does not keep the rest of it alive.

#include <gtest/gtest.h>

#include <functional>
#include <deque>
#include <string>

#include "../screen_rig.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

constexpr std::size_t kLength = std::size_t{256} << 10;
constexpr std::size_t kShown = Backlog::kLimit + 44;

TEST(BacklogHeap, AMessageShownAgainAndAgainIsHeldOnce) {
    struct Case {
        const char* what;
        std::function<std::string(std::size_t)> message;  // the message of showing n
    };
    // The last line of a message, the one before, or none.
    const auto short_lines = [](std::size_t n) {
        std::string text(kLength, 'c');
        for (std::size_t i = 0; i < Backlog::kLimit + 1; ++i) text += "\n" + std::to_string(n);
        return text;
    };
    const Case cases[] = {
        {"one line", [](std::size_t) { return std::string(kLength, 'a'); }},
        {"a long line and a short one", [](std::size_t) { return std::string(kLength, 'b') + "\nend"; }},
        // Different messages each leave only short lines: those are copied, not their message.
        {"only short lines kept", short_lines},
    };
    for (const Case& c : cases) {
        testing::ScreenRig rig;
        rig.build();
        PrintMessageMode& window = rig.core().print_message;
        fixtures::HeapMeter meter;
        for (std::size_t n = 0; n < kShown; ++n) {
            ModeContext ctx = rig.ctx();
            window.start_message(0, c.message(n), static_cast<std::int32_t>(n), ctx);
        }
        const std::uint64_t live = meter.live_bytes();
        const std::uint64_t peak = meter.peak_bytes();
        const std::deque<BacklogEntry>& entries = rig.engine->backlog().entries();
        // Every entry is kept, with its text.
        ASSERT_EQ(entries.size(), Backlog::kLimit) << c.what;
        // The lines of the last messages shown, newest last.
        std::deque<std::string> expected;
        for (std::size_t n = kShown; n-- > 0 && expected.size() < Backlog::kLimit;) {
            const std::string message = c.message(n);
            std::size_t end = message.size();
            while (expected.size() < Backlog::kLimit) {
                const std::size_t at = message.rfind('\n', end == 0 ? std::string::npos : end - 1);
                const std::size_t from = at == std::string::npos || end == 0 ? 0 : at + 1;
                expected.push_front(message.substr(from, end - from));
                if (at == std::string::npos || from == 0) break;
                end = at;
            }
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].text != expected[i]) {
                ADD_FAILURE() << c.what << ": entry " << i << " differs";
                break;
            }
        }
        // The window's message and its layout, the backlog's message, and the one being shown,
        // whatever the number of entries.
        EXPECT_LE(peak, 8 * kLength) << c.what;
        EXPECT_LE(live, 5 * kLength) << c.what;
    }
}

}  // namespace
}  // namespace corvale
