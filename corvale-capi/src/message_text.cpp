// The current message as plain text for the host: the speaker and the body, without markup.
//
// A message may be as long as a script, and each string escape in it ("#1", two bytes) stands
// for a string of up to 32 Shift_JIS bytes, some 48 bytes of UTF-8: the text shown may be many
// times the message. So the conversion goes over the message twice and holds no more than it
// keeps: a first pass finds how each reading (ruby) ends and how large the output is, which
// decides whether the output is kept whole; the second streams the output once, either into a
// string of exactly that size or, when that is too large, past a finder of where the speaker and
// the body lie, and then each copy streams it again straight into the host's buffer. The strings a message
// names are decoded once and kept with it, so a copy reads them as they were at the conversion.
// An escape written again and again comes from the markup as one run and a count, and goes out
// as one fill of its string: a copy of such a message costs about the bytes it writes, not a
// reading of each escape.

#include "message_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "corvale/core/encoding.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/text/markup.hpp"
#include "corvale/text/markup_parser.hpp"
#include "text_util.hpp"

namespace corvale::capi {

using Kind = MarkupRun::Kind;

namespace {

constexpr std::string_view kOpen = "\xE3\x80\x90";   // 【
constexpr std::string_view kClose = "\xE3\x80\x91";  // 】

// The bytes of the character that starts with `lead`, by the lead byte alone (a reading's digit
// rule counts characters this way).
std::size_t lead_length(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// The bytes utf8::decode looks at for a sequence starting with `lead`: with that many at hand
// its answer cannot change with what follows.
std::size_t decode_span(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether `word` is exactly one white-space character, one that utf8::trim_space strips. Every
// piece of a message's text ends in a word that is looked at here, so most are turned away by
// their first bytes: white space is ASCII (tab to carriage return, space) or starts C2, E1, E2 or
// E3 80.
bool is_ascii_space(unsigned char b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }

bool is_wide_space_character(std::string_view word) {
    const auto lead = static_cast<unsigned char>(word[0]);
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && !(lead == 0xE3 && word.size() > 1 && word[1] == '\x80')) {
        return false;
    }
    char32_t cp = 0;
    return utf8::decode(word, 0, cp) == word.size() && utf8::trim_space(word).empty();
}

bool is_space_character(std::string_view word) {
    if (word.empty() || word.size() > 4) return false;
    const auto lead = static_cast<unsigned char>(word[0]);
    if (lead < 0x80) return word.size() == 1 && is_ascii_space(lead);
    return is_wide_space_character(word);
}

// "0"-"9" and the full-width "０"-"９".
std::optional<int> digit_value(std::string_view ch) {
    if (ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9') return ch[0] - '0';
    if (ch.size() == 3 && ch[0] == '\xEF' && ch[1] == '\xBC') {
        const auto last = static_cast<unsigned char>(ch[2]);
        if (last >= 0x90 && last <= 0x99) return last - 0x90;
    }
    return std::nullopt;
}

}  // namespace

// The replacement strings a message names, each decoded the first time it is named and kept
// as it was then. Sealed after the first pass, which names them all: a later pass never looks
// at the engine's strings, which the game may have changed since.
class NamedTexts {
public:
    explicit NamedTexts(const ReplaceStrings* strings) : strings_(strings) {
        if (strings != nullptr) {
            user_count_ = strings->user_string_count();
            system_count_ = strings->system_string_count();
        }
        slots_.assign(user_count_ + system_count_ + 2, kNoEntry);
    }

    // What the message shows for a string run: nothing without strings or past the table. The
    // view lasts until the next string is decoded.
    std::string_view text(Kind kind, std::uint32_t number) const {
        std::size_t slot = 0;
        switch (kind) {
            case Kind::UserString:
                if (number >= user_count_) return {};
                slot = number;
                break;
            case Kind::SystemString:
                if (number >= system_count_) return {};
                slot = user_count_ + number;
                break;
            case Kind::FamilyName:
                slot = user_count_ + system_count_;
                break;
            default:
                slot = user_count_ + system_count_ + 1;
                break;
        }
        if (slots_[slot] == kNoEntry) {
            if (strings_ == nullptr) return {};
            const Bytes& bytes = kind == Kind::UserString     ? strings_->user_string(number)
                                 : kind == Kind::SystemString ? strings_->system_string(number)
                                 : kind == Kind::FamilyName   ? strings_->family_name()
                                                              : strings_->given_name();
            slots_[slot] = static_cast<std::uint32_t>(texts_.size());
            texts_.push_back(encoding::decode_auto(bytes));
        }
        return texts_[slots_[slot]];
    }

    void seal() { strings_ = nullptr; }

private:
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

    const ReplaceStrings* strings_;
    std::size_t user_count_ = 0;
    std::size_t system_count_ = 0;
    mutable std::vector<std::uint32_t> slots_;
    mutable std::vector<std::string> texts_;
};

struct MessageSource {
    MessageSource(std::shared_ptr<const std::string> text, const ReplaceStrings* strings)
        : message(std::move(text)), texts(strings) {}

    std::shared_ptr<const std::string> message;
    NamedTexts texts;
    // For each reading opened ("#["), in order: whether a close ended it. One that is not closed
    // is dropped by the next that opens, or, the last, shown whole.
    std::vector<bool> closed;
};

namespace {

bool is_string(Kind kind) {
    return kind == Kind::UserString || kind == Kind::SystemString || kind == Kind::FamilyName ||
           kind == Kind::GivenName;
}

// The string the last string run named. A message of escapes names the same string again and
// again, so a string is looked up only when another is named; that is also the only time one is
// decoded (which may move the others), so the view kept stays good.
class LastString {
public:
    bool names(const MarkupRun& run) const { return run.kind == kind_ && run.number == number_; }
    std::string_view text() const { return text_; }

    std::string_view look_up(const NamedTexts& texts, const MarkupRun& run) {
        if (!names(run)) {
            kind_ = run.kind;
            number_ = run.number;
            text_ = texts.text(run.kind, run.number);
        }
        return text_;
    }

private:
    Kind kind_ = Kind::Text;  // no string yet
    std::uint32_t number_ = 0;
    std::string_view text_;
};

// What a run outside readings shows when it is text, a line end or the string named last, the
// runs a message may be millions of; none for any other run.
std::optional<std::string_view> common_output(const MarkupRun& run, const LastString& last) {
    if (run.kind == Kind::Text) return std::string_view(run.text);
    if (run.kind == Kind::NewLine) return std::string_view("\n");
    if (last.names(run)) return last.text();
    return std::nullopt;
}

// What a control run outside readings shows: a line end or a string; the rest shows nothing.
std::string_view control_output(const MarkupRun& run, LastString& last, const NamedTexts& texts) {
    if (run.kind == Kind::NewLine) return "\n";
    return is_string(run.kind) ? last.look_up(texts, run) : std::string_view();
}

// `total` bytes of `piece` over and over (a whole number of it) at `out`: the piece once, then
// what is written doubled, so a long repeat is a few large copies.
void fill_repeated(char* out, std::string_view piece, std::size_t total) {
    if (total == 0) return;
    std::memcpy(out, piece.data(), piece.size());
    for (std::size_t done = piece.size(); done < total;) {
        const std::size_t more = std::min(done, total - done);
        std::memcpy(out + done, out, more);
        done += more;
    }
}

// What a closed reading shows of its text, fed in pieces: its first character decides, a digit
// keeping the n characters after it (none for 0) and anything else keeping all of it. `emit`
// takes each part shown.
class ReadingCut {
public:
    template <typename Emit>
    void feed(std::string_view text, Emit&& emit) {
        while (!decided_ && !text.empty()) {
            if (lead_size_ == 0) lead_need_ = lead_length(text[0]);
            const std::size_t take = std::min(text.size(), lead_need_ - lead_size_);
            std::memcpy(lead_.data() + lead_size_, text.data(), take);
            lead_size_ += take;
            text.remove_prefix(take);
            if (lead_size_ == lead_need_) decide(emit);
        }
        if (text.empty()) return;
        if (passing_) {
            emit(text);
            return;
        }
        std::size_t shown = 0;
        while (shown < text.size()) {
            if (bytes_left_ == 0) {
                if (chars_left_ == 0) break;
                --chars_left_;
                bytes_left_ = lead_length(text[shown]);
            }
            const std::size_t take = std::min(bytes_left_, text.size() - shown);
            shown += take;
            bytes_left_ -= take;
        }
        if (shown > 0) emit(text.substr(0, shown));
    }

    // `text` `count` times over, fed a copy at a time only until what the rest shows is known:
    // nothing, or (returned) that many copies whole.
    template <typename Emit>
    std::size_t feed_repeated(std::string_view text, std::size_t count, Emit&& emit) {
        if (text.empty()) return 0;
        for (; count > 0 && !(decided_ && (passing_ || (chars_left_ == 0 && bytes_left_ == 0))); --count) {
            feed(text, emit);
        }
        return passing_ ? count : 0;
    }

    // The reading closed: a first character it cut short is no digit, and is shown.
    template <typename Emit>
    void close(Emit&& emit) {
        if (!decided_) decide(emit);
    }

private:
    template <typename Emit>
    void decide(Emit& emit) {
        decided_ = true;
        const std::string_view lead(lead_.data(), lead_size_);
        if (const auto n = digit_value(lead)) {
            chars_left_ = static_cast<std::size_t>(*n);
        } else {
            passing_ = true;
            if (!lead.empty()) emit(lead);
        }
    }

    std::array<char, 4> lead_{};
    std::size_t lead_size_ = 0;
    std::size_t lead_need_ = 1;
    bool decided_ = false;
    bool passing_ = false;        // no digit: the rest is shown
    std::size_t chars_left_ = 0;  // a digit: characters still to show
    std::size_t bytes_left_ = 0;  // of the character being shown
};

// The first pass over a message: how each reading ends (into `closed`) and how many bytes the
// output takes, every string it names decoded on the way. A reading's text counts both ways
// while it is read, whole and cut, until its end says which it shows.
class Measure {
public:
    Measure(const NamedTexts& texts, std::vector<bool>& closed) : texts_(texts), closed_(closed) {}

    void run(const MarkupRun& run) {
        if (const auto shown = reading_ ? std::nullopt : common_output(run, last_)) {
            size_ += shown->size();
            return;
        }
        other_run(run);
    }

    void repeated(const MarkupRun& run, std::size_t count) {
        if (!reading_) {
            size_ += control_output(run, last_, texts_).size() * count;
            return;
        }
        if (!is_string(run.kind)) return;
        const std::string_view shown = last_.look_up(texts_, run);
        whole_ += shown.size() * count;
        const std::size_t shown_whole = cut_.feed_repeated(shown, count, CountCut{cut_size_});
        cut_size_ += shown.size() * shown_whole;
    }

    // The output's size once the message has ended: a reading still open is the last and
    // unclosed, shown whole.
    std::size_t size() const { return size_ + (reading_ ? whole_ : 0); }

private:
    [[gnu::noinline]] void other_run(const MarkupRun& run) {
        switch (run.kind) {
            case Kind::Text:
                text(run.text);
                break;
            case Kind::RubyOpen:
                // One still open was not closed, and is not the last: dropped.
                closed_.push_back(false);
                reading_ = true;
                whole_ = 0;
                cut_size_ = 0;
                cut_ = ReadingCut();
                break;
            case Kind::Close:
                // A close with no reading open shows nothing.
                if (!reading_) break;
                closed_.back() = true;
                cut_.close(CountCut{cut_size_});
                size_ += cut_size_;
                reading_ = false;
                break;
            default:
                if (is_string(run.kind)) text(last_.look_up(texts_, run));
                break;  // otherwise styling, or a line end, which a reading drops
        }
    }

    void text(std::string_view text) {
        if (!reading_) {
            size_ += text.size();
            return;
        }
        whole_ += text.size();
        cut_.feed(text, CountCut{cut_size_});
    }

    struct CountCut {
        std::size_t& size;
        void operator()(std::string_view shown) const { size += shown.size(); }
    };

    const NamedTexts& texts_;
    std::vector<bool>& closed_;
    std::size_t size_ = 0;
    bool reading_ = false;
    std::size_t whole_ = 0;     // of the open reading's text
    std::size_t cut_size_ = 0;  // of what it shows if it closes
    ReadingCut cut_;
    LastString last_;
};

// Writes the host's text of the runs to a sink, piece by piece: text as it is, line breaks
// outside readings, the strings named, each reading as the first pass found it ends (a
// closed one cut, an unclosed one dropped, or shown whole when it is the last). `Sink` has
// put(text), put_repeated(text, count) and full(), true once it wants no more.
template <typename Sink>
class Expand {
public:
    Expand(const MessageSource& source, Sink& sink) : texts_(source.texts), closed_(source.closed), sink_(sink) {}

    bool done() const { return sink_.full(); }

    void run(const MarkupRun& run) {
        if (sink_.full()) return;
        if (const auto shown = reading_ ? std::nullopt : common_output(run, last_)) {
            sink_.put(*shown);
            return;
        }
        other_run(run);
    }

    void repeated(const MarkupRun& run, std::size_t count) {
        if (sink_.full()) return;
        if (!reading_) {
            const std::string_view shown = control_output(run, last_, texts_);
            if (!shown.empty()) sink_.put_repeated(shown, count);
            return;
        }
        if (!is_string(run.kind) || fate_ == Fate::Dropped) return;
        const std::string_view text = last_.look_up(texts_, run);
        if (fate_ == Fate::Cut) count = cut_.feed_repeated(text, count, ToSink{sink_});
        if (!text.empty() && count > 0) sink_.put_repeated(text, count);
    }

private:
    enum class Fate : std::uint8_t { Dropped, Whole, Cut };

    [[gnu::noinline]] void other_run(const MarkupRun& run) {
        switch (run.kind) {
            case Kind::Text:
                put(run.text);
                break;
            case Kind::RubyOpen: {
                const std::size_t index = next_reading_++;
                const bool was_closed = index < closed_.size() && closed_[index];
                fate_ = was_closed ? Fate::Cut : index + 1 >= closed_.size() ? Fate::Whole : Fate::Dropped;
                reading_ = true;
                cut_ = ReadingCut();
                break;
            }
            case Kind::Close:
                // A close with no reading open shows nothing.
                if (reading_ && fate_ == Fate::Cut) cut_.close(ToSink{sink_});
                reading_ = false;
                break;
            default:
                if (!is_string(run.kind)) break;  // styling, or a line end, which a reading drops
                if (const std::string_view text = last_.look_up(texts_, run); !text.empty()) put(text);
                break;
        }
    }

    void put(std::string_view text) {
        if (!reading_ || fate_ == Fate::Whole) {
            sink_.put(text);
        } else if (fate_ == Fate::Cut) {
            cut_.feed(text, ToSink{sink_});
        }
    }

    struct ToSink {
        Sink& sink;
        void operator()(std::string_view shown) const { sink.put(shown); }
    };

    const NamedTexts& texts_;
    const std::vector<bool>& closed_;
    Sink& sink_;
    LastString last_;
    std::size_t next_reading_ = 0;
    bool reading_ = false;
    Fate fate_ = Fate::Dropped;
    ReadingCut cut_;
};

// Skips white space from a position on, as utf8::trim_space does at the front of a text: fed
// the bytes from there in pieces of any size, it stops at the first character that is not white
// space (or is not well-formed).
class FrontTrim {
public:
    explicit FrontTrim(std::size_t from = 0) : pos_(from) {}

    // Returns whether it has stopped; what it was given past that is not looked at.
    bool feed(std::string_view in) {
        if (done_) return true;
        if (!pending_.empty()) {
            const std::size_t take = std::min(in.size(), decode_span(pending_[0]) - pending_.size());
            pending_.append(in.substr(0, take));
            in.remove_prefix(take);
            if (pending_.size() < decode_span(pending_[0])) return false;
            const std::string sequence = std::move(pending_);
            pending_.clear();
            if (!step(sequence)) return true;
        }
        while (!in.empty()) {
            // A message of line breaks is white space a byte at a time.
            const auto lead = static_cast<unsigned char>(in[0]);
            if (lead < 0x80) {
                if (!is_ascii_space(lead)) {
                    done_ = true;
                    return true;
                }
                ++pos_;
                in.remove_prefix(1);
                continue;
            }
            if (in.size() < decode_span(in[0])) {
                pending_.assign(in);
                return false;
            }
            if (!step(in)) return true;
            in.remove_prefix(last_);
        }
        return false;
    }

    // Nothing follows: a character cut short is not white space.
    void end() { done_ = true; }
    // Where the first character that is not white space starts.
    std::size_t position() const { return pos_; }

private:
    bool step(std::string_view at) {
        char32_t cp = 0;
        last_ = utf8::decode(at, 0, cp);
        if (last_ == 0 || !is_space_character(at.substr(0, last_))) {
            done_ = true;
            return false;
        }
        pos_ += last_;
        return true;
    }

    std::size_t pos_;
    std::size_t last_ = 0;
    std::string pending_;  // the start of a character the last piece cut (at most 3 bytes)
    bool done_ = false;
};

// The run of white space at the end of what it was fed, as utf8::trim_space finds it from the
// back: there a character is a lead byte with the continuation bytes after it, so the stream is
// cut into such words, and the run is the white-space words that end it. Positions count in the
// whole stream; `from` is where the text it trims starts.
class BackTrim {
public:
    explicit BackTrim(std::size_t from = 0) : pos_(from), run_(from), word_start_(from) {}

    void feed(std::string_view in) {
        std::size_t first = 0;
        while (first < in.size() && is_continuation(in[first])) ++first;
        grow_word(in.substr(0, first));
        if (first == in.size()) {
            pos_ += in.size();
            return;
        }
        // The word before ends here; then the words wholly inside this piece, seen from the back.
        if (!word_is_space()) run_ = pos_ + first;
        std::size_t last = in.size() - 1;
        while (is_continuation(in[last])) --last;
        std::size_t end = last;
        while (end > first) {
            std::size_t start = end - 1;
            if (static_cast<unsigned char>(in[start]) < 0x80) {
                if (!is_ascii_space(static_cast<unsigned char>(in[start]))) break;
                end = start;
                continue;
            }
            while (start > first && is_continuation(in[start])) --start;
            if (!is_space_character(in.substr(start, end - start))) break;
            end = start;
        }
        if (end > first) run_ = pos_ + end;
        word_start_ = pos_ + last;
        word_size_ = 0;
        grow_word(in.substr(last));
        pos_ += in.size();
    }

    // Where the white space at the end starts, were the text to end here.
    std::size_t run_start() const { return word_is_space() ? run_ : pos_; }
    // Where it starts before the word being read, which starts at word_start().
    std::size_t run_before_word() const { return run_; }
    std::size_t word_start() const { return word_start_; }

private:
    bool word_is_space() const {
        if (word_size_ == 0) return true;  // nothing read yet
        return word_size_ <= word_.size() && is_space_character(std::string_view(word_.data(), word_size_));
    }

    void grow_word(std::string_view bytes) {
        if (word_size_ < word_.size()) {
            std::memcpy(word_.data() + word_size_, bytes.data(), std::min(bytes.size(), word_.size() - word_size_));
        }
        word_size_ += bytes.size();
    }

    std::size_t pos_;
    std::size_t run_;
    std::size_t word_start_;
    std::array<char, 4> word_{};
    std::size_t word_size_ = 0;
};

// Finds what message_text_for_host cuts out of its output while that streams past once, in
// pieces of any size: the output trimmed at both ends and, when that starts with "【" and a "】"
// follows, the speaker between them and the body after, each trimmed again. Each step of that
// is a phase that reads the output from where the phase before stopped.
class Shape {
public:
    void put(std::string_view piece) {
        // Most pieces are a byte or a few: those are only copied here.
        if (piece.size() <= stage_.size() - staged_) {
            copy_in(piece);
        } else {
            stage(piece);
        }
    }

    void put_repeated(std::string_view piece, std::size_t count) {
        for (; count > 0; --count) put(piece);
    }

    static constexpr bool full() { return false; }

    void finish() {
        flush();
        while (phase_ != Phase::Done) {
            if (phase_from_ < size_ && feed_phase(recent(size_ - phase_from_), phase_from_)) continue;
            end_phase();
        }
    }

    HostTextRanges ranges() const {
        const std::size_t end = std::max(tail_.run_start(), begin_);
        if (opened_ && closed_ && begin_ + kOpen.size() <= end && close_ + kClose.size() <= end) {
            return {speaker_from_, speaker_to_, std::min(body_from_, end), end};
        }
        return {begin_, begin_, begin_, end};
    }

private:
    // Pieces are gathered into chunks first: a message of string escapes or line breaks comes as
    // millions of pieces of a few bytes, and each phase costs about the same per chunk whatever
    // its size. Out of line, so that put stays a compare and a copy where it is called.
    [[gnu::noinline]] void stage(std::string_view piece) {
        flush();
        if (piece.size() >= stage_.size() / 2) {
            look_at(piece);
        } else {
            copy_in(piece);
        }
    }

    void copy_in(std::string_view piece) {
        char* const to = stage_.data() + staged_;
        if (piece.size() == 1) {
            *to = piece[0];
        } else if (!piece.empty()) {
            std::memcpy(to, piece.data(), piece.size());
        }
        staged_ += piece.size();
    }

    void flush() {
        look_at(std::string_view(stage_.data(), staged_));
        staged_ = 0;
    }

    void look_at(std::string_view piece) {
        if (piece.empty()) return;
        const std::size_t at = size_;
        tail_.feed(piece);
        const std::size_t end = at + piece.size();
        while (phase_ != Phase::Done && phase_from_ < end) {
            if (phase_from_ < at && feed_phase(recent(at - phase_from_), phase_from_)) continue;
            if (!feed_phase(piece.substr(phase_from_ - at), phase_from_)) break;
        }
        size_ = end;
        remember(piece);
    }

    enum class Phase : std::uint8_t { Lead, Open, SpeakerLead, Search, BodyLead, Done };
    // A phase that starts in the piece before needs at most a character's bytes from there.
    static constexpr std::size_t kRecent = 8;

    std::string_view recent(std::size_t back) const {
        return std::string_view(recent_.data() + recent_size_ - back, back);
    }

    void remember(std::string_view piece) {
        if (piece.size() >= kRecent) {
            std::memcpy(recent_.data(), piece.data() + piece.size() - kRecent, kRecent);
            recent_size_ = kRecent;
            return;
        }
        const std::size_t keep = std::min(recent_size_, kRecent - piece.size());
        std::memmove(recent_.data(), recent_.data() + recent_size_ - keep, keep);
        std::memcpy(recent_.data() + keep, piece.data(), piece.size());
        recent_size_ = keep + piece.size();
    }

    // Feeds the phase in progress the output from phase_from_ (`at`) on; returns whether the
    // phase ended, and then phase_from_ is where the next one starts.
    bool feed_phase(std::string_view in, std::size_t at) {
        switch (phase_) {
            case Phase::Lead:
                if (!front_.feed(in)) break;
                begin_ = front_.position();
                return next(Phase::Open, begin_);
            case Phase::Open:
                for (const char c : in) {
                    if (c != kOpen[open_matched_]) return next(Phase::Done, at);
                    if (++open_matched_ == kOpen.size()) {
                        opened_ = true;
                        front_ = FrontTrim(begin_ + kOpen.size());
                        return next(Phase::SpeakerLead, begin_ + kOpen.size());
                    }
                }
                break;
            case Phase::SpeakerLead:
                if (!front_.feed(in)) break;
                speaker_from_ = front_.position();
                speaker_tail_ = BackTrim(speaker_from_);
                return next(Phase::Search, speaker_from_);
            case Phase::Search: {
                const std::size_t match_end = find_close(in);
                if (match_end == std::string_view::npos) {
                    speaker_tail_.feed(in);
                    break;
                }
                // The "】" starts a word of its own, so the speaker's trailing white space is the
                // run before that word.
                speaker_tail_.feed(in.substr(0, match_end));
                close_ = at + match_end - kClose.size();
                speaker_to_ = std::max(speaker_tail_.run_before_word(), speaker_from_);
                closed_ = true;
                front_ = FrontTrim(close_ + kClose.size());
                return next(Phase::BodyLead, close_ + kClose.size());
            }
            case Phase::BodyLead:
                if (!front_.feed(in)) break;
                body_from_ = front_.position();
                return next(Phase::Done, at);
            case Phase::Done:
                return true;
        }
        phase_from_ = at + in.size();
        return false;
    }

    bool next(Phase phase, std::size_t from) {
        phase_ = phase;
        phase_from_ = from;
        return true;
    }

    // The output ended during the phase in progress.
    void end_phase() {
        if (phase_ == Phase::Lead) {
            front_.end();
            begin_ = front_.position();
            next(Phase::Open, begin_);
        } else if (phase_ == Phase::BodyLead) {
            front_.end();
            body_from_ = front_.position();
            next(Phase::Done, size_);
        } else {
            next(Phase::Done, size_);  // no "【", or no "】" after it
        }
    }

    // The end of the first "】" in `in` (counting a start carried from the piece before), or npos.
    std::size_t find_close(std::string_view in) {
        std::size_t i = 0;
        while (close_matched_ > 0 && i < in.size()) {
            if (in[i] != kClose[close_matched_]) {
                close_matched_ = 0;
                break;
            }
            ++i;
            if (++close_matched_ == kClose.size()) return i;
        }
        if (close_matched_ > 0) return std::string_view::npos;
        // memmem, not find: find stops at every E3, the lead byte of most kana and kanji.
        const void* found = ::memmem(in.data() + i, in.size() - i, kClose.data(), kClose.size());
        if (found != nullptr) return static_cast<std::size_t>(static_cast<const char*>(found) - in.data()) + kClose.size();
        if (in.size() >= i + 2 && in.substr(in.size() - 2) == kClose.substr(0, 2)) {
            close_matched_ = 2;
        } else if (in.size() >= i + 1 && in.back() == kClose[0]) {
            close_matched_ = 1;
        }
        return std::string_view::npos;
    }

    std::array<char, std::size_t{16} << 10> stage_;
    std::size_t staged_ = 0;
    std::size_t size_ = 0;
    std::array<char, kRecent> recent_{};
    std::size_t recent_size_ = 0;
    BackTrim tail_;
    Phase phase_ = Phase::Lead;
    std::size_t phase_from_ = 0;
    FrontTrim front_;
    BackTrim speaker_tail_;
    std::size_t open_matched_ = 0;
    std::size_t close_matched_ = 0;
    bool opened_ = false;
    bool closed_ = false;
    std::size_t begin_ = 0;
    std::size_t speaker_from_ = 0;
    std::size_t speaker_to_ = 0;
    std::size_t close_ = 0;
    std::size_t body_from_ = 0;
};

// Writes the bytes [from, to) of the output to `out`.
class Window {
public:
    Window(std::size_t from, std::size_t to, char* out) : from_(from), to_(to), out_(out) {}

    void put(std::string_view piece) {
        if (piece.empty()) return;
        const std::size_t at = pos_;
        pos_ += piece.size();
        if (pos_ <= from_ || at >= to_) return;
        const std::size_t lo = std::max(at, from_);
        const std::size_t hi = std::min(pos_, to_);
        std::memcpy(out_ + (lo - from_), piece.data() + (lo - at), hi - lo);
    }

    // The copies wholly before the window are passed over at once and those wholly inside it
    // written as one fill; the two across its edges go through put.
    void put_repeated(std::string_view piece, std::size_t count) {
        const std::size_t length = piece.size();
        if (length == 0) return;
        if (pos_ < from_) {
            const std::size_t before = std::min(count, (from_ - pos_) / length);
            pos_ += before * length;
            count -= before;
        }
        for (; count > 0 && pos_ < from_; --count) put(piece);
        if (count == 0 || full()) return;
        const std::size_t inside = std::min(count, (to_ - pos_) / length);
        fill_repeated(out_ + (pos_ - from_), piece, inside * length);
        pos_ += inside * length;
        if (count > inside) put(piece);
    }

    bool full() const { return pos_ >= to_; }

private:
    std::size_t from_;
    std::size_t to_;
    char* out_;
    std::size_t pos_ = 0;
};

// The whole output, in a string of its known size.
class Collect {
public:
    explicit Collect(std::size_t size) { large_pages::reserve(text_, size); }
    void put(std::string_view piece) { text_.append(piece); }
    void put_repeated(std::string_view piece, std::size_t count) {
        const std::size_t at = text_.size();
        text_.resize(at + piece.size() * count);
        fill_repeated(text_.data() + at, piece, piece.size() * count);
    }
    static constexpr bool full() { return false; }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// Whether the conversion gives the message itself: it holds nothing the markup reads otherwise
// than as text (an escape, a carriage return, a NUL that ends it) and is well-formed UTF-8, which
// the conversion writes a character at a time as its own bytes (a line break as it is).
bool shows_as_is(std::string_view message) {
    for (const char c : {'#', '\r', '\0'}) {
        if (std::memchr(message.data(), c, message.size()) != nullptr) return false;
    }
    return utf8::is_valid(message);
}

// Where the speaker and the body lie in a whole output.
HostTextRanges whole_ranges(std::string_view output) {
    Shape shape;
    shape.put(output);
    shape.finish();
    return shape.ranges();
}

// A whole output as the two texts, the body cut out in place.
HostMessageTexts cut_whole(std::string output) {
    const HostTextRanges r = whole_ranges(output);
    HostMessageTexts out;
    out.speaker = output.substr(r.speaker_from, r.speaker_to - r.speaker_from);
    output.erase(r.body_to);
    output.erase(0, r.body_from);
    out.body = std::move(output);
    return out;
}

}  // namespace

HostTextRanges host_text_ranges(std::span<const std::string_view> pieces) {
    Shape shape;
    for (const std::string_view piece : pieces) shape.put(piece);
    shape.finish();
    return shape.ranges();
}

HostText::HostText(std::shared_ptr<const MessageSource> source, std::size_t from, std::size_t to)
    : source_(std::move(source)), from_(from), to_(std::max(from, to)) {}

HostText::HostText(std::shared_ptr<const std::string> message, std::size_t from, std::size_t to)
    : shared_(std::move(message)), from_(std::min(from, shared_->size())), to_(std::clamp(to, from_, shared_->size())) {}

namespace {

// Writes the output's bytes the window takes, going over the message again.
void write(const MessageSource& source, Window& window) {
    Expand<Window> expand(source, window);
    markup::walk_runs(*source.message, expand, true);
}

}  // namespace

void HostText::copy_to(char* out) const {
    if (shared_ != nullptr) {
        std::memcpy(out, shared_->data() + from_, to_ - from_);
        return;
    }
    if (source_ == nullptr || from_ == to_) {
        std::memcpy(out, plain_.data(), plain_.size());
        return;
    }
    Window window(from_, to_, out);
    write(*source_, window);
}

std::string HostText::head(std::size_t limit) const {
    if (shared_ != nullptr) return shared_->substr(from_, std::min(limit, to_ - from_));
    if (source_ == nullptr) return plain_.substr(0, limit);
    std::string out(std::min(limit, size()), '\0');
    if (out.empty()) return out;
    Window window(from_, from_ + out.size(), out.data());
    write(*source_, window);
    return out;
}

HostMessageTexts convert_message_for_host(std::shared_ptr<const std::string> message, const ReplaceStrings* strings,
                                          HostTextLimits limits) {
    // A message the markup leaves as it is (plain text, as most are) is its own output: its texts
    // are parts of it, and a long one is shared, not copied.
    if (limits.up_to_message && shows_as_is(*message)) {
        const HostTextRanges r = whole_ranges(*message);
        const auto part = [&](std::size_t from, std::size_t to) {
            return to - from <= limits.part ? HostText(message->substr(from, to - from)) : HostText(message, from, to);
        };
        return {part(r.speaker_from, r.speaker_to), part(r.body_from, r.body_to)};
    }
    auto source = std::make_shared<MessageSource>(std::move(message), strings);
    const std::string& text = *source->message;
    std::size_t size = 0;
    {
        Measure measure(source->texts, source->closed);
        markup::walk_runs(text, measure, true);
        size = measure.size();
    }
    source->texts.seal();
    // An output no larger than the message (markup only shrinks a text; names and strings may
    // grow it past this, rarely by much) is kept whole. A larger one stays compact.
    const std::size_t plain_limit = limits.up_to_message ? std::max(limits.whole, text.size()) : limits.whole;
    if (size <= plain_limit) {
        Collect whole(size);
        Expand<Collect> expand(*source, whole);
        markup::walk_runs(text, expand, true);
        return cut_whole(whole.take());
    }
    Shape shape;
    {
        Expand<Shape> expand(*source, shape);
        markup::walk_runs(text, expand, true);
    }
    shape.finish();
    const HostTextRanges ranges = shape.ranges();
    HostMessageTexts out;
    std::shared_ptr<const MessageSource> shared = std::move(source);
    const auto text_of = [&](std::size_t from, std::size_t to) {
        HostText compact(shared, from, to);
        return compact.size() <= limits.part ? HostText(compact.str()) : compact;
    };
    out.speaker = text_of(ranges.speaker_from, ranges.speaker_to);
    out.body = text_of(ranges.body_from, ranges.body_to);
    return out;
}

HostMessage message_text_for_host(std::string_view message, const ReplaceStrings* strings) {
    HostMessageTexts texts = convert_message_for_host(std::make_shared<const std::string>(message), strings);
    return {texts.speaker.str(), texts.body.str()};
}

}  // namespace corvale::capi
