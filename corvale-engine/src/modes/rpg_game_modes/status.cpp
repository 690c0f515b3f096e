/*
 * Shows a status screen with one graph of script variables and a plate of bars and texts for each
 * character slot. Entering reads the settings, rebuilds the tabs and switches, and copies the
 * variables' current values into the graph entries. Stepping advances a growth counter and handles
 * the tabs and the current set's on/off switch, whose state is kept and also written to a bound
 * variable. Drawing turns the counter into a percentage, scales the graph by it, and then lays the
 * plates over the result. Pie and radar shapes are kept between frames and rebuilt when their
 * inputs change.
 */
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/geo.hpp"
#include "modes/rpg_game_modes/shared.hpp"

namespace corvale {

using namespace rpg_game_modes;

namespace {

constexpr Rect kSwitch{620, 48, 120, 28};
constexpr std::uint32_t kBoxColour = 0x242C3E;

// Tabs are 110 wide and 118 apart, which puts the second at x 158.
std::vector<Rect> tab_rects(std::int32_t count) {
    std::vector<Rect> rects;
    for (std::int32_t k = 0; k < count; ++k) rects.push_back(Rect{40 + 118 * k, 48, 110, 28});
    return rects;
}

// Filled rectangles take red in the high byte, the reverse of the text colours made by text_rgb.
std::uint32_t colour_of(const GraphEntry& g) {
    return (std::uint32_t{g.red} << 16) | (std::uint32_t{g.green} << 8) | std::uint32_t{g.blue};
}

// size * percent * value / (maximum * 100) for a bar or column, cut to [0, limit]. The product
// can reach 2^69, so it is divided in two steps that keep the integer result exact.
std::int32_t grown_length(std::int32_t size, std::int32_t percent, std::int32_t value, std::int32_t maximum,
                          std::int32_t limit) {
    const std::int64_t numerator_a = std::int64_t{size} * percent;  // below 2^38
    // A maximum below 1 counts as 1, which keeps the division defined. For size 160, 100 percent,
    // value 7 and maximum 300 this gives 16000 over 30000, so the whole part is 0 and the rest
    // yields 112000 / 30000 = 3.
    const std::int64_t denominator = std::int64_t{std::max(maximum, 1)} * 100;
    if (numerator_a <= 0 || value <= 0) return 0;
    // floor(a * v / d) = (a / d) * v + floor((a % d) * v / d); both parts stay below 2^63
    // because (a % d) < d < 2^38 and v < 2^31.
    const std::int64_t whole = numerator_a / denominator;
    const std::int64_t rest = numerator_a % denominator;
    // Tests by division, before multiplying, whether the whole part alone passes the limit: with
    // whole 4 and limit 160, a value of 41 is cut here.
    if (whole > 0 && value > limit / whole) return std::max(limit, 0);
    const std::int64_t length = whole * value + rest * value / denominator;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, std::max(limit, 0)));
}

}  // namespace

// One tab and one switch exist from the start, matching a single set until entering builds the
// configured number.
PrintStatusMode::PrintStatusMode()
    : layout_(StatusLayout::from_config(KeyValueList{})), tabs_(tab_rects(1), 0), switches_{ToggleButton(kSwitch, 1)} {}

void PrintStatusMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "printstatus");
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        // The time is counted in steps; 0 shows the graph at full size from the first frame.
        effect_time_ = std::max(0, s.get_int("effectTime", 10));
        set_count_ = std::clamp(s.get_int("setNumber", 1), 1, kMaxSets);
        layout_ = StatusLayout::from_config(s);
        const auto count = static_cast<std::size_t>(set_count_);
        // The lists only grow, so a switch turned off on an earlier visit stays off. New sets
        // start at 1, which means shown.
        if (flags_.size() < count) flags_.resize(count, 1);
        if (control_.size() < count) control_.resize(count);
        for (std::int32_t k = 1; k <= set_count_; ++k) {
            const std::string n = std::to_string(k);
            auto& binding = control_[static_cast<std::size_t>(k - 1)];
            // Keys count from 1 and the bindings from 0. The onOffVarName key is tried only when
            // the controlVarName key of the same number is absent.
            if (!bind_variable(s, "controlVarName" + n, ctx.vars, binding)) bind_variable(s, "onOffVarName" + n, ctx.vars, binding);
        }
    }
    tabs_ = RadioGroup(tab_rects(set_count_), 0);
    switches_.clear();
    // The switches are rebuilt from the kept flags, which must therefore already cover the set
    // count.
    for (std::int32_t k = 0; k < set_count_; ++k) switches_.emplace_back(kSwitch, flags_[static_cast<std::size_t>(k)]);
    current_ = 0;
    counter_ = 0;
    // Values are sampled once here, so a variable that changes while the screen is open does not
    // move the graph. A number found by name is stored in the entry and spares the search next
    // time; an entry that can't be resolved keeps its former value.
    for (GraphEntry& g : ctx.content.play_status_graph.graphs) {
        if (g.variable_number < 0) {
            if (g.variable_name.empty()) continue;
            const auto n = ctx.vars.number_by_name(g.variable_name);
            // The entry holds a signed number in which negative means unresolved, so a number too
            // large for it is passed over.
            if (!n || *n > static_cast<std::uint32_t>(INT32_MAX)) continue;
            g.variable_number = static_cast<std::int32_t>(*n);
        }
        g.value = ctx.vars.get(static_cast<std::uint32_t>(g.variable_number));
    }
    base_.begin_fade_in();
}

// Keeps the three records of the selection in step: the current set, the group's selected index
// and the state of each toggle. The caller restarts the growth.
void PrintStatusMode::select_set(std::size_t set) {
    current_ = set;
    tabs_.selected = set;
    for (std::size_t k = 0; k < tabs_.toggles.size(); ++k) tabs_.toggles[k].set_state(k == set ? 1 : 0);
}

StepResult PrintStatusMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (cancel_input(in)) return leave_screen(base_, kCancelSound);
    // Taken before the counter moves, so the step that reaches full size still asks for a redraw.
    // With a time of 10, the step from 9 to 10 redraws and the next one does not.
    const bool growing = counter_ < effect_time_;
    if (growing) ++counter_;

    const auto sets = static_cast<std::size_t>(set_count_);
    if (sets > 1) {
        bool changed = false;
        if (has_key(in, kLeftKey)) {
            // Adding the count first keeps the unsigned subtraction from wrapping: from set 0 of
            // 3, (0 + 3 - 1) % 3 gives 2.
            select_set((current_ + sets - 1) % sets);
            changed = true;
        } else if (has_key(in, kRightKey)) {
            select_set((current_ + 1) % sets);
            changed = true;
        } else if (auto [decided, index] = tabs_.update(in); decided) {
            current_ = index;
            changed = true;
        }
        if (changed) {
            counter_ = 0;
            return stay(true, kPageSound);
        }
    }

    if (current_ < switches_.size()) {
        // Only the current set's switch is updated, since the switches share one rectangle. State
        // 2 is taken as no change; another value becomes the flag and goes to the bound variable.
        const std::uint8_t state = switches_[current_].update(in);
        if (state != 2) {
            flags_[current_] = state;
            write_variable(ctx.vars, control_[current_], state);
            return stay(true, kCursorSound);
        }
    }
    return stay(growing);
}

// Rounds down to a whole percent: 3 steps of 7 give 42. A time of 0 is answered first, which
// avoids dividing by it.
std::int32_t PrintStatusMode::growth_percent() const {
    if (effect_time_ <= 0) return 100;
    const std::int64_t p = std::int64_t{std::min(counter_, effect_time_)} * 100 / effect_time_;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(p, 0, 100));
}

