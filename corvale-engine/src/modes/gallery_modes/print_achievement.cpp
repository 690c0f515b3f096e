// The achievements: their percents and dates, and the screen.

#include <algorithm>
#include <cstdio>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"
#include "corvale/archive/namelist.hpp"

namespace corvale {

namespace achievements {

namespace {

// A negative index reads the first value and an index past the end reads as 0, so a parameter from
// the settings can never reach outside the list.
std::int64_t value_at(std::span<const std::int32_t> values, std::int64_t index) {
    if (index < 0) index = 0;
    return static_cast<std::uint64_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : 0;
}

// A positive sum never shows as 0 percent: values 3, 0, 0 and 0 sum to 3, the quotient 3 / 4 is 0,
// and the result is 1. The clamp runs in 64 bits, before the cast, so a large quotient becomes 100
// instead of wrapping.
std::int32_t clamp_average(std::int64_t sum, std::int64_t quotient) {
    if (quotient == 0 && sum > 0) return 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(quotient, 0, 100));
}

}  // namespace

// Text that matches neither type, empty text included, gives 0, which percent() handles in its
// default branch as a single value looked up by the entry's own number.
std::int32_t type_from_text(std::string_view text) {
    if (text == "1" || namelist::keys_equal(text, "ending")) return 1;
    if (text == "2" || namelist::keys_equal(text, "endingrange")) return 2;
    return 0;
}

// The result is within 0 to 100 for each type. An entry whose parameters are missing or out of
// order counts as 0 and is no error.
std::int32_t percent(const AchievementEntry& entry, std::span<const std::int32_t> values) {
    switch (entry.type) {
        case 1: {
            if (entry.params.empty()) return 0;
            std::int64_t sum = 0;
            for (std::int32_t p : entry.params) sum += value_at(values, p);
            return clamp_average(sum, sum / static_cast<std::int64_t>(entry.params.size()));
        }
        case 2: {
            if (entry.params.size() < 2) return 0;
            const std::int64_t lo = std::max(entry.params[0], 0);
            const std::int64_t hi = std::max(entry.params[1], 0);
            // This also keeps the divisor below at 1 or more.
            if (hi < lo) return 0;
            // Only the part of the range inside the list can hold anything but 0.
            std::int64_t sum = 0;
            // With an empty list this is -1 and the loop does not run.
            const std::int64_t end = std::min<std::int64_t>(hi, static_cast<std::int64_t>(values.size()) - 1);
            for (std::int64_t i = lo; i <= end; ++i) sum += values[static_cast<std::size_t>(i)];
            // The divisor is the whole range asked for, not the part inside the list: with three
            // values of 100 and the range 0 to 9, the sum 300 is divided by 10 and gives 30.
            return clamp_average(sum, sum / (hi - lo + 1));
        }
        default: {
            if (entry.number >= values.size()) return 0;
            return std::clamp(values[static_cast<std::size_t>(entry.number)], 0, 100);
        }
    }
}

std::string date_text(const LocalTime& time) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", time.year, time.month, time.day);
    return text;
}

// Numbers count from 0 inside and from 1 on screen, so number 0 becomes "ACHIEVEMENT 01".
std::string default_name(std::uint64_t number) {
    char text[48];
    std::snprintf(text, sizeof text, "ACHIEVEMENT %02llu", static_cast<unsigned long long>(number + 1));
    return text;
}

}  // namespace achievements

PrintAchievementMode::PrintAchievementMode() : PagedListScreen(ModeId{38, 0}, "printachievement_bg") {}

// Builds the entries from the settings, or from the stored values when there are none, then
// evaluates them. The entries must be complete before evaluate and paginate, which both work on
// the finished list.
void PrintAchievementMode::enter(ModeContext& ctx) {
    using namespace gallery_modes;
    load_mode_config(base_, ctx.vfs, "PrintAchievement");
    const auto descriptions = load_text_list(ctx.vfs, "yub\\achievementDesc");
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        background_name_ = "printachievement_bg";
        read_background_name(s, background_name_);
        percent_shown_ = s.get_int("percentPrintFlag", 1) != 0;
        // The present position is passed as the default, so a missing key leaves it unchanged.
        percent_x_ = s.get_int("percentPrintX", percent_x_);
        percent_y_ = s.get_int("percentPrintY", percent_y_);
        const std::int32_t count = std::min(s.get_int("achievementNumber", 0), gallery_limits::kMaxCount);
        // The list is replaced only when the settings give a positive count; otherwise the choice
        // falls to the check for an empty list further down.
        if (count > 0) {
            entries_.clear();
            for (std::int32_t n = 1; n <= count; ++n) {
                const std::string number = std::to_string(n);
                AchievementEntry entry;
                // The keys in the settings count from 1, the stored values from 0:
                // "achievementType1" belongs to entry 0.
                entry.number = static_cast<std::uint64_t>(n - 1);
                const std::string* type = s.find("achievementType" + number);
                entry.type = achievements::type_from_text(type ? std::string_view(*type) : std::string_view());
                // A negative count becomes 0, and the upper limit bounds how many keys are looked
                // up for one entry.
                const std::int32_t params = std::clamp(s.get_int("achievementParamNumber" + number, 0), 0,
                                                       static_cast<std::int32_t>(achievements::kMaxParams));
                for (std::int32_t k = 1; k <= params; ++k) {
                    entry.params.push_back(s.get_int("achievement" + number + "Param" + std::to_string(k), 0));
                }
                // The description list holds pairs, a name and then its description, so the third
                // achievement takes items 4 and 5. A list that ends early gives the default name
                // and no description.
                const std::size_t at = 2 * static_cast<std::size_t>(n - 1);
                entry.name = descriptions && at < descriptions->size() ? (*descriptions)[at]
                                                                       : achievements::default_name(entry.number);
                if (descriptions && at + 1 < descriptions->size()) entry.description = (*descriptions)[at + 1];
                entries_.push_back(std::move(entry));
            }
        }
    }
    if (entries_.empty()) {
        const std::vector<std::int32_t>& values = ctx.system_data.achievements;
        std::optional<std::size_t> highest;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Ends as the last index with a positive value: for 0, 50, 0, 100, 0 it is 3, so four
            // entries are made, those still at 0 among them. Without a positive value the list
            // stays empty.
            if (values[i] > 0) highest = i;
        }
        if (highest) {
            for (std::size_t i = 0; i <= *highest; ++i) {
                AchievementEntry entry;
                entry.number = i;
                entry.name = achievements::default_name(i);
                entries_.push_back(std::move(entry));
            }
        }
    }
    background_ = load_picture(ctx.vfs, background_name_);
    evaluate(ctx, true);
    // The 6 is the number of rows on a page and must agree with the 6 used in draw.
    paginate(entries_.size(), 6);
    base_.begin_fade_in();
}

