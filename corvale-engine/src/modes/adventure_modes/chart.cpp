#include "corvale/engine/modes/adventure_modes/chart.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "corvale/core/large_pages.hpp"
#include "corvale/core/radix_sort.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes/chart_data.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/progression.hpp"
#include "corvale/text/font.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {

using namespace adventure_modes;

namespace {

constexpr std::int32_t kScrollStep = 48;
constexpr std::int32_t kSystemMenu = 12;

// Screen coordinates of far-off nodes, pinned where nothing can overflow; such nodes are off
// the screen either way.
std::int32_t pin(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(1 << 29), 1 << 29)); }

std::string numbered(std::string_view prefix, std::int32_t n, std::string_view suffix) {
    std::string key(prefix);
    key += std::to_string(n);
    key += suffix;
    return key;
}

std::string chart_picture(std::string_view prefix, std::size_t chart, std::string_view suffix) {
    std::string name(prefix);
    name += std::to_string(chart + 1);
    name += suffix;
    return name;
}

// A number's source as one word that sorts by number, then node: the number biased so that
// negative numbers come first as they do compared signed.
std::uint64_t source_word(std::int32_t number, std::uint32_t node) {
    return std::uint64_t{static_cast<std::uint32_t>(number) ^ 0x80000000u} << 32 | node;
}
std::int32_t source_number(std::uint64_t word) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32) ^ 0x80000000u); }

}  // namespace

// ---- Loading ----

bool SelectChartMode::load_settings(const Vfs& vfs) {
    // Whether each file exists this time decides the chart kind, so each is tried on a copy.
    auto try_load = [&](std::string_view name) {
        ModeBase probe = base_;
        probe.settings.reset();
        load_mode_config(probe, vfs, name);
        if (!probe.settings) return false;
        base_.settings = std::move(probe.settings);
        base_.fade_in_time = probe.fade_in_time;
        base_.fade_out_time = probe.fade_out_time;
        return true;
    };
    if (try_load("chartMenu")) return true;
    if (try_load("chart")) {
        story_ = true;
        return true;
    }
    return false;
}

void SelectChartMode::read_settings(ModeContext& ctx) {
    const KeyValueList& s = *base_.settings;
    const std::int32_t block = s.get_int("chartBlockSize", s.get_int("blockSize", block_size_));
    block_size_ = block < 2 ? 1 : block;
    const std::int32_t basic = s.get_int("basicChartNumber", basic_);
    basic_ = basic < 2 ? 1 : basic;
    ctx.content.basic_chart_number = basic_;
    const std::int32_t sw = s.get_int("slotSizeX", 0);
    const std::int32_t sh = s.get_int("slotSizeY", 0);
    if (sw > 0 && sh > 0) {
        slot_w_ = std::min(sw, 1 << 28);
        slot_h_ = std::min(sh, 1 << 28);
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        Rgb8& c = line_colours_[i];
        c.r = std::clamp(s.get_int(numbered("lineColorR", i + 1, ""), c.r), 0, 255);
        c.g = std::clamp(s.get_int(numbered("lineColorG", i + 1, ""), c.g), 0, 255);
        c.b = std::clamp(s.get_int(numbered("lineColorB", i + 1, ""), c.b), 0, 255);
    }
    const std::pair<const char*, std::optional<std::uint64_t>*> vars[] = {
        {"slotVarName", &slot_var_}, {"fromVarName", &from_var_}, {"chartPercentVarName", &percent_var_},
        {"checkCompVarName", &check_var_}, {"chartOpenVar", &open_var_}};
    for (const auto& [key, target] : vars) {
        if (auto v = var_from_config(s, key, ctx.vars)) *target = v;
    }
    if (story_ && buttons_.empty()) {
        const std::int32_t count = std::min(basic_ + 1, 9);
        const std::int32_t w = std::max(s.get_int("grow1Button1SizeX", 99), 16);
        const std::int32_t h = std::max(s.get_int("grow1Button1SizeY", 27), 16);
        for (std::int32_t n = 1; n <= count; ++n) {
            SwitchButton b;
            b.box = Rect{s.get_int(numbered("grow", n, "Button1PrintX"), 13),
                         s.get_int(numbered("grow", n, "Button1PrintY"), 70 + 28 * (n - 1)), w, h};
            if (const std::string* name = s.find(numbered("grow", n, "Button1FileName"))) {
                b.picture1 = load_picture(ctx.vfs, *name);
            }
            if (const std::string* name = s.find(numbered("grow", n, "Button2FileName"))) {
                b.picture2 = load_picture(ctx.vfs, *name);
            }
            b.src_x2 = s.get_int(numbered("grow", n, "Button1PicSrcX2"), 0);
            b.src_y2 = s.get_int(numbered("grow", n, "Button1PicSrcY2"), 54);
            buttons_.push_back(std::move(b));
        }
    }
}

void SelectChartMode::load_chart_list(ModeContext& ctx) {
    std::int64_t count = 1;
    if (base_.settings) {
        count = base_.settings->get_int("chartListNumber", 0);
        if (count < 1) count = story_ ? std::max<std::int64_t>(2, std::int64_t{base_.settings->get_int("basicChartNumber", 8)} + 1) : 1;
    }
    // A hostile count would make the screen try millions of chart files (two reads each).
    if (count > kMaxCharts) {
        capped_count(ctx, story_ ? "chart" : "chartMenu", "chartListNumber", static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX)),
                     static_cast<std::int32_t>(kMaxCharts));
        count = kMaxCharts;
    }
    load_charts(ctx.content, ctx.vfs, static_cast<std::uint32_t>(count), block_size_);
    if (!ctx.content.charts.empty()) {
        shared_charts_ = &ctx.content.charts;
    } else {
        for (std::uint32_t n = 1; n <= static_cast<std::uint32_t>(count); ++n) {
            if (auto chart = read_chart(ctx.vfs, n, block_size_)) own_charts_.push_back(std::move(*chart));
        }
    }
    index_charts();
}

