#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvale {
class ReplaceStrings;
}

namespace corvale::capi {

struct HostMessage {
    std::string speaker;
    std::string body;
};

// Markup removed, names and strings filled in, readings cut by their digit; a leading
// "【speaker】" becomes the speaker.
HostMessage message_text_for_host(std::string_view message, const ReplaceStrings* strings);

// A message with the strings it names, as they were when it was converted: enough to write its
// host text again on demand (defined with the conversion).
struct MessageSource;

// One of the host's two texts. A text of ordinary size is held as it is. One far larger than
// its message (a message of a whole script made of string escapes shows about twelve times its
// bytes) is held as the byte range it takes in the message's conversion, and is written again
// straight into the host's buffer at each copy.
class HostText {
public:
    HostText() = default;
    HostText(std::string text) : plain_(std::move(text)) {}  // NOLINT: a plain text is a HostText
    HostText(const char* text) : plain_(text) {}             // NOLINT
    HostText(std::shared_ptr<const MessageSource> source, std::size_t from, std::size_t to);
    // The bytes [from, to) of a message that shows as it is, shared with it rather than copied.
    HostText(std::shared_ptr<const std::string> message, std::size_t from, std::size_t to);

    std::size_t size() const { return source_ != nullptr || shared_ != nullptr ? to_ - from_ : plain_.size(); }
    bool empty() const { return size() == 0; }
    // Whether the text is written again at each copy rather than held.
    bool compact() const { return source_ != nullptr; }
    // Writes the text's size() bytes to `out` (no NUL).
    void copy_to(char* out) const;
    // The first `limit` bytes of the text (all of it when shorter).
    std::string head(std::size_t limit) const;
    std::string str() const { return head(size()); }

    friend bool operator==(const HostText& text, std::string_view other) {
        return text.size() == other.size() &&
               (text.source_ == nullptr && text.shared_ == nullptr ? text.plain_ == other : text.str() == other);
    }

private:
    std::string plain_;
    std::shared_ptr<const std::string> shared_;
    std::shared_ptr<const MessageSource> source_;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
};

struct HostMessageTexts {
    HostText speaker;
    HostText body;
};

// When the conversion keeps its texts plain: a whole conversion of up to `whole` bytes (or, with
// `up_to_message`, up to the message's own size when that is larger), and otherwise each text of
// up to `part` bytes. A compact text is written by reading the message again.
struct HostTextLimits {
    static constexpr std::size_t kOrdinary = std::size_t{64} << 10;
    std::size_t whole = kOrdinary;
    bool up_to_message = true;
    std::size_t part = kOrdinary;
};

// Where the speaker and the body lie in a conversion's output, found as message_text_for_host
// cuts them (white space trimmed at both ends, "【speaker】" split off) in one pass over the
// output's pieces, holding none of them.
struct HostTextRanges {
    std::size_t speaker_from = 0;
    std::size_t speaker_to = 0;
    std::size_t body_from = 0;
    std::size_t body_to = 0;
};
HostTextRanges host_text_ranges(std::span<const std::string_view> pieces);

// What message_text_for_host gives, in about the message's size whatever the conversion's: the
// strings are decoded once each and a text far larger than the message stays compact.
HostMessageTexts convert_message_for_host(std::shared_ptr<const std::string> message, const ReplaceStrings* strings,
                                          HostTextLimits limits = {});

}  // namespace corvale::capi
