#pragma once

// The history of shown message lines and chosen choices, at most 256 entries.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/save/slot.hpp"

namespace corvale {

// A backlog line's text, read like a std::string_view. A line that is most of its message shares
// the message's text instead of copying it: a looped message as long as a script is held once,
// not once an entry. A line that is a small part of its message is copied, so an entry never
// keeps much more text alive than its own.
class BacklogText {
public:
    BacklogText() = default;
    BacklogText(std::string text)  // NOLINT: a line reads as its text
        : whole_(std::make_shared<const std::string>(std::move(text))), length_(whole_->size()) {}
    BacklogText(const char* text) : BacklogText(std::string(text)) {}  // NOLINT
    BacklogText(std::string_view text) : BacklogText(std::string(text)) {}  // NOLINT
    // Part [offset, offset + length) of a shared text, kept as a view of it.
    BacklogText(std::shared_ptr<const std::string> whole, std::size_t offset, std::size_t length)
        : whole_(std::move(whole)), offset_(offset), length_(length) {}

    std::string_view view() const {
        return whole_ ? std::string_view(*whole_).substr(offset_, length_) : std::string_view();
    }
    operator std::string_view() const { return view(); }  // NOLINT: reads as its text
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    // The text this line is a view of (for tests of the sharing).
    const std::shared_ptr<const std::string>& shared() const { return whole_; }

    friend bool operator==(const BacklogText& a, const BacklogText& b) { return a.view() == b.view(); }
    friend bool operator==(const BacklogText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const BacklogText& a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(const BacklogText& a, const std::string& b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const BacklogText& text) { return out << text.view(); }

private:
    std::shared_ptr<const std::string> whole_;
    std::size_t offset_ = 0;
    std::size_t length_ = 0;
};

struct BacklogEntry {
    BacklogText text;
    std::array<std::string, 4> voice_names;
    bool end_of_message = false;
    std::uint32_t colour = 0xFFFFFF;  // 0xRRGGBB
    // A line the backlog screen can jump back to: the save slot that holds its scene. Nothing
    // records one yet, so lines have none unless made so.
    bool jump = false;
    std::int32_t scene_slot = -1;
};

class Backlog {
public:
    static constexpr std::size_t kLimit = 256;

    void add_message(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices);
    void add_continued(std::string_view text, std::uint32_t colour, const std::array<std::string, 4>& voices);
    // The same for a message whose text is shared: its long lines are views of it, and a message
    // equal to the last one shared shares that one's text.
    void add_message(std::shared_ptr<const std::string> text, std::uint32_t colour,
                     const std::array<std::string, 4>& voices);
    void add_continued(std::shared_ptr<const std::string> text, std::uint32_t colour,
                       const std::array<std::string, 4>& voices);
    void push(BacklogEntry entry);
    void clear();
    // The newest min(count, 256) entries, oldest first; voice names are not kept.
    SavedLog save() const;
    // Replaces the entries with a saved log's; a short or malformed log restores what it holds.
    void restore(const SavedLog& saved);

    const std::deque<BacklogEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    std::size_t scroll = 0;
    std::size_t lines_per_page = 12;

private:
    void add_lines(const std::shared_ptr<const std::string>& whole, std::string_view text, std::uint32_t colour,
                   const std::array<std::string, 4>& voices);

    std::deque<BacklogEntry> entries_;
    // The last message text lines were shared from.
    std::shared_ptr<const std::string> last_shared_;
};

}  // namespace corvale