// The lookups of one chart in two passes over its nodes. The first indexes the links and counts
// the places, and sees whether the file gives them sorted by row, then column (a chart laid out
// row by row); if so, the second writes them as they come. Otherwise nodes come in any order, and
// a table of recently seen places folds a place that comes back (consecutive nodes at one place,
// or a chart alternating between a few) into its entry, so the list is counted and filled at
// about the number of distinct places, then sorted and the few places the table missed are
// merged.
void SelectChartMode::index_chart(const ChartNodes& records, ChartIndex& ix) {
    struct Recent {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t at = UINT32_MAX;
    };
    // Small enough to stay in the nearest cache: it only has to catch places that come back soon.
    constexpr std::size_t kRecentBits = 12;
    std::vector<Recent> recent(std::size_t{1} << kRecentBits);
    auto slot = [&](std::int32_t x, std::int32_t y) -> Recent& {
        const std::uint32_t mixed = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
        return recent[mixed >> (32 - kRecentBits)];
    };
    const auto after = [](std::int32_t y, std::int32_t x, const Place& p) { return y != p.y ? y > p.y : x > p.x; };
    bool ordered = true;
    std::uint32_t count = 0;
    std::uint32_t changes = 0;
    std::uint32_t links = 0;
    Place previous{};
    // Lines are drawn solid, so of a node's links past the first eight (which all take one colour)
    // only the last to each target shows: an earlier one to the same target is dropped, found in
    // a table of the targets seen in this node's links (one that falls out of it is kept, which
    // changes nothing drawn). Dropped entries are swept out when they are half of the node's.
    struct SeenTarget {
        std::int32_t target = 0;
        std::uint32_t node = UINT32_MAX;
        std::uint32_t at = 0;
    };
    constexpr std::size_t kSeenBits = 16;
    constexpr std::int32_t kDropped = INT32_MIN;
    constexpr std::uint32_t kOwnColours = 8;
    std::vector<SeenTarget> seen_targets;
    const auto seen_slot = [&](std::int32_t target) -> SeenTarget& {
        return seen_targets[(static_cast<std::uint32_t>(target) * 0x9E3779B1u) >> (32 - kSeenBits)];
    };
    // Room for the links taken once, on huge pages when large: grown by doubling, a chart of
    // millions of links would copy them and fault in fresh pages several times over. Past its
    // first eight, a node keeps about one link a target, so a node of millions of links to a few
    // targets does not reserve for all of them.
    const std::size_t kept_links = std::min(records.link_count(), (kOwnColours + 1) * records.size());
    large_pages::reserve(ix.targets, kept_links);
    large_pages::reserve(ix.linked_from, kept_links);
    large_pages::reserve(ix.linking, std::min(records.link_count(), records.size()));
    // Each link's target is a search at random over millions of nodes, and its place a read of
    // that node: the nodes are taken a few dozen at a time, their links' searches and reads asked
    // for together, so that they wait for memory side by side, not one after another.
    struct Resolved {
        std::int32_t link = 0;
        LinkTarget target;
    };
    constexpr std::size_t kBatchNodes = 64;
    constexpr std::size_t kBatchLinks = 256;
    std::vector<std::pair<std::size_t, ChartNodes::Fields>> batch;
    batch.reserve(kBatchNodes);
    std::vector<Resolved> resolved;
    resolved.reserve(kBatchLinks);
    std::size_t next_resolved = 0;
    const auto look_up = [&](std::int32_t link) {
        LinkTarget target{-1, 0, 0};
        if (const auto found = records.find(link)) {
            const ChartNodes::Fields f = records.fields(*found);
            target = LinkTarget{static_cast<std::int32_t>(*found), f.x, f.y};
        }
        return target;
    };
    // The links come in the order they were gathered; past the batch's room (a node of more
    // links than it holds) they are looked up as they come.
    const auto resolve = [&](std::int32_t link) {
        if (next_resolved < resolved.size() && resolved[next_resolved].link == link) return resolved[next_resolved++].target;
        next_resolved = resolved.size();
        return look_up(link);
    };
    const auto visit = [&](std::size_t i, const ChartNodes::Fields& node) {
        const std::uint32_t first_link = links;
        const auto node_at = static_cast<std::uint32_t>(i);
        std::optional<std::int32_t> previous_link;
        LinkTarget target{-1, 0, 0};  // of the link before
        const std::size_t first_source = ix.linked_from.size();
        std::size_t distinct_sources = 0;
        std::uint32_t position = 0, dropped = 0;
        const auto sweep = [&] {
            std::size_t kept = first_link + kOwnColours;
            for (std::size_t k = kept; k < ix.targets.size(); ++k) {
                if (ix.targets[k].node == kDropped) continue;
                ix.targets[kept] = ix.targets[k];
                if (SeenTarget& seen = seen_slot(ix.targets[kept].node); seen.node == node_at && seen.target == ix.targets[kept].node) {
                    seen.at = static_cast<std::uint32_t>(kept);
                }
                ++kept;
            }
            ix.targets.resize(kept);
            dropped = 0;
        };
        records.for_each_link(node, [&](std::int32_t link) {
            // A link repeated is looked up once.
            if (link != previous_link) {
                ix.linked_from.push_back(source_word(link, node_at));
                // A node naming a few numbers over and over keeps each once.
                if (ix.linked_from.size() - first_source >= 2 * distinct_sources + 1024) {
                    std::sort(ix.linked_from.begin() + static_cast<std::ptrdiff_t>(first_source), ix.linked_from.end());
                    ix.linked_from.erase(std::unique(ix.linked_from.begin() + static_cast<std::ptrdiff_t>(first_source), ix.linked_from.end()),
                                         ix.linked_from.end());
                    distinct_sources = ix.linked_from.size() - first_source;
                }
                target = resolve(link);
                previous_link = link;
            }
            if (position++ >= kOwnColours) {
                // The same target as the link before stands last already.
                if (ix.targets.size() > first_link + kOwnColours && ix.targets.back().node == target.node) return true;
                if (seen_targets.empty()) seen_targets.resize(std::size_t{1} << kSeenBits);
                SeenTarget& seen = seen_slot(target.node);
                if (seen.node == node_at && seen.target == target.node) {
                    ix.targets[seen.at].node = kDropped;
                    ++dropped;
                }
                seen = SeenTarget{target.node, node_at, static_cast<std::uint32_t>(ix.targets.size())};
            }
            ix.targets.push_back(target);
            if (dropped > 1024 && 2 * dropped > ix.targets.size() - first_link) sweep();
            return true;
        });
        if (dropped > 0) sweep();
        links = static_cast<std::uint32_t>(ix.targets.size());
        if (links != first_link) ix.linking.emplace_back(static_cast<std::uint32_t>(i), first_link);
        if (changes == 0 || node.x != previous.x || node.y != previous.y) {
            if (changes > 0 && !after(node.y, node.x, previous)) ordered = false;
            previous.y = node.y;
            previous.x = node.x;
            ++changes;
        }
        if (!ordered) {
            Recent& r = slot(node.x, node.y);
            if (r.at != UINT32_MAX && r.x == node.x && r.y == node.y) return;
            r = Recent{node.x, node.y, 0};
        }
        ++count;
    };
    const auto run_batch = [&] {
        resolved.clear();
        next_resolved = 0;
        // The same links the visit looks up: a link repeated is looked up once.
        for (const auto& entry : batch) {
            std::optional<std::int32_t> previous;
            bool room = true;
            records.for_each_link(entry.second, [&](std::int32_t link) {
                if (link == previous) return true;
                if (resolved.size() == kBatchLinks) {
                    room = false;
                    return false;
                }
                records.prefetch_find(link);
                resolved.push_back(Resolved{link, LinkTarget{-1, 0, 0}});
                previous = link;
                return true;
            });
            if (!room) break;
        }
        for (Resolved& r : resolved) {
            if (const auto found = records.find(r.link)) {
                r.target.node = static_cast<std::int32_t>(*found);
                records.prefetch_fields(*found);
            }
        }
        for (Resolved& r : resolved) {
            if (r.target.node < 0) continue;
            const ChartNodes::Fields f = records.fields(static_cast<std::size_t>(r.target.node));
            r.target.x = f.x;
            r.target.y = f.y;
        }
        for (const auto& entry : batch) visit(entry.first, entry.second);
        batch.clear();
    };
    // A run of like nodes holds no links and is one place, seen at once.
    records.for_each_run([&](std::size_t i, const ChartNodes::Fields& node, std::size_t) {
        batch.emplace_back(i, node);
        if (batch.size() == kBatchNodes) run_batch();
    });
    run_batch();
    // The room was taken for every link; nodes of many links to a few targets kept far fewer.
    if (ix.targets.size() < ix.targets.capacity() / 2) ix.targets.shrink_to_fit();
    if (ix.linking.size() < ix.linking.capacity() / 2) ix.linking.shrink_to_fit();
    std::vector<Place>& places = ix.places;
    if (ordered) {
        large_pages::reserve(places, changes);
        records.for_each_run([&](std::size_t i, const ChartNodes::Fields& node, std::size_t run) {
            const auto last = static_cast<std::uint32_t>(i + run - 1);
            if (!places.empty() && places.back().x == node.x && places.back().y == node.y) {
                places.back().last = last;
                return;
            }
            places.push_back(Place{node.y, node.x, static_cast<std::uint32_t>(i), last});
        });
        return;
    }
    // The count pass switched to the table only where the order broke: the fill pass, with the
    // table from the start, folds at least as much, so `count` may run over but never short.
    large_pages::reserve(places, count);
    std::fill(recent.begin(), recent.end(), Recent{});
    std::uint32_t filled = 0;
    records.for_each_run([&](std::size_t i, const ChartNodes::Fields& node, std::size_t run) {
        Recent& r = slot(node.x, node.y);
        const auto last = static_cast<std::uint32_t>(i + run - 1);
        if (r.at != UINT32_MAX && r.x == node.x && r.y == node.y) {
            places[r.at].last = last;
            return;
        }
        r = Recent{node.x, node.y, filled++};
        places.push_back(Place{node.y, node.x, static_cast<std::uint32_t>(i), last});
    });
    // By row, then column, compared as one word; entries of one place are merged below whatever
    // their order.
    const auto key = [](const Place& p) {
        return std::uint64_t{static_cast<std::uint32_t>(p.y) ^ 0x80000000u} << 32 | (static_cast<std::uint32_t>(p.x) ^ 0x80000000u);
    };
    const auto before = [&](const Place& a, const Place& b) { return key(a) < key(b); };
    if (!std::is_sorted(places.begin(), places.end(), before)) std::sort(places.begin(), places.end(), before);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (kept > 0 && places[kept - 1].x == places[k].x && places[kept - 1].y == places[k].y) {
            places[kept - 1].first = std::min(places[kept - 1].first, places[k].first);
            places[kept - 1].last = std::max(places[kept - 1].last, places[k].last);
        } else {
            places[kept++] = places[k];
        }
    }
    places.resize(kept);
    if (kept < places.capacity() / 2) places.shrink_to_fit();
}

void SelectChartMode::index_charts() {
    const std::vector<ChartList>& charts = this->charts();
    index_.clear();
    index_.resize(charts.size());
    for (std::size_t c = 0; c < charts.size(); ++c) {
        ChartIndex& ix = index_[c];
        index_chart(charts[c].records, ix);
        // In node order, which is number order only where a chart numbers its links as it goes.
        if (!std::is_sorted(ix.linked_from.begin(), ix.linked_from.end())) radix_sort(ix.linked_from.data(), ix.linked_from.size(), 56);
        ix.linked_from.erase(std::unique(ix.linked_from.begin(), ix.linked_from.end()), ix.linked_from.end());
        ix.linked_from.shrink_to_fit();
        ix.tops_in_order = std::adjacent_find(ix.places.begin(), ix.places.end(),
                                              [](const Place& a, const Place& b) { return a.last >= b.last; }) == ix.places.end();
    }
}

