/*
 * Stores the script's numbered variables and answers reads of those whose names bind them to
 * system values such as the clock, the pointer or the random generator. load_names and
 * register_name set the bindings, and rebuild_live derives from them the list that read_system
 * searches before it falls back to the stored value. The date and year stay ordinary stored
 * variables, which adjust_date brings back to a real calendar day. The free functions at the end
 * do the calendar and random arithmetic without touching the variables.
 */
#include "corvale/engine/vars.hpp"

#include <algorithm>

#include "corvale/core/ascii.hpp"
#include "corvale/core/civil_time.hpp"
#include "corvale/engine/mode_id.hpp"

namespace corvale {

namespace {

constexpr std::size_t kMinimumVariables = 1024;
// A script names variables with 16-bit numbers.
constexpr std::size_t kScriptVariableNumbers = 65536;
constexpr std::int32_t kDefaultYear = 2000;
constexpr std::int32_t kDefaultDate = 101;  // 1 January
// Days in 400 Gregorian years: every such span starting at the same month has this length.
constexpr std::int64_t kDaysPer400Years = 146097;

// The order must match SystemVar, because rebuild_live casts the index to that enum. Entries must
// be lower case, since register_name compares them with a lowered name.
constexpr std::array<std::string_view, kSystemVarCount> kSystemNames{
    "rnd",          "week",         "holiday",     "systemyear",   "systemmonth",
    "systemday",    "systemhour",   "systemminute", "systemsecond", "systemweek",
    "systemmillisecond", "mousex",  "mousey",      "trig1",        "trig2",
    "trig3",        "click1",       "click2",      "click3",       "wheel",
    "mode",         "direct3d",     "pixelshader", "vertexshader", "cgpercent",
    "scenepercent", "listenbgmmode", "listenbgmnumber", "date",     "year",
};

bool is_leap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1..12, as it indexes the table directly; normalize_date keeps to that range
// before each call.
std::int64_t month_length(std::int64_t year, std::int64_t month) {
    static constexpr std::array<std::int64_t, 12> kLengths{31, 28, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap(year)) return 29;
    return kLengths[static_cast<std::size_t>(month - 1)];
}

// Rounds toward minus infinity where plain division truncates: -1 / 12 is 0, but this gives -1, so
// month 0 falls in the previous year.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A number with bit 15 set stands for its low 15 bits, so 0x8005 reads as 5; without that bit the
// result is 0.
std::int32_t literal(std::uint32_t number) {
    return (number & 0x8000) ? static_cast<std::int32_t>(number & 0x7FFF) : 0;
}

}  // namespace

// The mask holds one bit per variable, rounded up to whole 64-bit words, so 1024 variables take 16
// words. values_ must be declared before live_mask_, whose size is computed from it.
Vars::Vars(std::size_t count)
    : values_(std::max(count, kMinimumVariables), 0),
      live_mask_((std::min(values_.size(), kScriptVariableNumbers) + 63) / 64, 0) {}

// A registered name wins over the list entry of the same number. A number that has neither gives
// an empty string.
std::string VarNames::operator[](std::size_t i) const {
    if (!set_.empty()) {
        if (const auto found = set_.find(static_cast<std::uint32_t>(i)); found != set_.end()) return found->second;
    }
    return i < list_.size() ? list_[i] : std::string();
}

// Names registered earlier are dropped along with the old list. The index is built only after the
// move, over the member list that number_by_name later searches.
void Vars::load_names(TokenList names) {
    registered_.clear();
    names_.set_.clear();
    names_.list_ = std::move(names);
    names_.size_ = names_.list_.size();
    const TokenList& list = names_.list_;
    const auto text = token_text(list);
    list_index_.build(list.size(), text, NameIndex::Match::IgnoreAsciiCase, NameIndex::Keep::Last);
    // The list binds a system variable to the last number it names it at.
    bool bound = false;
    for (std::size_t i = 0; i < kSystemNames.size(); ++i) {
        if (const auto number = list_index_.find(kSystemNames[i], text)) {
            bindings_[i] = *number;
            bound = true;
        }
    }
    // Without a new binding the live list is still valid and need not be rebuilt.
    if (bound) rebuild_live();
}

// Registering can bind a system variable just as the list does, and a later registration of the
// same name replaces the earlier number. The key is stored in lower case to make lookups ignore
// ASCII case.
void Vars::register_name(std::uint32_t number, std::string_view name) {
    if (names_.size_ <= number) names_.size_ = static_cast<std::size_t>(number) + 1;
    names_.set_[number] = std::string(name);
    std::string key = ascii::lower(name);
    for (std::size_t i = 0; i < kSystemNames.size(); ++i) {
        if (key == kSystemNames[i]) {
            bindings_[i] = number;
            rebuild_live();
            break;
        }
    }
    registered_[std::move(key)] = number;
}

// Must run after every change to bindings_, as both live_ and the mask are derived from it.
void Vars::rebuild_live() {
    live_.clear();
    std::fill(live_mask_.begin(), live_mask_.end(), 0);
    for (std::size_t i = 0; i < kSystemVarCount; ++i) {
        const auto var = static_cast<SystemVar>(i);
        // Date and year are left out so that reading them yields the stored value, which scripts
        // and adjust_date can change.
        if (var == SystemVar::Date || var == SystemVar::Year) continue;
        if (!bindings_[i]) continue;
        const std::uint32_t number = *bindings_[i];
        live_.emplace_back(number, var);
        // Number 70 sets bit 6 of word 1. A number beyond the mask gets no bit but is still in
        // live_.
        if (number / 64 < live_mask_.size()) live_mask_[number / 64] |= std::uint64_t{1} << (number % 64);
    }
}

// Registered names are tried first and so hide a list entry with the same name.
std::optional<std::uint32_t> Vars::number_by_name(std::string_view name) const {
    if (!registered_.empty()) {
        if (auto found = registered_.find(ascii::lower(name)); found != registered_.end()) return found->second;
    }
    const TokenList& list = names_.list_;
    return list_index_.find(name, token_text(list));
}

// A number past the last variable is read by the literal rule instead of failing.
std::int32_t Vars::get(std::uint32_t number) const {
    return number < values_.size() ? values_[number] : literal(number);
}

// Writes past the last variable are ignored, since such numbers have no storage.
void Vars::set(std::uint32_t number, std::int32_t value) {
    if (number < values_.size()) values_[number] = value;
}

// An unbound year, or a stored one below 1, becomes 2000, so callers get a positive year.
std::int32_t Vars::script_year() const {
    const auto& year = bindings_[static_cast<std::size_t>(SystemVar::Year)];
    if (!year) return kDefaultYear;
    const std::int32_t value = get(*year);
    return value < 1 ? kDefaultYear : value;
}

std::int32_t Vars::script_date() const {
    const auto& date = bindings_[static_cast<std::size_t>(SystemVar::Date)];
    return date ? get(*date) : kDefaultDate;
}

// If two system variables share a number, the one earlier in SystemVar answers, because live_
// follows that order. Without an input snapshot, the pointer, button and wheel values read as 0.
std::int32_t Vars::read_system(std::uint32_t number, const SystemSnapshot& s) const {
    for (const auto& [bound, var] : live_) {
        if (bound != number) continue;
        const std::uint8_t held = s.input ? s.input->buttons_down : 0;
        const std::uint8_t pressed = s.input ? s.input->buttons_pressed : 0;
        switch (var) {
            case SystemVar::Rnd:
                // Reading this variable advances the shared random state, so two reads in a row
                // draw two numbers.
                return s.random_state ? vars::next_random(*s.random_state) : 0;
            case SystemVar::Week: return vars::script_week(script_year(), script_date());
            case SystemVar::Holiday: return vars::script_holiday(script_year(), script_date()) ? 1 : 0;
            case SystemVar::SystemYear: return s.now.year;
            case SystemVar::SystemMonth: return s.now.month;
            case SystemVar::SystemDay: return s.now.day;
            case SystemVar::SystemHour: return s.now.hour;
            case SystemVar::SystemMinute: return s.now.minute;
            case SystemVar::SystemSecond: return s.now.second;
            case SystemVar::SystemWeek: return s.now.week;
            case SystemVar::SystemMillisecond: return 0;
            case SystemVar::MouseX: return s.input ? s.input->pointer_x : 0;
            case SystemVar::MouseY: return s.input ? s.input->pointer_y : 0;
            // The trig variables test buttons that are down, the click variables those in
            // buttons_pressed; both use bits 1, 2 and 4 for buttons one to three.
            case SystemVar::Trig1: return held & 1 ? 1 : 0;
            case SystemVar::Trig2: return held & 2 ? 1 : 0;
            case SystemVar::Trig3: return held & 4 ? 1 : 0;
            case SystemVar::Click1: return pressed & 1 ? 1 : 0;
            case SystemVar::Click2: return pressed & 2 ? 1 : 0;
            case SystemVar::Click3: return pressed & 4 ? 1 : 0;
            case SystemVar::Wheel: return s.input ? s.input->wheel : 0;
            case SystemVar::Mode: return vars::mode_external_number(s.mode, s.mode_argument);
            case SystemVar::Direct3d: return 2;
            case SystemVar::PixelShader: return 0;
            case SystemVar::VertexShader: return 0;
            case SystemVar::CgPercent: return s.cg_percent;
            case SystemVar::ScenePercent: return s.scene_percent;
            case SystemVar::ListenBgmMode: return s.listen_bgm_mode;
            case SystemVar::ListenBgmNumber: return s.listen_bgm_number;
            case SystemVar::Date:
            case SystemVar::Year: break;
        }
    }
    return get(number);
}

// Rewrites an impossible date as a real one: 1232 in year 2000 becomes 101 with year 2001. If the
// year is unbound, only the date is stored.
void Vars::adjust_date() {
    const auto& date = bindings_[static_cast<std::size_t>(SystemVar::Date)];
    if (!date) return;
    const auto& year = bindings_[static_cast<std::size_t>(SystemVar::Year)];
    // Both targets are checked before anything is written, so the pair is not left half updated.
    if (*date >= values_.size() || (year && *year >= values_.size())) return;
    const std::int32_t value = get(*date);
    const vars::Date d = vars::normalize_date(script_year(), value / 100, value % 100);
    values_[*date] = static_cast<std::int32_t>(static_cast<std::uint32_t>(d.month) * 100u +
                                               static_cast<std::uint32_t>(d.day));
    if (year) values_[*year] = d.year;
}

namespace vars {

// Months are folded into 1..12 first, since the day loops need a valid month for its length. The
// sums run in 64 bits so that extreme inputs do not overflow on the way.
Date normalize_date(std::int32_t year_in, std::int32_t month_in, std::int32_t day_in) {
    std::int64_t year = year_in;
    const std::int64_t month0 = static_cast<std::int64_t>(month_in) - 1;
    const std::int64_t years = floor_div(month0, 12);
    year += years;
    std::int64_t month = month0 - years * 12 + 1;
    std::int64_t day = day_in;

    // Whole 400-year spans first, so a huge day count does not walk month by month.
    if (day > kDaysPer400Years) {
        // Subtracting 1 first leaves a day in 1..146097, so an exact multiple of the span is not
        // reduced to day 0.
        const std::int64_t spans = (day - 1) / kDaysPer400Years;
        day -= spans * kDaysPer400Years;
        year += spans * 400;
    } else if (day < -kDaysPer400Years) {
        const std::int64_t spans = (-day) / kDaysPer400Years;
        day += spans * kDaysPer400Years;
        year -= spans * 400;
    }
    while (day > month_length(year, month)) {
        day -= month_length(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    // Day 0 is the last day of the month before: March 0 of 2000 becomes February 29.
    while (day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day += month_length(year, month);
    }
    return Date{static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
                static_cast<std::int32_t>(day)};
}

// Returns 0 for Sunday to 6 for Saturday. January and February count with the previous year, so a
// leap day affects only later months. For 2000 and 101, y is 1999 and the sum 1999 + 499 - 19 + 4
// + 0 + 1 = 2484 leaves 6, a Saturday.
std::int32_t script_week(std::int32_t year, std::int32_t date) {
    static constexpr std::array<std::int64_t, 12> kT{0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const std::int64_t month = std::clamp<std::int64_t>(date / 100, 1, 12);
    const std::int64_t day = date % 100;
    const std::int64_t y = date < 300 ? static_cast<std::int64_t>(year) - 1 : year;
    std::int64_t w = (y + y / 4 - y / 100 + y / 400 + kT[static_cast<std::size_t>(month - 1)] + day) % 7;
    // The remainder takes the sign of the sum, which a negative year or day can push below zero.
    if (w < 0) w += 7;
    return static_cast<std::int32_t>(w);
}

// Weekends count as holidays before the fixed dates are compared. A fixed date falling on a Sunday
// does not move to the Monday.
bool script_holiday(std::int32_t year, std::int32_t date) {
    const std::int32_t week = script_week(year, date);
    if (week == 0 || week == 6) return true;
    const std::int32_t month = date / 100;
    const std::int32_t day = date % 100;
    struct MonthDay {
        std::int32_t month;
        std::int32_t day;
    };
    static constexpr std::array<MonthDay, 9> kHolidays{
        {{1, 1}, {2, 11}, {4, 29}, {5, 3}, {5, 4}, {5, 5}, {11, 3}, {11, 23}, {12, 23}}};
    return std::any_of(kHolidays.begin(), kHolidays.end(),
                       [&](const MonthDay& h) { return h.month == month && h.day == day; });
}

std::int32_t mode_external_number(std::int32_t mode, std::int32_t argument) {
    return corvale::mode_external_number(ModeId{mode, argument});
}

// One SplitMix64 step: the state advances by a constant and the mixed copy supplies the result.
// The upper 32 bits reduced modulo 10000 give 0..9999.
std::int32_t next_random(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(z >> 32) % 10000u);
}

DateTime date_time_from_unix(std::int64_t seconds) { return date_time_from(civil_from_unix_seconds(seconds)); }

DateTime date_time_from(const LocalTime& t) {
    DateTime out;
    out.year = t.year;
    out.month = t.month;
    out.day = t.day;
    out.week = t.weekday;
    out.hour = t.hour;
    out.minute = t.minute;
    out.second = t.second;
    return out;
}

}  // namespace vars
}  // namespace corvale
