// The results and rankings: entries, descriptions and ranking, and the screen.

#include <algorithm>

#include "corvale/engine/modes/gallery_records.hpp"

namespace corvale {

namespace results {

namespace {

constexpr std::size_t kRowTokens = 8;

bool at_sign(const std::string& token) { return !token.empty() && token.front() == '@'; }

}  // namespace

std::vector<ResultEntry> build_entries(std::span<const std::int32_t> values, const std::vector<std::string>* tokens,
                                       std::int32_t count, std::int32_t pieces) {
    const std::size_t n_entries = static_cast<std::size_t>(std::clamp(count, 1, gallery_limits::kMaxCount));
    const std::size_t n_pieces = static_cast<std::size_t>(std::clamp(pieces, 1, gallery_limits::kMaxCount));
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& list = tokens ? *tokens : kNone;

    std::vector<ResultEntry> entries;
    entries.reserve(n_entries);
    for (std::size_t n = 1; n <= n_entries; ++n) {
        ResultEntry entry;
        entry.position = n - 1;
        entry.value = n < values.size() ? values[n] : 0;
        entry.ranking_value = entry.value;
        const std::size_t row = n * kRowTokens;
        if (row < list.size() && !at_sign(list[row])) {
            entry.name = list[row];
        } else {
            entry.name = "RESULT " + std::to_string(n);
        }
        if (row + 1 < list.size() && !list[row + 1].empty() && !at_sign(list[row + 1])) entry.voice = list[row + 1];
        // The pieces may run on into the next row's tokens, but never past the list's end.
        const std::size_t from = row + 2;
        const std::size_t to = from >= list.size() ? from : std::min(list.size(), from + n_pieces);
        for (std::size_t i = from; i < to; ++i) {
            if (!at_sign(list[i])) entry.description += list[i];
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::size_t> ranking(const std::vector<ResultEntry>& entries) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value > 0) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].ranking_value > entries[b].ranking_value;
    });
    return order;
}

}  // namespace results

}  // namespace corvale