void SelectChartMode::load_pictures(const Vfs& vfs) {
    if (!story_) return;
    if (pictures_for_ != current_chart_) {
        background_ = load_picture(vfs, chart_picture("chart_back", current_chart_, "_1"));
        if (!background_) background_ = load_picture(vfs, chart_picture("chart_back", current_chart_, "_2"));
        for (std::size_t i = 0; i < 3; ++i) {
            // Suffixes spelled out: g++ 12 wrongly warns (-Wrestrict) about "_" + std::to_string(i).
            static constexpr const char* kSuffixes[] = {"_1", "_2", "_3"};
            sheets_[i] = load_picture(vfs, chart_picture("ta_chart_button", current_chart_, kSuffixes[i]));
        }
        pictures_for_ = current_chart_;
    }
    if (!closed_picture_) closed_picture_ = load_picture(vfs, "ta_chart_button0");
    if (!status_window_) status_window_ = load_picture(vfs, "ta_chart_meswin1");
    if (!complete_mark_) complete_mark_ = load_picture(vfs, "ta_compmark");
}

// ---- Lookups ----

std::optional<std::size_t> SelectChartMode::index_in_current(std::int32_t number) const {
    if (!valid_chart()) return std::nullopt;
    return charts()[current_chart_].records.find(number);
}

std::int32_t SelectChartMode::node_bits_anywhere(std::int32_t number) const {
    for (const ChartList& chart : charts()) {
        if (const auto found = chart.records.find(number)) return std::max(1, chart.records.flag_bits(*found));
    }
    return 1;
}

bool SelectChartMode::node_open(const ContentLists& content, std::int32_t number) const {
    if (const auto state = states_.find(number); state != states_.end()) {
        if (state->second == 0) return false;
        if (!(story_ && state->second == 1)) return true;
    }
    if (number < 0) return false;
    if (seen_byte(content.progress, number) != 0) return true;
    if (!story_ || !valid_chart()) return false;
    const ChartIndex& ix = index_[current_chart_];
    const ChartNodes& records = charts()[current_chart_].records;
    for (auto source = std::lower_bound(ix.linked_from.begin(), ix.linked_from.end(), source_word(number, 0));
         source != ix.linked_from.end() && source_number(*source) == number; ++source) {
        if (seen_byte(content.progress, records.number(static_cast<std::uint32_t>(*source))) != 0) return true;
    }
    return false;
}

Rect SelectChartMode::node_box(const ChartNodes::Fields& node) const {
    std::int64_t left = std::int64_t{node.x} - scroll_x_;
    std::int64_t top = std::int64_t{node.y} - scroll_y_;
    if (story_) {
        left -= slot_w_ / 2;
        top -= slot_h_ / 2;
    }
    return Rect{pin(left), pin(top), slot_w_, slot_h_};
}

std::pair<std::int64_t, std::int64_t> SelectChartMode::grid_origin() const {
    return {scroll_x_ + (story_ ? slot_w_ / 2 : 0), scroll_y_ + (story_ ? slot_h_ / 2 : 0)};
}

template <class Visit>
void SelectChartMode::for_each_row_in(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, Visit&& visit) const {
    x0 = std::max<std::int64_t>(x0, INT32_MIN);
    y0 = std::max<std::int64_t>(y0, INT32_MIN);
    x1 = std::min<std::int64_t>(x1, INT32_MAX);
    y1 = std::min<std::int64_t>(y1, INT32_MAX);
    if (x0 > x1 || y0 > y1) return;
    const std::vector<Place>& places = index_[current_chart_].places;
    const auto before = [](const Place& p, const std::pair<std::int64_t, std::int64_t>& at) {
        return p.y < at.first || (p.y == at.first && p.x < at.second);
    };
    auto it = std::lower_bound(places.begin(), places.end(), std::pair{y0, x0}, before);
    // Each row costs a search for where its part in range starts, then only the places in range.
    while (it != places.end() && it->y <= y1) {
        if (it->x > x1) {
            it = std::lower_bound(it, places.end(), std::pair{std::int64_t{it->y} + 1, x0}, before);
        } else if (it->x < x0) {
            it = std::lower_bound(it, places.end(), std::pair{std::int64_t{it->y}, x0}, before);
        } else {
            const std::int32_t y = it->y;
            auto end = it;
            while (end != places.end() && end->y == y && end->x <= x1) ++end;
            visit(y, static_cast<std::size_t>(it - places.begin()), static_cast<std::size_t>(end - places.begin()));
            it = end;
        }
    }
}

template <class Visit>
void SelectChartMode::for_each_place_in(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, Visit&& visit) const {
    for_each_row_in(x0, x1, y0, y1, [&](std::int32_t, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) visit(p);
    });
}

std::optional<std::int32_t> SelectChartMode::hit_test(std::int32_t x, std::int32_t y) const {
    if (!valid_chart()) return std::nullopt;
    places_tested_ = 0;
    const ChartNodes& records = charts()[current_chart_].records;
    // node_box pins far-off boxes at +-2^29, and a pinned box can hold a point only beyond these
    // bounds (slots are at most 2^28): inside them a box holds the point exactly where its true
    // place says so.
    constexpr std::int32_t kNear = 1 << 28;
    if (x < -kNear || y < -kNear || x >= 2 * kNear || y >= 2 * kNear) {
        std::optional<std::int32_t> hit;
        records.for_each_fields([&](std::size_t, const ChartNodes::Fields& node) {
            if (!hit && inside(x, y, node_box(node))) hit = node.number;
        });
        return hit;
    }
    // Where boxes overlap, the first node in file order takes the point.
    const std::int64_t cx = std::int64_t{x} + scroll_x_ + (story_ ? slot_w_ / 2 : 0);
    const std::int64_t cy = std::int64_t{y} + scroll_y_ + (story_ ? slot_h_ / 2 : 0);
    const std::vector<Place>& places = index_[current_chart_].places;
    std::uint32_t first = UINT32_MAX;
    for_each_place_in(cx - slot_w_ + 1, cx, cy - slot_h_ + 1, cy, [&](std::size_t p) {
        ++places_tested_;
        first = std::min(first, places[p].first);
    });
    if (first == UINT32_MAX) return std::nullopt;
    return records.number(first);
}

