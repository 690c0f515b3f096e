#include "corvale/engine/backlog.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvale {

void Backlog::add_message(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        BacklogEntry entry;
        entry.text = std::string(line);
        if (i == 0) entry.voice_names = voices;
        entry.end_of_message = i + 1 == lines.size();
        entry.colour = colour & 0xFFFFFF;
        push(std::move(entry));
    }
    scroll = 0;
}

void Backlog::add_continued(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices) {
    if (!entries_.empty()) entries_.back().end_of_message = false;
    add_message(text, colour, voices);
}

void Backlog::push(BacklogEntry entry) {
    if (entries_.size() >= kLimit) entries_.pop_front();
    entries_.push_back(std::move(entry));
}

void Backlog::clear() {
    entries_.clear();
    scroll = 0;
}

SavedLog Backlog::save() const {
    SavedLog saved;
    const std::size_t n = std::min(entries_.size(), SavedLog::kEntries);
    const std::size_t first = entries_.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        const BacklogEntry& entry = entries_[first + i];
        saved.texts[i] = entry.text;
        const std::uint32_t red = (entry.colour >> 16) & 0xFF;
        const std::uint32_t green = (entry.colour >> 8) & 0xFF;
        const std::uint32_t blue = entry.colour & 0xFF;
        saved.colours[i] = red | (green << 8) | (blue << 16);
    }
    const auto count = static_cast<std::int32_t>(n);
    saved.header[0] = count % 256;
    saved.header[1] = count;
    saved.header[3] = count % 256;
    return saved;
}

void Backlog::restore(const SavedLog& saved) {
    clear();
    const std::int32_t n = std::clamp<std::int32_t>(saved.header[1], 0, static_cast<std::int32_t>(SavedLog::kEntries));
    for (std::int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        BacklogEntry entry;
        if (k < saved.texts.size()) entry.text = saved.texts[k];
        if (k < saved.colours.size()) {
            const std::uint32_t word = saved.colours[k];
            entry.colour = ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
        } else {
            entry.colour = 0xFFFFFF;
        }
        entry.end_of_message = true;
        push(std::move(entry));
    }
    scroll = 0;
}

}  // namespace corvale