// Refreshes each entry's percent and date and the overall percent shown by draw. The return value
// is the plain quotient, while overall_ may be raised to 1.
std::int32_t PrintAchievementMode::evaluate(ModeContext& ctx, bool report) {
    if (entries_.empty()) {
        overall_ = 0;
        return 0;
    }
    AchievementSink& sink = ctx.platform.achievements();
    std::size_t complete = 0;
    for (AchievementEntry& entry : entries_) {
        // An entry that has reached 100 stays complete even if its stored value drops later; it is
        // not computed, dated or reported again.
        if (entry.percent == 100) {
            ++complete;
            continue;
        }
        const std::int32_t percent = achievements::percent(entry, ctx.system_data.achievements);
        if (percent == 100 && !entry.date) entry.date = achievements::date_text(ctx.platform.clock().now_local());
        entry.percent = percent;
        // Progress of 0 is not sent. An unfinished entry is sent again at each reporting call,
        // even when its percent has not changed.
        if (report && percent != 0) {
            sink.set_progress(static_cast<std::int32_t>(entry.number), percent);
            sink.flush();
        }
        if (percent == 100) ++complete;
    }
    // Rounded down, so 100 needs every entry complete: 2 of 3 gives 66. One of 150 gives 0, which
    // overall_ shows as 1.
    const auto result = static_cast<std::int32_t>(complete * 100 / entries_.size());
    overall_ = result == 0 && complete > 0 ? 1 : result;
    return result;
}

// The arguments are an index and a percent. A negative index means 0, and one past the end changes
// nothing, as the list does not grow here; the entries are evaluated in either case.
void PrintAchievementMode::apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) {
    if (kind != 1 || args.size() < 2) return;
    std::vector<std::int32_t>& values = ctx.system_data.achievements;
    const auto index = static_cast<std::size_t>(std::max(args[0], 0));
    if (index < values.size()) values[index] = std::clamp(args[1], 0, 100);
    evaluate(ctx, true);
}

StepResult PrintAchievementMode::step(ModeContext& ctx) {
    using namespace gallery_modes;
    // While a transition is running its result is returned at once, so no input is read.
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    // Going back is tested before paging, so it wins when both happen in one step.
    if (nav_.back.update(in).state == 3) {
        if (base_.called_from_script) return with_sound(base_.finish_with(StepResult::of(StepCode::ResumeScript)), kCancelSound);
        return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
    }
    if (auto [changed, page] = nav_.pages.update(in); changed) {
        page_ = page;
        return stay(true, kPageSound);
    }
    return stay(false);
}

void PrintAchievementMode::draw(ModeContext& ctx) {
    using namespace gallery_modes;
    Framebuffer& fb = ctx.framebuffer;
    draw_picture_or_fill(fb, background_, 0x181822u);
    draw_label(fb, ctx.text, 48, 32, "ACHIEVEMENTS", 22, Rgb{255, 226, 130});
    if (percent_shown_) draw_label(fb, ctx.text, percent_x_, percent_y_, std::to_string(overall_) + "%", 22, Rgb{170, 245, 190});
    // The second test ends a short last page: with 8 entries, page 1 draws rows 0 and 1.
    for (std::size_t r = 0; r < 6 && std::size_t{page_} * 6 + r < entries_.size(); ++r) {
        const AchievementEntry& entry = entries_[std::size_t{page_} * 6 + r];
        // The box and both text lines are placed from this value, which runs from 124 for row 0 to
        // 454 for row 5.
        const std::int32_t base_y = 124 + 66 * static_cast<std::int32_t>(r);
        const bool done = entry.percent >= 100;
        if (done) {
            geo::blend_rect(fb, 48, base_y - 32, 704, 56, 58, 96, 74, 88);
        } else {
            geo::blend_rect(fb, 48, base_y - 32, 704, 56, 42, 44, 58, 88);
        }
        std::string line = entry.name + "  (" + std::to_string(entry.percent) + "%)";
        if (entry.date) line += "  [" + *entry.date + "]";
        draw_label(fb, ctx.text, 64, base_y - 24, line, 16, done ? Rgb{240, 255, 220} : Rgb{175, 180, 195});
        if (!entry.description.empty()) draw_label(fb, ctx.text, 64, base_y, entry.description, 14, Rgb{200, 210, 225});
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