// The top box at every pixel of a screen of w x h, in owners_ (a row every `stride` words): 0
// where no box is, else its entry in shown_ + entry_base_, the entries in the order of their top
// nodes. Boxes are all of one size, so the top box at a pixel is the one of the latest top node
// among the places in a window of the slot's size around it: a sliding maximum of top nodes along
// the rows, then along the columns, a few steps a pixel however many boxes overlap. Places are
// kept on a grid of where their boxes start, with the starts left of (above) the screen folded by
// the part of the screen they cover, so the grid is at most twice the screen each way.
//
// Millions of places may meet a large screen, in any order of their top nodes: the map is made
// of keys that order them (the top node, or the place itself where the two agree), walking the
// places in the order they lie on the grid, and the entries are numbered from the keys with no
// sort.
std::size_t SelectChartMode::find_owners(std::int32_t w, std::int32_t h) {
    shown_.clear();
    entry_base_ = 1;
    const std::int64_t left = grid_origin().first, top = grid_origin().second;
    const std::int64_t sw = slot_w_, sh = slot_h_;
    const std::int64_t kw = std::min<std::int64_t>(sw, std::int64_t{w} + 1);
    const std::int64_t kh = std::min<std::int64_t>(sh, std::int64_t{h} + 1);
    const auto stride = static_cast<std::size_t>(w + kw - 1);
    const auto rows = static_cast<std::size_t>(h + kh - 1);
    const std::vector<Place>& places = index_[current_chart_].places;
    // Where the places' top nodes come in the order of the places, a place's own index orders the
    // boxes as well, and names the winner's place without a search.
    const bool in_order = index_[current_chart_].tops_in_order;
    const std::int64_t x0 = left - sw + 1, x1 = left + w - 1, y0 = top - sh + 1, y1 = top + h - 1;
    large_pages::assign(owners_, stride * rows, 0u);
    // A box from `at` (screen) of `size` covers the same pixels as any other at the same cell.
    const auto cell = [](std::int64_t at, std::int64_t size, std::int64_t window) {
        return static_cast<std::size_t>(std::min(std::min<std::int64_t>(at, 0) + size, window) - 1 + std::max<std::int64_t>(at, 0));
    };
    // The cells that hold a place lie in [xlo, xhi] x [ylo, yhi]: the passes below skip the rest,
    // which stays 0. A row's places come by column, and their cells in the same order.
    std::size_t xlo = stride, xhi = 0, ylo = rows, yhi = 0;
    std::size_t first_place = SIZE_MAX, end_place = 0, visited = 0;
    for_each_row_in(x0, x1, y0, y1, [&](std::int32_t y, std::size_t begin, std::size_t end) {
        first_place = std::min(first_place, begin);
        end_place = std::max(end_place, end);
        visited += end - begin;
        const std::size_t cy = cell(std::int64_t{y} - top, sh, kh);
        std::uint32_t* row = owners_.data() + cy * stride;
        for (std::size_t p = begin; p < end; ++p) {
            std::uint32_t& slot = row[cell(std::int64_t{places[p].x} - left, sw, kw)];
            slot = std::max(slot, (in_order ? static_cast<std::uint32_t>(p) : places[p].last) + 1);
        }
        xlo = std::min(xlo, cell(std::int64_t{places[begin].x} - left, sw, kw));
        xhi = std::max(xhi, cell(std::int64_t{places[end - 1].x} - left, sw, kw));
        ylo = std::min(ylo, cy);
        yhi = std::max(yhi, cy);
    });
    places_mapped_ += visited;
    if (xlo > xhi) return stride;
    // The sliding maximum over the windows of `window` words in `count` words: each window is the
    // maximum of the end of one block of `window` words (a suffix) and the start of the next (a
    // prefix, carried along). Window j is written over word j, which no later window reads. A
    // window reaching past the words would hold no place, and is left as it was: 0.
    const std::size_t window_x = static_cast<std::size_t>(kw), window_y = static_cast<std::size_t>(kh);
    const std::size_t row_from = xlo + 1 >= window_x ? xlo + 1 - window_x : 0, row_to = std::min(stride, xhi + window_x);
    const std::size_t column_from = ylo + 1 >= window_y ? ylo + 1 - window_y : 0, column_to = std::min(rows, yhi + window_y);
    // Along the rows, a group of rows at a time, the group's words of one column side by side in
    // the loops: each step along a row waits on the one before, and the other rows of the group
    // keep the core busy meanwhile. Block by block, with no division a word.
    {
        constexpr std::size_t kGroup = 8;
        const std::size_t count = row_to - row_from;
        suffix_.resize(count * kGroup);
        const auto slide = [&]<std::size_t G>(std::uint32_t* words) {
            std::uint32_t* suffix = suffix_.data();
            for (std::size_t b = 0; b < count; b += window_x) {
                const std::size_t end = std::min(b + window_x, count);
                for (std::size_t g = 0; g < G; ++g) suffix[g * count + end - 1] = words[g * stride + end - 1];
                for (std::size_t i = end - 1; i-- > b;) {
                    for (std::size_t g = 0; g < G; ++g) suffix[g * count + i] = std::max(words[g * stride + i], suffix[g * count + i + 1]);
                }
            }
            for (std::size_t b = 0; b < count; b += window_x) {
                const std::size_t end = std::min(b + window_x, count);
                std::uint32_t prefix[G] = {};
                for (std::size_t i = b; i < end; ++i) {
                    for (std::size_t g = 0; g < G; ++g) prefix[g] = std::max(prefix[g], words[g * stride + i]);
                    if (i + 1 >= window_x) {
                        const std::size_t j = i + 1 - window_x;
                        for (std::size_t g = 0; g < G; ++g) words[g * stride + j] = std::max(suffix[g * count + j], prefix[g]);
                    }
                }
            }
        };
        std::size_t r = ylo;
        for (; r + kGroup <= yhi + 1; r += kGroup) slide.template operator()<kGroup>(owners_.data() + r * stride + row_from);
        for (; r <= yhi; ++r) slide.template operator()<1>(owners_.data() + r * stride + row_from);
    }
    // Down the columns the same, on strips of columns, a row of a strip at a time, so that the
    // words are read in the order they lie.
    const std::size_t left_x = row_from, right_x = std::min(xhi + 1, static_cast<std::size_t>(w));
    const std::size_t top_y = column_from, bottom_y = std::min(yhi + 1, static_cast<std::size_t>(h));
    {
        constexpr std::size_t kStrip = 64;
        const std::size_t count = column_to - column_from;
        suffix_.resize(count * kStrip);
        std::uint32_t prefix[kStrip];
        const auto at_block_end = [&](std::size_t i) { return (i + 1) % window_y == 0 || i + 1 == count; };
        for (std::size_t c0 = left_x; c0 < right_x; c0 += kStrip) {
            const std::size_t cw = std::min(kStrip, right_x - c0);
            std::uint32_t* strip = owners_.data() + column_from * stride + c0;
            for (std::size_t r = count; r-- > 0;) {
                const std::uint32_t* words = strip + r * stride;
                std::uint32_t* out = suffix_.data() + r * kStrip;
                if (at_block_end(r)) {
                    std::copy(words, words + cw, out);
                } else {
                    for (std::size_t c = 0; c < cw; ++c) out[c] = std::max(words[c], out[kStrip + c]);
                }
            }
            for (std::size_t r = 0; r < count; ++r) {
                const std::uint32_t* words = strip + r * stride;
                if (r % window_y == 0) {
                    std::copy(words, words + cw, prefix);
                } else {
                    for (std::size_t c = 0; c < cw; ++c) prefix[c] = std::max(prefix[c], words[c]);
                }
                if (r + 1 >= window_y) {
                    std::uint32_t* out = strip + (r + 1 - window_y) * stride;
                    const std::uint32_t* suffix = suffix_.data() + (r + 1 - window_y) * kStrip;
                    for (std::size_t c = 0; c < cw; ++c) out[c] = std::max(suffix[c], prefix[c]);
                }
            }
        }
    }
    // A scrolled view mostly needs a few entries more than the one before: room is taken with some
    // to spare, as a fresh block each time would cost its first touch every frame.
    const auto size_shown = [&](std::size_t n) {
        if (n > shown_.capacity()) large_pages::reserve(shown_, n + n / 8);
        shown_.resize(n);
    };
    // The entries, in the order of their top nodes. Where the map holds places in that order and
    // they lie close together in the index, an entry stands for every place from the first on the
    // screen to the last, and the map's word names it as it stands; otherwise only the winners
    // have entries, numbered by a bitmap of their keys, and the map is rewritten in entries.
    if (in_order && end_place - first_place <= 2 * visited) {
        entry_base_ = static_cast<std::uint32_t>(first_place) + 1;
        size_shown(end_place - first_place);
        for (std::size_t k = 0; k < shown_.size(); ++k) shown_[k].place = static_cast<std::uint32_t>(first_place + k);
        return stride;
    }
    // The winners, marked where a row changes owner.
    const std::size_t keys = in_order ? places.size() : charts()[current_chart_].records.size();
    winners_.resize(keys / 64 + 1);
    std::size_t low = winners_.size(), high = 0;
    for (std::size_t y = top_y; y < bottom_y; ++y) {
        const std::uint32_t* row = owners_.data() + y * stride;
        std::uint32_t previous = 0;
        for (std::size_t x = left_x; x < right_x; ++x) {
            const std::uint32_t v = row[x];
            if (v == previous || v == 0) continue;
            previous = v;
            const std::size_t word = (v - 1) / 64;
            winners_[word] |= std::uint64_t{1} << ((v - 1) % 64);
            low = std::min(low, word);
            high = std::max(high, word);
        }
    }
    if (low > high) return stride;
    // ranks_[k]: the winners before word low + k.
    ranks_.resize(high - low + 1);
    std::uint32_t count = 0;
    for (std::size_t k = low; k <= high; ++k) {
        ranks_[k - low] = count;
        count += static_cast<std::uint32_t>(std::popcount(winners_[k]));
    }
    const auto rank = [&](std::uint32_t key) {
        const std::size_t word = key / 64;
        const std::uint64_t below = winners_[word] & ((std::uint64_t{1} << (key % 64)) - 1);
        return ranks_[word - low] + static_cast<std::uint32_t>(std::popcount(below));
    };
    // Next to a winner whose rank is known, a winner one key away is one entry away: a chart laid
    // out in screen order (or its reverse) is ranked with no count.
    std::uint32_t ranked_key = 0, ranked_entry = 0;
    const auto ranked = [&](std::uint32_t key) {
        ranked_entry = ranked_key != 0 && key == ranked_key + 1   ? ranked_entry + 1
                       : ranked_key != 0 && key + 1 == ranked_key ? ranked_entry - 1
                                                                  : rank(key);
        ranked_key = key;
        return ranked_entry;
    };
    size_shown(count);
    // Each winner's place: its key where the keys are places, else found by walking the places again.
    if (in_order) {
        std::size_t k = 0;
        for (std::size_t word = low; word <= high; ++word) {
            for (std::uint64_t bits = winners_[word]; bits != 0; bits &= bits - 1) {
                shown_[k++].place = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            }
        }
    } else {
        for_each_row_in(x0, x1, y0, y1, [&](std::int32_t, std::size_t begin, std::size_t end) {
            for (std::size_t p = begin; p < end; ++p) {
                const std::uint32_t last = places[p].last;
                const std::size_t word = last / 64;
                if (word < low || word > high || ((winners_[word] >> (last % 64)) & 1) == 0) continue;
                shown_[ranked(last)].place = static_cast<std::uint32_t>(p);
            }
        });
    }
    // The map in entries, a run of one owner along a row ranked once.
    for (std::size_t y = top_y; y < bottom_y; ++y) {
        std::uint32_t* row = owners_.data() + y * stride;
        std::uint32_t node = 0, entry = 0;
        for (std::size_t x = left_x; x < right_x; ++x) {
            const std::uint32_t v = row[x];
            if (v == 0) continue;
            if (v != node) {
                node = v;
                entry = ranked(v - 1) + 1;
            }
            row[x] = entry;
        }
    }
    std::fill(winners_.begin() + static_cast<std::ptrdiff_t>(low), winners_.begin() + static_cast<std::ptrdiff_t>(high) + 1, 0);
    return stride;
}

std::int32_t SelectChartMode::command_node(const Vars& vars) const {
    return slot_var_ ? get_var(vars, *slot_var_) : current_node_;
}

// ---- Screen operations ----