// Returns the shape kept for entry i, rebuilt only if its kind or inputs differ from the last
// build. The reference points into a vector that a later call may enlarge, so it must be used
// before the next call, as both callers do.
const ShapeSpans& PrintStatusMode::shape(std::size_t i, const std::array<std::int32_t, 6>& inputs) {
    if (shapes_.size() <= i) {
        shapes_.resize(i + 1, ShapeSpans(kGraphSize, kGraphSize));
        shape_inputs_.resize(i + 1);  // kind 0: never equal to the inputs of a real shape
    }
    if (shape_inputs_[i] != inputs) {
        // inputs[0] is the kind: 1 pie (end, start, total), 2 radar (count, index, a, b, maximum).
        if (inputs[0] == ShapeSpans::kKindPie) shapes_[i].build_pie_sector(inputs[1], inputs[2], inputs[3]);
        else shapes_[i].build_radar_segment(inputs[1], inputs[2], inputs[3], inputs[4], inputs[5]);
        shape_inputs_[i] = inputs;
        ++shape_builds_;
    }
    return shapes_[i];
}

// The type selects bars, columns, pie, line or radar for 1 to 5; another type draws nothing. The
// percentage p scales lengths, angles or heights so that the graph grows in.
void PrintStatusMode::draw_graph(ModeContext& ctx, const GraphDisplay& graph, std::int32_t p) {
    Framebuffer& fb = ctx.framebuffer;
    const auto& entries = graph.graphs;
    const std::int32_t X = kGraphX;
    const std::int32_t Y = kGraphY;
    const std::int32_t W = kGraphSize;
    const std::int32_t H = kGraphSize;
    switch (graph.type) {
        case 1:
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const GraphEntry& g = entries[i];
                const std::int64_t y64 = Y + 38 * static_cast<std::int64_t>(i);
                if (y64 >= fb.height) break;  // later rows lie further down
                const auto y = static_cast<std::int32_t>(y64);
                const std::int32_t w = std::max(g.width, 160);
                const std::int32_t h = std::clamp(g.height, 16, 28);
                fb.fill_rect(X, y, w, h, kBoxColour);
                // The length is cut at the box width, so a value above its maximum does not run
                // out of the box.
                const std::int32_t length = grown_length(g.width, p, g.value, g.maximum, w);
                if (length > 0) fb.fill_rect(X, y, length, h, colour_of(g));
                label(ctx, clamp_i32(std::int64_t{X} + 16 + w), y + 4,
                      g.variable_name + " : " + std::to_string(g.value) + "/" + std::to_string(g.maximum));
            }
            return;
        case 2:
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const GraphEntry& g = entries[i];
                const std::int64_t x64 = X + 56 * static_cast<std::int64_t>(i);
                if (x64 >= fb.signed_width()) break;
                const auto x = static_cast<std::int32_t>(x64);
                const std::int32_t w = std::clamp(g.width, 24, 44);
                const std::int32_t h = std::max(g.height, 160);
                fb.fill_rect(x, Y, w, h, kBoxColour);
                const std::int32_t length = grown_length(g.height, p, g.value, g.maximum, h);
                // Columns grow upwards: the top is the box's bottom edge less the length.
                if (length > 0) fb.fill_rect(x, clamp_i32(std::int64_t{Y} + h - length), w, length, colour_of(g));
            }
            return;
        case 3: {
            std::int64_t total = 0;
            for (const GraphEntry& g : entries) total += std::max(g.value, 0);
            // Negative values count as 0, and a sum of 0 leaves nothing to share out and would
            // divide by zero below.
            if (total == 0) return;
            // A sum past 32 bits is scaled down; the sectors keep their shares.
            const std::int64_t scale = total > INT32_MAX ? (std::int64_t{1} << 30) : total;
            std::int64_t running = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const GraphEntry& g = entries[i];
                // The total stays at full size while the values grow, so the pie opens gradually:
                // values 30 and 10 at 50 percent end at 15 and 20 of 40, half a circle.
                const std::int64_t end = running + std::int64_t{std::max(g.value, 0)} * p / 100;
                const ShapeSpans& sector = shape(i, {ShapeSpans::kKindPie, static_cast<std::int32_t>(end * scale / total),
                                              static_cast<std::int32_t>(running * scale / total),
                                              static_cast<std::int32_t>(scale), 0, 0});
                sector.draw(fb, g.red, g.green, g.blue, 255, X, Y);
                running = end;
            }
            return;
        }
        case 4: {
            if (entries.size() < 2) return;
            const std::int64_t n = static_cast<std::int64_t>(entries.size());
            const std::int64_t step = W / std::max<std::int64_t>(n - 1, 1);
            // Gives an entry's point, with its value held between 0 and its maximum so that the
            // line stays within the graph's height. A value of 50 out of 100 at full growth lies
            // halfway up.
            auto point = [&](std::size_t i) {
                const GraphEntry& g = entries[i];
                const std::int64_t m = std::max(g.maximum, 1);
                const std::int64_t v = std::clamp<std::int64_t>(g.value, 0, m);
                return std::pair<std::int32_t, std::int32_t>{
                    clamp_i32(X + static_cast<std::int64_t>(i) * step), clamp_i32(Y + H - (v * p / 100 * H) / m)};
            };
            for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
                const auto [x0, y0] = point(i);
                const auto [x1, y1] = point(i + 1);
                // A segment takes the colour of its left point, so the last entry's colour is not
                // used.
                const GraphEntry& g = entries[i];
                geo::blend_line(fb, x0, y0, x1, y1, g.red, g.green, g.blue, 100);
            }
            return;
        }
        case 5: {
            if (entries.size() < 3) return;
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(entries.size(), INT32_MAX));
            for (std::int32_t i = 0; i < n; ++i) {
                const GraphEntry& a = entries[static_cast<std::size_t>(i)];
                // The remainder joins the last corner to the first: of 5 entries, number 4 pairs
                // with 0.
                const GraphEntry& b = entries[static_cast<std::size_t>((i + 1) % n)];
                const auto grown = [p](const GraphEntry& g) {
                    return static_cast<std::int32_t>(std::int64_t{std::max(g.value, 0)} * p / 100);
                };
                const std::int32_t maximum = std::max({a.maximum, b.maximum, 1});
                const ShapeSpans& segment = shape(static_cast<std::size_t>(i),
                                           {ShapeSpans::kKindRadar, n, i, grown(a), grown(b), maximum});
                segment.draw(fb, a.red, a.green, a.blue, 200, X, Y);
            }
            return;
        }
        default:
            return;
    }
}

void PrintStatusMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, 0x141C26);
    label(ctx, 40, 14, "STATUS");
    // The switch hides only the graph; the plates below are drawn either way.
    const bool shown = current_ >= flags_.size() || flags_[current_] != 0;
    if (shown) draw_graph(ctx, ctx.content.play_status_graph, growth_percent());

    const std::size_t characters = layout_.slots.size();
    for (std::size_t c = 0; c < characters; ++c) {
        // Bar and text positions are offsets from the character's plate. They are added in 64 bits
        // and clamped, so extreme layout values can't overflow.
        const auto [ox, oy] = layout_.plate_origin(static_cast<std::int32_t>(std::min<std::size_t>(c, INT32_MAX)));
        for (std::size_t b = 0; b < layout_.bars.size(); ++b) {
            const std::int32_t length = layout_.bar_length(b, c);
            if (length <= 0) continue;
            const StatusBar& bar = layout_.bars[b];
            fb.fill_rect(clamp_i32(std::int64_t{ox} + bar.x), clamp_i32(std::int64_t{oy} + bar.y), length, bar.height,
                         StatusLayout::kBarColour);
        }
        for (std::size_t t = 0; t < layout_.texts.size(); ++t) {
            const std::string* text = layout_.text_choice(t, c);
            if (text == nullptr) continue;
            const StatusText& item = layout_.texts[t];
            label(ctx, clamp_i32(std::int64_t{ox} + item.x), clamp_i32(std::int64_t{oy} + item.y), *text,
                  text_rgb(item.red, item.green, item.blue));
        }
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
