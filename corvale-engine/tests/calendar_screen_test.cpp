#include <gtest/gtest.h>

#include <chrono>

#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/engine/vars.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::ScreenRig;

PrintCalendarMode& screen(ScreenRig& rig) { return rig.engine->modes().adventure.print_calendar; }

StepResult step(ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return screen(rig).step(ctx);
}

void enter(ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    screen(rig).enter(ctx);
}

void call(ScreenRig& rig, std::vector<std::int32_t> args) {
    ModeContext ctx = rig.ctx();
    screen(rig).call_with_args(args, ctx);
}

std::uint32_t drawn_at(ScreenRig& rig, std::int32_t x, std::int32_t y) {
    ModeContext ctx = rig.ctx();
    screen(rig).draw(ctx);
    const Framebuffer& fb = rig.engine->framebuffer();
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

// Steps until the screen leaves; the number of the step that left.
int steps_to_leave(ScreenRig& rig) {
    for (int n = 1; n <= 1000; ++n)
        if (step(rig).code != StepCode::Stay) return n;
    return -1;
}

TEST(Calendar, WeekdaysOfTwoCenturiesAgreeWithTheStandardCalendar) {
    using namespace std::chrono;
    int wrong = 0;
    int holidays = 0;
    for (sys_days d = sys_days{year{1900} / January / 1}; d <= sys_days{year{2100} / December / 31}; d += days{1}) {
        const year_month_day ymd{d};
        const auto y = static_cast<std::int32_t>(static_cast<int>(ymd.year()));
        const auto date = static_cast<std::int32_t>(static_cast<unsigned>(ymd.month()) * 100 + static_cast<unsigned>(ymd.day()));
        const auto expected = static_cast<std::int32_t>(weekday{d}.c_encoding());
        if (PrintCalendarMode::weekday_of(y, date) != expected) ++wrong;
        if (PrintCalendarMode::holiday_of(y, date)) ++holidays;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(holidays, 0);
}

TEST(Calendar, DatesHolidaysAndClamping) {
    const struct {
        std::int32_t year, date;
        std::int32_t month, day;
        bool holiday;
    } cases[] = {
        {2000, 101, 1, 1, true},      // a Saturday as well as New Year
        {2025, 1123, 11, 23, true},   // a Sunday
        {2026, 1123, 11, 23, true},   // a Monday: the date alone makes it one
        {2026, 1223, 12, 23, true},   // a Wednesday
        {2026, 1224, 12, 24, false},  // a Thursday
        {2026, 211, 2, 11, true},
        {2026, 503, 5, 3, true},
        {2026, 0, 1, 1, true},        // below 100: January, day 1
        {2026, -5, 1, 1, true},
        {2026, 1500, 12, 1, false},   // month cut to December, day raised to 1 (a Tuesday)
        {2026, 1299, 12, 31, false},  // day cut to 31 (a Thursday)
    };
    for (const auto& c : cases) {
        const PrintCalendarMode::Day d = PrintCalendarMode::day_of(c.date);
        EXPECT_EQ(d.month, c.month) << c.date;
        EXPECT_EQ(d.day, c.day) << c.date;
        EXPECT_EQ(PrintCalendarMode::holiday_of(c.year, c.date), c.holiday) << c.year << " " << c.date;
    }
}

TEST(Calendar, PhasesWithAndWithoutRemainingDays) {
    ScreenRig rig;
    rig.build();
    screen(rig).set_called_from_script(true);
    call(rig, {1224, 7});
    enter(rig);
    EXPECT_EQ(screen(rig).year(), 2000) << "the year variable is unbound";
    EXPECT_EQ(steps_to_leave(rig), 10 + 20 + 30 + 10);

    call(rig, {1224});
    enter(rig);
    EXPECT_EQ(screen(rig).remaining_days(), -1);
    EXPECT_EQ(steps_to_leave(rig), 10 + 30 + 10);

    // The date passed last stays for an entry without a call.
    enter(rig);
    EXPECT_EQ(screen(rig).date(), 1224);

    // A click in phase 0 moves on at once; Esc ends the card and resumes the script.
    enter(rig);
    EXPECT_EQ(step(rig, left_click()), StepResult::stay(true));
    EXPECT_EQ(screen(rig).phase(), 2u);
    StepResult out = step(rig, keys({27}));
    EXPECT_EQ(out.code, StepCode::ResumeScript);
    EXPECT_EQ(out.system_sound, 255);
    enter(rig);
    EXPECT_EQ(step(rig, right_click()).code, StepCode::ResumeScript);
}

TEST(Calendar, DateFromTheScriptVariablesAndTheCardColour) {
    ScreenRig rig;
    std::vector<std::string> names(40, "v");
    for (std::size_t i = 0; i < names.size(); ++i) names[i] += std::to_string(i);
    names[30] = "date";
    names[31] = "year";
    rig.game.list("spt/var2.xtx", names);
    rig.build();
    rig.engine->vars().set(30, 1124);
    rig.engine->vars().set(31, 2026);
    enter(rig);
    EXPECT_EQ(screen(rig).date(), 1124);
    EXPECT_EQ(screen(rig).year(), 2026);
    // At entry the card is dark; past phase 0 the frame shows the weekday colour.
    EXPECT_EQ(drawn_at(rig, 160, 140), 0u);
    step(rig, left_click());
    EXPECT_EQ(drawn_at(rig, 160, 140), 0xE6E6F0u) << "24 November 2026 is a Tuesday";
    rig.engine->vars().set(30, 1123);
    call(rig, {1123});
    enter(rig);
    step(rig, left_click());
    EXPECT_EQ(drawn_at(rig, 160, 140), 0xE65050u);
}

}  // namespace
}  // namespace corvale