void SelectChartMode::enter(ModeContext& ctx) {
    ContentLists& content = ctx.content;
    const bool has_settings = load_settings(ctx.vfs);
    if (has_settings) read_settings(ctx);
    if (story_) {
        const std::pair<const char*, std::optional<std::uint64_t>*> defaults[] = {
            {"スロット番号", &slot_var_}, {"最終選択地", &from_var_}, {"現在地", &place_var_},
            {"今表示しているマップ", &map_var_}};
        for (const auto& [name, target] : defaults) {
            if (!*target) {
                if (auto v = ctx.vars.number_by_name(name)) *target = *v;
            }
        }
    }
    for (const auto& [number, state] : content.node_states) states_.insert_or_assign(number, state);
    ++states_serial_;
    if (content.last_chart_node > 0) {
        current_node_ = content.last_chart_node;
    } else if (place_var_ && get_var(ctx.vars, *place_var_) > 0) {
        current_node_ = get_var(ctx.vars, *place_var_);
    }
    if (charts().empty()) load_chart_list(ctx);
    ProgressFlags::load(content.progress, ctx.save_storage, ctx.save_naming);
    if (story_ && current_node_ >= block_size_) {
        const std::size_t k = static_cast<std::size_t>(std::max(0, current_node_ / block_size_ - 1));
        if (k < charts().size()) current_chart_ = k;
    }
    load_pictures(ctx.vfs);
    const std::optional<std::size_t> here = index_in_current(current_node_);
    if (story_ && here) {
        scroll_x_ = 0;
        const std::int64_t limit = std::max<std::int64_t>(0, std::int64_t{charts()[current_chart_].leading_number} - ctx.height);
        scroll_y_ = std::clamp<std::int64_t>(std::int64_t{charts()[current_chart_].records.y(*here)} - ctx.height / 2, 0, limit);
    }
    if (valid_chart()) {
        std::optional<std::int32_t> next;
        if (here) {
            // The first open link, a link repeated asked about once.
            std::optional<std::int32_t> asked;
            charts()[current_chart_].records.for_each_link(*here, [&](std::int32_t n) {
                if (n == asked) return true;
                asked = n;
                if (node_open(content, n)) next = n;
                return !next;
            });
        }
        if (!next && cursor_ && node_open(content, *cursor_)) next = cursor_;
        if (!next) {
            // One pass over the store, a run of like nodes asked about once.
            const ChartNodes& records = charts()[current_chart_].records;
            records.for_each_run([&](std::size_t, const ChartNodes::Fields& node, std::size_t) {
                if (!next && node_open(content, node.number)) next = node.number;
            });
            if (!next && !records.empty()) next = records.number(0);
        }
        cursor_ = next;
    }
    entry_fade(base_);
}

void SelectChartMode::pick_chart(std::size_t index, const Vfs& vfs) {
    current_chart_ = index;
    scroll_x_ = 0;
    scroll_y_ = 0;
    load_pictures(vfs);
}

StepResult SelectChartMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    ContentLists& content = ctx.content;

    if (backs_out(in)) {
        if (story_) {
            StepResult menu = StepResult::change_mode(ModeId{kSystemMenu, 0});
            menu.system_sound = kDecideSound;
            return menu;
        }
        return leave_with(base_, kCancelSound);
    }

    // The scroll has no upper bound; it saturates rather than wrap.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    if (held(in, kLeftKey)) {
        scroll_x_ = std::max<std::int64_t>(0, scroll_x_ - kScrollStep);
        return stay();
    }
    if (held(in, kRightKey)) {
        scroll_x_ = std::min(scroll_x_ + kScrollStep, kFar);
        return stay();
    }
    if (held(in, kUpKey) || in.wheel > 0) {
        scroll_y_ = std::max<std::int64_t>(0, scroll_y_ - kScrollStep);
        return stay();
    }
    if (held(in, kDownKey) || in.wheel < 0) {
        scroll_y_ = std::min(scroll_y_ + kScrollStep, kFar);
        return stay();
    }

    std::optional<std::size_t> picked;
    if (story_ && left_click(in)) {
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            if (i < charts().size() && inside(in.pointer_x, in.pointer_y, buttons_[i].box)) {
                picked = i;
                break;
            }
        }
    }
    if (!picked && charts().size() >= 2) {
        if (pressed(in, kTabKey)) picked = (current_chart_ + 1) % charts().size();
        else if (pressed(in, kShiftKey)) picked = (current_chart_ + charts().size() - 1) % charts().size();
    }
    if (picked) {
        pick_chart(*picked, ctx.vfs);
        return stay(kCursorSound);
    }

    const std::optional<std::int32_t> hit = hit_test(in.pointer_x, in.pointer_y);
    if (hit) cursor_ = hit;
    const std::optional<std::int32_t> chosen = left_click(in) ? hit : pressed(in, kEnterKey) ? cursor_ : std::nullopt;
    if (!chosen) return stay();
    if (!node_open(content, *chosen)) return stay(kCancelSound);

    const std::int32_t o = *chosen;
    const std::int32_t t = current_node_;
    current_node_ = o;
    content.last_chart_node = o;
    set_var(ctx.vars, slot_var_, o);
    set_var(ctx.vars, from_var_, t);
    set_var(ctx.vars, place_var_, o);
    set_var(ctx.vars, map_var_, o / std::max(1, block_size_));
    if (story_ && o >= 0) {
        const ChartNodes& records = charts()[current_chart_].records;
        const auto node = index_in_current(o);
        ProgressFlags::set_seen(content.progress, static_cast<std::uint64_t>(o), std::max(1, node ? records.flag_bits(*node) : 1), 1);
        if (const auto from = t > 0 ? index_in_current(t) : std::nullopt) {
            const auto i = records.link_position(*from, o);
            if (i && *i <= 7) {
                ProgressFlags::set_used(content.progress, static_cast<std::uint64_t>(t), static_cast<std::uint8_t>(*i));
            }
        }
        (void)ProgressFlags::save(content.progress, ctx.save_storage, ctx.save_naming);
    }
    StepResult result = story_ ? base_.finish_with(StepResult::of(StepCode::NewGame)) : base_.end_screen();
    result.system_sound = kDecideSound;
    return result;
}

void SelectChartMode::apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) {
    const std::int32_t a = args.empty() ? 0 : args[0];
    const bool flag = args.size() >= 2 ? args[1] != 0 : true;
    ProgressFlags& progress = ctx.content.progress;
    switch (kind) {
        case 0: {
            const std::int32_t n = command_node(ctx.vars);
            if (n < 0) return;
            ProgressFlags::set_seen(progress, static_cast<std::uint64_t>(n), node_bits_anywhere(n), std::max(0, a));
            return;
        }
        case 1: {
            std::optional<std::uint32_t> percent;
            if (a == -1) {
                percent = completion_percent(progress, charts());
            } else if (a > 0) {
                const auto i = static_cast<std::size_t>(a - 1);
                percent = i < charts().size() ? completion_percent(progress, std::span(charts()).subspan(i, 1)) : 0;
            } else if (a == 0) {
                const std::size_t n = std::min(static_cast<std::size_t>(std::max(basic_, 0)), charts().size());
                percent = completion_percent(progress, std::span(charts()).first(n));
            }
            if (percent) set_var(ctx.vars, percent_var_, static_cast<std::int32_t>(*percent));
            return;
        }
        case 2: {
            const std::int32_t n = command_node(ctx.vars);
            const bool exists = n >= 0 && static_cast<std::uint32_t>(n) / 4 < progress.seen.size();
            set_var(ctx.vars, check_var_, exists && node_complete(progress, n, node_bits_anywhere(n)) ? 1 : 0);
            return;
        }
        case 3: {
            const std::int64_t i = std::int64_t{a} - basic_ - 1;
            if (i >= 0 && i <= 30 && open_var_) {
                const auto value = static_cast<std::uint32_t>(get_var(ctx.vars, *open_var_));
                set_var(ctx.vars, open_var_, static_cast<std::int32_t>(value | (1u << i)));
            }
            return;
        }
        case 4:
            states_.insert_or_assign(a, flag ? 1 : 0);
            ++states_serial_;
            return;
        case 5:
            if (a < 0) return;
            ProgressFlags::set_seen(progress, static_cast<std::uint64_t>(a), 1, 0);
            (void)ProgressFlags::save(progress, ctx.save_storage, ctx.save_naming);
            return;
        default:
            return;
    }
}

// ---- Drawing ----

