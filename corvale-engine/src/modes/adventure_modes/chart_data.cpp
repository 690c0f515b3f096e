/*
 * Loads numbered chart files into the content lists and turns the player's progress flags into
 * completion percentages. load_charts fills the chart list through read_chart. The percentage
 * functions then all go through completion_percent, which matches the nodes of a range of charts
 * against the seen bytes and keeps the sums with each chart. Node lookups by number search the
 * same list in chart order.
 */
#include "corvale/engine/modes/adventure_modes/chart_data.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/content_lists.hpp"

namespace corvale::adventure_modes {

// Tries the .fxf file first, read as inverted, then the plain .xtx; a file that is absent or does
// not parse lets the next one have its turn. The list index is n - 1, so chart 1 gets 0, and n = 0
// wraps round and is capped at INT32_MAX.
std::optional<ChartList> read_chart(const Vfs& vfs, std::uint32_t n, std::int32_t block_size) {
    const std::string base = "chart\\chart" + std::to_string(n);
    const std::int32_t index = static_cast<std::int32_t>(std::min<std::uint32_t>(n - 1, INT32_MAX));
    for (const auto& [extension, inverted] : {std::pair{".fxf", true}, std::pair{".xtx", false}}) {
        auto bytes = vfs.read(base + extension, kMaxListFileBytes);
        if (!bytes) continue;
        if (auto chart = ChartList::from_file(std::move(*bytes), index, inverted, block_size)) return std::move(*chart);
    }
    return std::nullopt;
}

// Does its work once: a list that already holds charts is left alone. Chart 1 may be absent
// without ending the load, but from 2 on the first gap does: with files 1, 2 and 4, only 1 and 2
// are loaded.
void load_charts(ContentLists& content, const Vfs& vfs, std::uint32_t count, std::int32_t block_size) {
    if (!content.charts.empty()) return;
    count = std::min(count, kMaxCharts);
    if (count == 0) return;
    if (auto first = read_chart(vfs, 1, block_size)) content.charts.push_back(std::move(*first));
    for (std::uint32_t n = 2; n <= count; ++n) {
        auto chart = read_chart(vfs, n, block_size);
        if (!chart) break;
        content.charts.push_back(std::move(*chart));
    }
}

// Each 32-bit word packs four nodes, lowest byte first: number 6 is in word 1, shifted down by 16.
// Negative numbers and those past the end read as unseen.
std::uint8_t seen_byte(const ProgressFlags& flags, std::int32_t number) {
    if (number < 0) return 0;
    const auto n = static_cast<std::uint32_t>(number);
    if (n / 4 >= flags.seen.size()) return 0;
    return static_cast<std::uint8_t>(flags.seen[n / 4] >> ((n % 4) * 8));
}

std::uint8_t used_byte(const ProgressFlags& flags, std::int32_t number) {
    if (number < 0 || static_cast<std::uint32_t>(number) >= flags.used.size()) return 0;
    return flags.used[static_cast<std::uint32_t>(number)];
}

namespace {

// The bits of the seen byte that count for a node of `bits` progress bits.
std::uint8_t counted_mask(std::int32_t bits) {
    // Zero or negative bit counts still need one bit; 3 gives 7, and 8 or more gives 255, as a
    // node has just one byte.
    if (bits < 2) return 1;
    const std::int32_t c = std::min(bits, 8);
    return static_cast<std::uint8_t>((1u << c) - 1);
}

}  // namespace

// Every counted bit must be set: with 3 bits, a seen byte of 5 is not complete. The mask is never
// 0, so a number out of range is never complete.
bool node_complete(const ProgressFlags& flags, std::int32_t number, std::int32_t bits) {
    const std::uint8_t mask = counted_mask(bits);
    return (seen_byte(flags, number) & mask) == mask;
}

std::uint32_t completion_percent(const ProgressFlags& flags, std::span<const ChartList> charts) {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    // A chart's sums depend on its nodes and the seen bytes alone: kept with the chart under a
    // hash of the seen words, they are walked for again only when a flag changes, not on every
    // call of a script's chart functions or every frame of the chart screen.
    std::uint64_t key = 0xCBF29CE484222325ull ^ flags.seen.size();
    // Multiplying by an odd number loses nothing modulo 2^64, so a change to one word alone always
    // changes the key.
    for (const std::uint32_t word : flags.seen) key = (key ^ word) * 0x100000001B3ull;
    for (const ChartList& chart : charts) {
        // The charts are const, yet this reference is written to below, so a call can modify the
        // stored sums.
        ChartNodes::Sums& sums = chart.records.sums();
        if (!sums.valid || sums.key != key) {
            std::uint64_t chart_total = 0;
            std::uint64_t chart_done = 0;
            // One node stands for its whole run: 3 nodes of 2 bits with a seen byte of 1 add 6 to
            // the total and 3 to the done count.
            chart.records.for_each_run([&](std::size_t, const ChartNodes::Fields& node, std::size_t count) {
                const std::uint64_t n = count;
                chart_total += n * static_cast<std::uint64_t>(std::max(node.flag_bits, 1));
                chart_done += n * static_cast<std::uint64_t>(std::popcount(
                                      static_cast<unsigned>(seen_byte(flags, node.number) & counted_mask(node.flag_bits))));
            });
            sums = ChartNodes::Sums{key, chart_total, chart_done, true};
        }
        total += sums.first;
        done += sums.second;
    }
    if (total == 0) return 0;
    std::uint64_t p = done * 100 / total;
    // Rounding down would hide a first step: 1 of 300 gives 0 and is raised to 1.
    if (p == 0 && done > 0) p = 1;
    if (done < total && p > 99) p = 99;
    return static_cast<std::uint32_t>(p);
}

std::uint32_t chart_percent(const ContentLists& content, std::size_t index) {
    if (index >= content.charts.size()) return 0;
    return completion_percent(content.progress, std::span(content.charts).subspan(index, 1));
}

// Clipping n to the list size keeps first() within its precondition; n = 0 yields 0 percent.
std::uint32_t all_charts_percent(const ContentLists& content, std::size_t n) {
    return completion_percent(content.progress, std::span(content.charts).first(std::min(n, content.charts.size())));
}

// If several charts hold the number, the earliest chart wins. The result pairs the chart's
// position with the node's index inside that chart.
std::optional<NodePlace> locate_node(std::span<const ChartList> charts, std::int32_t number) {
    for (std::size_t c = 0; c < charts.size(); ++c) {
        if (const auto index = charts[c].records.find(number)) return NodePlace{c, *index};
    }
    return std::nullopt;
}

const ChartNode* find_node(std::span<const ChartList> charts, std::int32_t number) {
    const auto place = locate_node(charts, number);
    return place ? &charts[place->chart].records[place->index] : nullptr;
}

}  // namespace corvale::adventure_modes
