#include "corvale/engine/backlog.hpp"

#include <algorithm>
#include <utility>

#include "corvale/save/chunk.hpp"

namespace corvale {

namespace {

// The width in bytes of a slot's backlog line.
constexpr std::size_t kSavedTextWidth = 1024;

}  // namespace

void Backlog::add_message(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices) {
    add_lines(nullptr, text, colour, voices);
}

void Backlog::add_message(std::shared_ptr<const std::string> text, std::uint32_t colour,
                          const std::array<std::string, 4>& voices) {
    if (!text) text = std::make_shared<const std::string>();
    // A message shown again (a loop) is held once however many entries it fills.
    if (last_shared_ && last_shared_ != text && *last_shared_ == *text) text = last_shared_;
    last_shared_ = text;
    add_lines(text, *text, colour, voices);
}

void Backlog::add_continued(std::shared_ptr<const std::string> text, std::uint32_t colour,
                            const std::array<std::string, 4>& voices) {
    if (!entries_.empty()) entries_.back().end_of_message = false;
    add_message(std::move(text), colour, voices);
}

void Backlog::add_lines(const std::shared_ptr<const std::string>& whole, std::string_view text, std::uint32_t colour,
                        const std::array<std::string, 4>& voices) {
    // Only the last kLimit lines can stay, so only they are made: a message may be as long as a
    // script and all line breaks. Lines past them push every older entry out as well.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const std::size_t skipped = lines > kLimit ? lines - kLimit : 0;
    std::size_t start = 0;
    if (skipped > 0) {
        entries_.clear();
        // The first line kept starts after the kLimit-th line break from the end.
        std::size_t breaks = 0;
        start = text.size();
        while (breaks < kLimit) {
            if (text[--start] == '\n') ++breaks;
        }
        ++start;
    }
    for (std::size_t i = skipped; i < lines; ++i) {
        const std::size_t end = i + 1 == lines ? text.size() : text.find('\n', start);
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        BacklogEntry entry;
        // A line that is most of a shared message is a view of it; a short part of one is
        // copied, so that it does not keep the rest alive.
        if (whole && line.size() > 64 && line.size() >= whole->size() / 2) {
            entry.text = BacklogText(whole, static_cast<std::size_t>(line.data() - whole->data()), line.size());
        } else {
            entry.text = std::string(line);
        }
        if (i == 0) entry.voice_names = voices;
        entry.end_of_message = i + 1 == lines;
        entry.colour = colour & 0xFFFFFF;
        push(std::move(entry));
        start = end + 1;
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
    last_shared_.reset();
    scroll = 0;
}

SavedLog Backlog::save() const {
    SavedLog saved;
    const std::size_t n = std::min(entries_.size(), SavedLog::kEntries);
    const std::size_t first = entries_.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        const BacklogEntry& entry = entries_[first + i];
        // As much as the slot's field holds: a line may be as long as a script.
        saved.texts[i] = std::string(chunk::fixed_string_part(entry.text, kSavedTextWidth));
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