namespace {

// A digest of the progress flags, which the script may change while the screen shows (they
// colour the boxes and links and give the completion percent). Keeping a copy instead would cost
// as much as the flags, up to tens of MiB; the digest is a pass over them a frame, a few steps a word.
std::uint64_t progress_digest(const ProgressFlags& progress) {
    std::uint64_t lanes[4] = {progress.seen.size(), progress.used.size(), 0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu};
    const auto mix = [](std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001B3u + (h >> 29); };
    const std::span<const std::uint32_t> seen(progress.seen);
    std::size_t i = 0;
    for (; i + 4 <= seen.size(); i += 4) {
        for (std::size_t l = 0; l < 4; ++l) lanes[l] = mix(lanes[l], seen[i + l]);
    }
    for (; i < seen.size(); ++i) lanes[0] = mix(lanes[0], seen[i]);
    const std::span<const std::uint8_t> used(progress.used);
    for (i = 0; i < used.size(); ++i) lanes[i % 4] = mix(lanes[i % 4], used[i] + 0x100u);
    return mix(mix(lanes[0], lanes[1]), mix(lanes[2], lanes[3]));
}

// Reads nodes of a chart in rising order: a node a few after the last one read is stepped to,
// where finding it afresh would walk its block of the store from the start.
class NodeWalk {
public:
    explicit NodeWalk(const ChartNodes& records) : records_(records) {}
    const ChartNodes::Fields& at(std::uint32_t i) {
        constexpr std::uint32_t kNearby = 16;
        if (read_ && i - at_ <= kNearby) {
            for (; at_ < i; ++at_) fields_ = records_.next_fields(fields_);
        } else {
            fields_ = records_.fields(i);
            at_ = i;
            read_ = true;
        }
        return fields_;
    }

private:
    const ChartNodes& records_;
    ChartNodes::Fields fields_;
    std::uint32_t at_ = 0;
    bool read_ = false;
};

// The frame's word for a 0x00BBGGRR colour.
std::uint32_t screen_word(std::uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Whether drawing the w x h part of `picture` from (sx, sy) (as draw_picture_part does: its
// corner kept within the picture) sets every pixel of that w x h box, none left through by the
// colour key or mixed by the mask.
bool opaque_part(const Picture& picture, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h) {
    const std::int64_t pw = picture.width, ph = picture.height;
    if (pw == 0 || ph == 0 || w <= 0 || h <= 0) return false;
    const std::int64_t x0 = std::clamp<std::int64_t>(sx, 0, pw - 1), y0 = std::clamp<std::int64_t>(sy, 0, ph - 1);
    if (pw - x0 < w || ph - y0 < h) return false;
    const auto at = [&](std::int64_t r) { return static_cast<std::size_t>((y0 + r) * pw + x0); };
    if (at(h - 1) + static_cast<std::size_t>(w) > picture.pixels.size()) return false;
    if (picture.mask) {
        if (at(h - 1) + static_cast<std::size_t>(w) > picture.mask->size()) return false;
        for (std::int64_t r = 0; r < h; ++r) {
            const std::uint8_t* row = picture.mask->data() + at(r);
            if (std::any_of(row, row + w, [](std::uint8_t m) { return m != 255; })) return false;
        }
        return true;
    }
    const std::uint32_t key = picture.pixels.front();
    for (std::int64_t r = 0; r < h; ++r) {
        const std::uint32_t* row = picture.pixels.data() + at(r);
        if (std::find(row, row + w, key) != row + w) return false;
    }
    return true;
}

}  // namespace

// Plain boxes are opaque and draw nothing outside themselves, so each pixel shows the top box
// there: its frame colour on the box's edge, its fill inside, and its text only within the text
// area. A box that shows a pixel of its text area is drawn whole (`whole`: node, the bounds of the
// pixels it shows), in file order; every pixel is painted from the owner map in runs of one colour
// as the map is read, so a frame of a million one-pixel boxes is a pass over the screen and a few
// words per box. The boxes drawn whole then cover their own pixels, and, within the bounds they
// were given, pixels of others, which are painted again. `colours(fields)` gives a box's fill and
// frame colours, which follow from its number and flag bits alone: a run of boxes alike asks once.
template <class Whole, class Colours>
void SelectChartMode::draw_plain_boxes(Framebuffer& fb, std::int32_t w, std::int32_t h, Whole&& whole, Colours&& colours) {
    if (w <= 0 || h <= 0) return;
    const std::size_t stride = find_owners(w, h);
    const std::int64_t left = grid_origin().first, top = grid_origin().second;
    const std::int64_t sw = slot_w_, sh = slot_h_;
    const std::vector<Place>& places = index_[current_chart_].places;
    // The colours of every entry, their nodes read in file order. Boxes take one of a handful of
    // colour pairs, kept once in palette_.
    NodeWalk walk(charts()[current_chart_].records);
    palette_.clear();
    std::uint32_t used = 0;
    std::int32_t coloured_number = 0, coloured_bits = 0;
    for (Shown& s : shown_) {
        const ChartNodes::Fields& read = walk.at(places[s.place].last);
        if (palette_.empty() || read.number != coloured_number || read.flag_bits != coloured_bits) {
            const auto [fill, edge] = colours(read);
            const std::pair<std::uint32_t, std::uint32_t> pair{screen_word(fill), screen_word(edge)};
            if (used >= palette_.size() || palette_[used] != pair) {
                used = static_cast<std::uint32_t>(std::find(palette_.begin(), palette_.end(), pair) - palette_.begin());
                if (used == palette_.size()) palette_.push_back(pair);
            }
            coloured_number = read.number;
            coloured_bits = read.flag_bits;
        }
        s.state = used;
    }
    // Paints the pixels [from, to) of row y in runs of one colour. The first pass marks the boxes
    // that show, and those that show a pixel of their text area within the clip; a later one
    // leaves the pixels of the latter as they are. Colours are screen words, whose top byte is 0:
    // kNone marks pixels left as they are.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    const std::int64_t clip_left = fb.clip.x, clip_top = fb.clip.y;
    const std::int64_t clip_right = clip_left + fb.clip.width, clip_bottom = clip_top + fb.clip.height;
    const auto paint_row = [&](std::int32_t y, std::int32_t from, std::int32_t to, bool first) {
        const std::uint32_t* row = owners_.data() + static_cast<std::size_t>(y) * stride;
        const bool clipped_in = y >= clip_top && y < clip_bottom;
        std::int32_t run_start = from, run_end = from;
        std::uint32_t run_colour = kNone;
        // Pixels [at, end) of one colour, joined to the run before when they continue it.
        const auto put = [&](std::int32_t at, std::int32_t end, std::uint32_t colour) {
            if (at >= end) return;
            if (colour == run_colour && at == run_end) {
                run_end = end;
                return;
            }
            if (run_colour != kNone) fb.fill_rect(run_start, y, run_end - run_start, 1, run_colour);
            run_colour = colour;
            run_start = at;
            run_end = end;
        };
        // A run of pixels of one owner at a time: a box owns whole spans of a row.
        for (std::int32_t x = from; x < to;) {
            const std::uint32_t owner = row[x];
            std::int32_t end = x + 1;
            while (end < to && row[end] == owner) ++end;
            if (owner == 0) {
                put(x, end, kNone);
                x = end;
                continue;
            }
            Shown& shown = shown_[owner - entry_base_];
            const Place& place = places[shown.place];
            const std::int64_t box_x = std::int64_t{place.x} - left;
            const std::int64_t dy = y - (std::int64_t{place.y} - top);
            if (first) {
                shown.state |= Shown::kShows;
                if (clipped_in && dy >= 2 && dy < sh - 2 && std::max({box_x + 4, clip_left, std::int64_t{x}}) < std::min({box_x + sw - 4, clip_right, std::int64_t{end}})) {
                    shown.state |= Shown::kText;
                }
            } else if ((shown.state & Shown::kText) != 0) {
                put(x, end, kNone);
                x = end;
                continue;
            }
            auto [fill, edge] = palette_[shown.state & Shown::kPalette];
            // A box's top and bottom rows are all frame, and its first and last columns.
            if (dy == 0 || dy == sh - 1) fill = edge;
            const std::int32_t inner_from = x + (x == box_x ? 1 : 0);
            const std::int32_t inner_to = end - (end - 1 == box_x + sw - 1 ? 1 : 0);
            if (inner_from > x) put(x, x + 1, edge);
            put(inner_from, std::max(inner_from, inner_to), fill);
            if (inner_to < end && inner_to >= inner_from) put(inner_to, end, edge);
            x = end;
        }
        put(to, to + 1, kNone);
    };
    for (std::int32_t y = 0; y < h; ++y) paint_row(y, 0, w, true);
    whole_.clear();
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        if ((shown_[k].state & Shown::kShows) != 0) ++nodes_drawn_;
        if ((shown_[k].state & Shown::kText) != 0) whole_.push_back(WholeBox{static_cast<std::uint32_t>(k), Rect{w, h, 0, 0}});
    }
    if (whole_.empty()) return;
    // The bounds of what each box drawn whole shows.
    const auto extend = [](Rect& owned, std::int32_t x, std::int32_t y) {
        if (owned.width == 0) {
            owned = Rect{x, y, 1, 1};
            return;
        }
        const std::int32_t right = std::max(owned.x + owned.width, x + 1);
        owned.x = std::min(owned.x, x);
        owned.width = right - owned.x;
        owned.height = y + 1 - owned.y;
    };
    const std::int64_t box_area = std::min<std::int64_t>(sw, w) * std::min<std::int64_t>(sh, h);
    const bool few = static_cast<std::int64_t>(whole_.size()) * box_area <= std::int64_t{w} * h;
    if (few) {
        // Each looked for within its own box.
        for (WholeBox& entry : whole_) {
            const Place& place = places[shown_[entry.shown].place];
            const std::int64_t bx = std::int64_t{place.x} - left, by = std::int64_t{place.y} - top;
            const auto from_x = static_cast<std::int32_t>(std::max<std::int64_t>(bx, 0));
            const auto to_x = static_cast<std::int32_t>(std::min<std::int64_t>(bx + sw, w));
            const auto from_y = static_cast<std::int32_t>(std::max<std::int64_t>(by, 0));
            const auto to_y = static_cast<std::int32_t>(std::min<std::int64_t>(by + sh, h));
            for (std::int32_t y = from_y; y < to_y; ++y) {
                const std::uint32_t* row = owners_.data() + static_cast<std::size_t>(y) * stride;
                for (std::int32_t x = from_x; x < to_x; ++x) {
                    if (row[x] == entry.shown + entry_base_) extend(entry.owned, x, y);
                }
            }
        }
    } else {
        // Else a pass over the screen, a run of one owner along a row at a time.
        const auto by_entry = [](const WholeBox& a, std::uint32_t shown) { return a.shown < shown; };
        for (std::int32_t y = 0; y < h; ++y) {
            const std::uint32_t* row = owners_.data() + static_cast<std::size_t>(y) * stride;
            for (std::int32_t x = 0; x < w;) {
                const std::uint32_t owner = row[x];
                std::int32_t end = x + 1;
                while (end < w && row[end] == owner) ++end;
                if (owner != 0 && (shown_[owner - entry_base_].state & Shown::kText) != 0) {
                    Rect& owned = std::lower_bound(whole_.begin(), whole_.end(), owner - entry_base_, by_entry)->owned;
                    extend(owned, x, y);
                    extend(owned, end - 1, y);
                }
                x = end;
            }
        }
    }
    // Entries are in the order of their top nodes: the boxes are drawn in file order.
    for (const WholeBox& entry : whole_) whole(places[shown_[entry.shown].place].last, entry.owned);
    // The pixels of the others within those bounds, painted again: bound by bound, unless the
    // bounds together cover more than the screen.
    std::int64_t owned_area = 0;
    for (const WholeBox& entry : whole_) owned_area += std::int64_t{entry.owned.width} * entry.owned.height;
    if (owned_area <= std::int64_t{w} * h) {
        for (const WholeBox& entry : whole_) {
            const Rect& owned = entry.owned;
            for (std::int32_t y = owned.y; y < owned.y + owned.height; ++y) paint_row(y, owned.x, owned.x + owned.width, false);
        }
    } else {
        for (std::int32_t y = 0; y < h; ++y) paint_row(y, 0, w, false);
    }
}

bool SelectChartMode::note_picture(const ModeContext& ctx) {
    // A fade changes the picture every frame.
    if (!base_.idle()) {
        noted_.valid = false;
        return false;
    }
    NotedPicture& n = noted_;
    n.charts = &charts();
    n.chart_count = charts().size();
    n.chart = current_chart_;
    n.scroll_x = scroll_x_;
    n.scroll_y = scroll_y_;
    n.current_node = current_node_;
    n.cursor = cursor_;
    n.states = states_serial_;
    n.progress = progress_digest(ctx.content.progress);
    n.strings = ctx.content.replace_strings.revision();
    n.appearance = ctx.text.appearance();
    n.width = static_cast<std::int32_t>(ctx.width);
    n.height = static_cast<std::int32_t>(ctx.height);
    n.clip = ctx.framebuffer.clip;
    n.valid = true;
    return true;
}

bool SelectChartMode::same_picture(const ModeContext& ctx) const {
    const NotedPicture& n = noted_;
    return n.valid && base_.idle() && n.charts == &charts() && n.chart_count == charts().size() && n.chart == current_chart_ &&
           n.scroll_x == scroll_x_ && n.scroll_y == scroll_y_ && n.current_node == current_node_ && n.cursor == cursor_ &&
           n.states == states_serial_ && n.width == static_cast<std::int32_t>(ctx.width) &&
           n.height == static_cast<std::int32_t>(ctx.height) && n.clip == ctx.framebuffer.clip &&
           n.strings == ctx.content.replace_strings.revision() && n.appearance == ctx.text.appearance() &&
           n.progress == progress_digest(ctx.content.progress);
}

void SelectChartMode::draw(ModeContext& ctx) {    Framebuffer& fb = ctx.framebuffer;
    const ContentLists& content = ctx.content;
    const auto w = static_cast<std::int32_t>(ctx.width);
    const auto h = static_cast<std::int32_t>(ctx.height);
    if (background_) {
        blitter::copy(fb, 0, 0, 0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(ctx.width, background_->width)),
                      static_cast<std::int32_t>(std::min<std::uint32_t>(ctx.height, background_->height)),
                      blitter::pixels_of(*background_), background_->width);
    } else {
        fill_screen(fb, rgb(14, 20, 32));
    }
    if (!valid_chart()) {
        finish_draw(base_, fb);
        return;
    }
    const ChartList& chart = charts()[current_chart_];
    const ChartIndex& ix = index_[current_chart_];
    const std::int32_t sw = slot_w_;
    const std::int32_t sh = slot_h_;

    // Links.
    auto centre = [&](std::int32_t node_x, std::int32_t node_y) {
        std::int64_t x = std::int64_t{node_x} - scroll_x_;
        std::int64_t y = std::int64_t{node_y} - scroll_y_;
        if (!story_) {
            x += sw / 2;
            y += sh / 2;
        }
        return std::pair{x, y};
    };
    auto box_top = [&](std::int32_t node_y) { return std::int64_t{node_y} - scroll_y_ - (story_ ? sh / 2 : 0); };
    links_drawn_ = 0;
    // Nodes with links come in file order.
    NodeWalk sources(chart.records);
    for (std::size_t k = 0; k < ix.linking.size(); ++k) {
        const auto [i, first_link] = ix.linking[k];
        const std::size_t links = (k + 1 < ix.linking.size() ? ix.linking[k + 1].second : ix.targets.size()) - first_link;
        const ChartNodes::Fields& from = sources.at(i);
        const std::int64_t from_top = box_top(from.y);
        const std::uint8_t used = used_byte(content.progress, from.number);
        const bool from_seen = seen_byte(content.progress, from.number) != 0;
        const auto [x0, y0] = centre(from.x, from.y);
        for (std::size_t l = 0; l < links; ++l) {
            const LinkTarget target = ix.targets[first_link + l];
            if (target.node < 0) continue;
            // Culled and drawn from the place kept with the link, with no read of the node.
            const std::int64_t to_top = box_top(target.y);
            if (from_top + sh < -80 && to_top + sh < -80) continue;
            if (from_top > h + 80 && to_top > h + 80) continue;
            const Rgb8& c = l <= 7 && ((used >> l) & 1) != 0 ? line_colours_[0] : from_seen ? line_colours_[1] : line_colours_[2];
            const auto [x1, y1] = centre(target.x, target.y);
            geo::blend_line(fb, pin(x0), pin(y0), pin(x1), pin(y1), c.r, c.g, c.b, 100);
            ++links_drawn_;
        }
    }

    // Nodes.
    const bool sheets = sheets_[0] && sheets_[0]->width >= 2u * static_cast<std::uint32_t>(sw) &&
                        sheets_[0]->height >= 2u * static_cast<std::uint32_t>(sh);
    bool cursor_on_screen = false;
    // No node has this index when the cursor is on none.
    const std::size_t cursor_at = (cursor_ ? index_in_current(*cursor_) : std::nullopt).value_or(SIZE_MAX);
    nodes_drawn_ = 0;
    nodes_drawn_whole_ = 0;
    // A plain box's colours, as 0x00BBGGRR words.
    auto box_fill = [&](const ChartNodes::Fields& node) {
        const bool complete = node.number >= 0 && node_complete(content.progress, node.number, node.flag_bits) &&
                              static_cast<std::uint32_t>(node.number) / 4 < content.progress.seen.size();
        return node.number == current_node_                     ? bgr(180, 90, 40)
               : complete                                       ? bgr(40, 130, 80)
               : seen_byte(content.progress, node.number) != 0  ? bgr(44, 86, 150)
               : node_open(content, node.number)                ? bgr(60, 74, 110)
                                                                : bgr(36, 36, 46);
    };
    auto box_edge = [&](std::int32_t number) { return cursor_ && number == *cursor_ ? bgr(255, 235, 110) : bgr(150, 175, 210); };
    // A seen node's cell: the cell of its number within its chart's block, the later sheets
    // taking the numbers past the first sheet's cells.
    struct SheetCell {
        const Picture* sheet;
        std::int32_t x, y;
    };
    auto sheet_cell = [&](std::int32_t number) {
        const Picture& first = *sheets_[0];
        std::int64_t r = std::max<std::int64_t>(0, number % std::max(1, block_size_));
        const std::int64_t c = std::max<std::int64_t>(1, first.width / static_cast<std::uint32_t>(std::max(1, sw)));
        const std::int64_t q = std::max<std::int64_t>(1, first.height / static_cast<std::uint32_t>(std::max(1, sh)));
        std::int64_t s = 0;
        if (r >= c * q) {
            s = r / (c * q);
            r %= c * q;
        }
        return SheetCell{s <= 2 && sheets_[s] ? &*sheets_[s] : &first, pin(sw * (r % c)), pin(sh * (r / c))};
    };
    // `within`: the part of the screen this node's box may change (the screen for sheet cells).
    auto draw_node = [&](std::size_t i, const ChartNodes::Fields& node, const Rect& b, const Rect& within) {
        ++nodes_drawn_whole_;
        const bool seen = seen_byte(content.progress, node.number) != 0;
        const bool complete = node.number >= 0 && node_complete(content.progress, node.number, node.flag_bits) &&
                              static_cast<std::uint32_t>(node.number) / 4 < content.progress.seen.size();
        const bool open = node_open(content, node.number);
        const bool current = node.number == current_node_;
        const bool is_cursor = cursor_ && node.number == *cursor_;
        if (sheets) {
            bool from_sheet = false;
            if (seen) {
                const SheetCell cell = sheet_cell(node.number);
                draw_picture_part(fb, *cell.sheet, b.x, b.y, cell.x, cell.y, sw, sh);
                from_sheet = true;
            } else if (closed_picture_) {
                draw_picture_part(fb, *closed_picture_, b.x, b.y, 0, 0, sw, sh);
            } else {
                draw_frame_box(fb, b, bgr(36, 44, 58), bgr(110, 140, 175));
            }
            if (current) {
                const std::uint32_t ring = rgb(120, 240, 255);
                fb.fill_rect(b.x - 1, b.y - 1, sw + 2, 2, ring);
                fb.fill_rect(b.x - 1, b.y + sh - 1, sw + 2, 2, ring);
                fb.fill_rect(b.x - 1, b.y - 1, 2, sh + 2, ring);
                fb.fill_rect(b.x + sw - 1, b.y - 1, 2, sh + 2, ring);
            } else if (open && !from_sheet) {
                fb.fill_rect(b.x, b.y, sw, 1, rgb(140, 220, 255));
                fb.fill_rect(b.x, b.y + sh - 1, sw, 1, rgb(140, 220, 255));
            }
            if (is_cursor) {
                geo::blend_rect(fb, b.x, b.y, sw, sh, 255, 240, 110, 28);
                const std::uint32_t edge = rgb(255, 236, 90);
                fb.fill_rect(b.x, b.y, sw, 2, edge);
                fb.fill_rect(b.x, b.y + sh - 2, sw, 2, edge);
                fb.fill_rect(b.x, b.y, 2, sh, edge);
                fb.fill_rect(b.x + sw - 2, b.y, 2, sh, edge);
            }
            if (complete && complete_mark_) draw_picture_part(fb, *complete_mark_, b.x - 5, b.y - 19, 0, 0, 28, 28);
            return;
        }
        draw_frame_box(fb, b, within, box_fill(node), box_edge(node.number));
        const Rect previous = fb.clip;
        const std::int64_t left = std::max<std::int64_t>({std::int64_t{b.x} + 4, previous.x, within.x});
        const std::int64_t top = std::max<std::int64_t>({std::int64_t{b.y} + 2, previous.y, within.y});
        const std::int64_t right = std::min<std::int64_t>({std::int64_t{b.x} + sw - 4, std::int64_t{previous.x} + previous.width,
                                                           std::int64_t{within.x} + within.width});
        const std::int64_t bottom = std::min<std::int64_t>({std::int64_t{b.y} + sh - 2, std::int64_t{previous.y} + previous.height,
                                                            std::int64_t{within.y} + within.height});
        if (right > left && bottom > top) {
            std::string text;
            if (seen || open) {
                // Made for this drawing only: the chart keeps none of the nodes it draws.
                ChartNode whole = chart.records.node(i, false);
                text = whole.texts.empty() ? std::string("Node") : std::move(whole.texts.front());
            } else {
                text = std::string("#").append(std::to_string(node.number));
            }
            fb.clip = Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
                           static_cast<std::int32_t>(bottom - top)};
            ctx.text.draw_text(fb, b.x + 6, b.y + 8, text, 14, 0xFFFFFF);
            fb.clip = previous;
        }
    };
    const Rect screen{0, 0, w, h};
    if (sheets) {
        // Sheet cells may be see-through, and the ring of the current node and the complete mark
        // reach past the box, so the nodes are drawn in file order. But a node under a later one
        // at its place that covers the whole box with opaque pixels shows nothing unless it draws
        // past its box: the walk down a place's stack stops at the first such cover, and only
        // when something under it may reach out are those below looked at (in file order).
        stacked_.clear();
        const std::int64_t left = grid_origin().first, top = grid_origin().second;
        // Nodes of the current number all come at or after the first of them.
        const std::size_t first_current = chart.records.find(current_node_).value_or(SIZE_MAX);
        auto covers_box = [&](const ChartNodes::Fields& node) {
            if (seen_byte(content.progress, node.number) != 0) {
                const SheetCell cell = sheet_cell(node.number);
                return opaque_part(*cell.sheet, cell.x, cell.y, sw, sh);
            }
            return !closed_picture_ || opaque_part(*closed_picture_, 0, 0, sw, sh);
        };
        auto reaches_out = [&](const ChartNodes::Fields& node) {
            return node.number == current_node_ ||
                   (complete_mark_ && node.number >= 0 && node_complete(content.progress, node.number, node.flag_bits) &&
                    static_cast<std::uint32_t>(node.number) / 4 < content.progress.seen.size());
        };
        for_each_place_in(left - sw, left + w - 1, top - sh, top + h - 1, [&](std::size_t p) {
            const Place& place = ix.places[p];
            std::uint32_t cover = place.first;
            for (std::uint32_t i = place.last + 1; i-- > place.first;) {
                const ChartNodes::Fields f = chart.records.fields(i);
                if (f.x != place.x || f.y != place.y) continue;
                stacked_.push_back(i);
                if (covers_box(f)) {
                    cover = i;
                    break;
                }
            }
            if (cover == place.first || (!complete_mark_ && first_current >= cover)) return;
            ChartNodes::Fields f = chart.records.fields(place.first);
            for (std::uint32_t i = place.first; i < cover; f = chart.records.next_fields(f), ++i) {
                if (f.x == place.x && f.y == place.y && reaches_out(f)) stacked_.push_back(i);
            }
        });
        std::sort(stacked_.begin(), stacked_.end());
        for (const std::uint32_t i : stacked_) {
            const ChartNodes::Fields node = chart.records.fields(i);
            draw_node(i, node, node_box(node), screen);
        }
        nodes_drawn_ = nodes_drawn_whole_;
    } else {
        draw_plain_boxes(fb, w, h, [&](std::size_t i, const Rect& owned) {
            const ChartNodes::Fields node = chart.records.fields(i);
            draw_node(i, node, node_box(node), owned);
        }, [&](const ChartNodes::Fields& node) { return std::pair{box_fill(node), box_edge(node.number)}; });
    }
    if (cursor_at != SIZE_MAX) {
        const Rect b = node_box(chart.records.fields(cursor_at));
        cursor_on_screen = b.y < h && std::int64_t{b.y} + sh >= 0 && b.x < w && std::int64_t{b.x} + sw >= 0;
    }

    // Chart switches.
    if (story_) {
        for (std::size_t i = 0; i < buttons_.size() && i < charts().size(); ++i) {
            const SwitchButton& button = buttons_[i];
            const bool current = i == current_chart_;
            const Picture* picture = current ? (button.picture2 ? &*button.picture2 : button.picture1 ? &*button.picture1 : nullptr)
                                             : (button.picture1 ? &*button.picture1 : nullptr);
            if (picture == nullptr) continue;
            draw_picture_part(fb, *picture, button.box.x, button.box.y, current ? button.src_x2 : 0,
                              current ? button.src_y2 : 0, button.box.width, button.box.height);
        }
    }

    // Status window.
    if (cursor_on_screen) {
        const ChartNode node = chart.records.node(cursor_at, false);
        const std::vector<std::string>* lines = nullptr;
        if (seen_byte(content.progress, node.number) != 0 && !node.texts.empty()) lines = &node.texts;
        else if (node_open(content, node.number)) lines = !node.marked_texts.empty() ? &node.marked_texts : &node.texts;
        if (lines != nullptr && !lines->empty()) {
            if (status_window_) {
                draw_picture_part(fb, *status_window_, (w - static_cast<std::int32_t>(status_window_->width)) / 2, h - 110, 0, 0,
                                  static_cast<std::int32_t>(status_window_->width), static_cast<std::int32_t>(status_window_->height));
            } else {
                geo::blend_rect(fb, 60, h - 110, w - 120, 96, 10, 14, 24, 85);
            }
            TextStyle style;
            style.size = 16;
            style.line_height = 22;
            style.colour = Rgb::from_word(0xFFFFFF);
            for (std::size_t k = 0; k < lines->size() && k < 3; ++k) {
                ctx.text.draw_styled_text(fb, 130, h - 94 + 22 * static_cast<std::int32_t>(k), (*lines)[k], style,
                                          content.replace_strings, 0, UINT32_MAX);
            }
        }
    }

    const std::uint32_t percent = completion_percent(content.progress, std::span(charts()).subspan(current_chart_, 1));
    label(ctx, 16, 12, "CHART " + std::to_string(current_chart_ + 1) + " (" + std::to_string(percent) + "%)", 16, 0x82E6FF);
    finish_draw(base_, fb);
}

}  // namespace corvale
