// The host's plain text of a message: whatever the message and the strings it names, the texts
// the conversion keeps (plain, or compact and written again at each copy) are those the first
// conversion gave, kept below as the reference; and so are they after the game changes its
// strings. Where the speaker and the body lie is also checked apart, on any bytes cut anywhere.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/text/markup.hpp"
#include "message_text.hpp"

namespace reference {
using namespace corvale;

// The lead byte gives the length; a stray continuation byte counts as one character and a cut
// sequence is clipped to what is left. With i inside the text the result is never empty, which
// closed_reading needs to move forward.
std::string_view character_at(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return text.substr(i, std::min(len, text.size() - i));
}

// Accepts ASCII digits and the full-width ones, whose UTF-8 form is EF BC 90 to EF BC 99: EF BC 93
// gives 3. The last byte is made unsigned because a signed char would hold it as a negative
// number.
std::optional<int> digit_value(std::string_view ch) {
    if (ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9') return ch[0] - '0';
    if (ch.size() == 3 && ch[0] == '\xEF' && ch[1] == '\xBC') {
        const auto last = static_cast<unsigned char>(ch[2]);
        if (last >= 0x90 && last <= 0x99) return last - 0x90;
    }
    return std::nullopt;
}

// A leading digit says how many of the following characters to keep: "2漢字かんじ" gives "漢字". Only one
// digit is read, so "12ab" gives "2"; "0ab" gives nothing and "5ab" stops at the end with "ab".
// Without a digit the text is kept whole. The bracket must not be empty.
std::string closed_reading(std::string_view bracket) {
    const std::string_view lead = character_at(bracket, 0);
    const auto n = digit_value(lead);
    if (!n) return std::string(bracket);
    std::string out;
    std::size_t at = lead.size();
    for (int i = 0; i < *n && at < bracket.size(); ++i) {
        const std::string_view ch = character_at(bracket, at);
        out += ch;
        at += ch.size();
    }
    return out;
}

// The whole output, every string decoded where it is named, a reading held until it closes.
std::string output(std::string_view message, const ReplaceStrings* strings) {
    std::string out;
    bool bracket_on = false;
    std::string bracket;
    // While a reading is open all text goes to the bracket, names and strings included, so the
    // digit that closed_reading looks for may come from a substituted string.
    const auto emit = [&](std::string_view text) { (bracket_on ? bracket : out) += text; };
    const auto decoded = [](const Bytes& bytes) { return encoding::decode_auto(bytes); };
    for (const MarkupRun& run : markup::parse_runs(message)) {
        switch (run.kind) {
            case MarkupRun::Kind::Text: emit(run.text); break;
            case MarkupRun::Kind::NewLine:
                // A line break inside a reading is dropped.
                if (!bracket_on) out += '\n';
                break;
            case MarkupRun::Kind::RubyOpen:
                // Opening again before a close throws away what the first reading held.
                bracket_on = true;
                bracket.clear();
                break;
            case MarkupRun::Kind::Close:
                // A close with no open reading adds nothing, and the empty test keeps
                // closed_reading from being given an empty text.
                if (bracket_on && !bracket.empty()) out += closed_reading(bracket);
                bracket.clear();
                bracket_on = false;
                break;
            case MarkupRun::Kind::UserString:
                // A number past the end of the strings, or no strings at all, adds nothing to the
                // output.
                if (strings != nullptr && run.number < strings->user_string_count())
                    emit(decoded(strings->user_string(run.number)));
                break;
            case MarkupRun::Kind::SystemString:
                if (strings != nullptr && run.number < strings->system_string_count())
                    emit(decoded(strings->system_string(run.number)));
                break;
            case MarkupRun::Kind::FamilyName:
                if (strings != nullptr) emit(decoded(strings->family_name()));
                break;
            case MarkupRun::Kind::GivenName:
                if (strings != nullptr) emit(decoded(strings->given_name()));
                break;
            default: break;
        }
    }
    // A reading never closed is written as it stands, digit included: "2漢字" stays so, where a
    // close would have left "漢字".
    if (bracket_on) out += bracket;
    return out;
}

// An empty speaker stands both for a message without a name and for one whose name brackets hold
// only space.
struct Parts {
    std::string speaker;
    std::string body;
};

// "【Ann】 Hi" gives speaker "Ann" and body "Hi". The opening bracket must come first after trimming
// and have a closing one after it; otherwise the whole trimmed text is the body.
Parts cut(std::string_view output) {
    static constexpr std::string_view kOpen = "\xE3\x80\x90";
    static constexpr std::string_view kClose = "\xE3\x80\x91";
    const std::string_view trimmed = utf8::trim_space(output);
    if (trimmed.substr(0, kOpen.size()) == kOpen) {
        // The first closing bracket ends the name, so later brackets stay in the body.
        const auto close = trimmed.find(kClose, kOpen.size());
        if (close != std::string_view::npos) {
            return {std::string(utf8::trim_space(trimmed.substr(kOpen.size(), close - kOpen.size()))),
                    std::string(utf8::trim_space(trimmed.substr(close + kClose.size())))};
        }
    }
    return {"", std::string(trimmed)};
}

}  // namespace reference

namespace {
using namespace corvale;
using corvale::capi::HostText;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Every way the host reads a text gives the same bytes.
void check_text(const HostText& text, const std::string& expected) {
    check(text.size() == expected.size());
    check(text.str() == expected);
    // The spare last byte must keep its 0x7F, which shows that copy_to writes exactly size() bytes
    // and no terminator.
    std::string copy(expected.size() + 1, '\x7F');
    text.copy_to(copy.data());
    check(copy.substr(0, expected.size()) == expected && copy.back() == '\x7F');
    // Heads are counted in bytes and may end inside a character. For a text shorter than the head,
    // substr gives all of it, and head must do the same.
    for (const std::size_t head : {std::size_t{0}, std::size_t{1}, std::size_t{7}, expected.size() / 2}) {
        check(text.head(head) == expected.substr(0, head));
    }
}

void set_string(ReplaceStrings& strings, std::uint8_t which, std::string_view text) {
    // The remainder by 4 picks the kind of string and the rest picks one of 12 slots: 21 gives
    // system string 5, as 21 % 4 is 1 and 21 / 4 is 5.
    switch (which % 4) {
        case 0: strings.set_user_string(which / 4 % 12, text); break;
        case 1: strings.set_system_string(which / 4 % 12, text); break;
        case 2: strings.set_family_name(text); break;
        default: strings.set_given_name(text); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    ReplaceStrings strings;
    const int set = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < set; ++i) {
        const auto which = in.ConsumeIntegral<std::uint8_t>();
        set_string(strings, which, in.ConsumeRandomLengthString(40));
    }
    const std::string message = in.ConsumeRandomLengthString(4096);
    const auto later = in.ConsumeIntegral<std::uint8_t>();
    const std::string later_text = in.ConsumeRandomLengthString(40);

    // The second pass has no strings, so runs that name one must add nothing. The casts give both
    // list items the same pointer type, which the loop's list needs.
    for (const ReplaceStrings* names : {static_cast<const ReplaceStrings*>(&strings), static_cast<const ReplaceStrings*>(nullptr)}) {
        const reference::Parts expected = reference::cut(reference::output(message, names));
        const capi::HostMessage plain = capi::message_text_for_host(message, names);
        check(plain.speaker == expected.speaker && plain.body == expected.body);

        // Compact whatever the size, written by reading the message again; then the game changes
        // a string: the texts stay.
        {
            // The change is made on a copy because the original strings are used again for the
            // conversion further down, whose expected texts come from before the change.
            ReplaceStrings changing = names != nullptr ? *names : ReplaceStrings{};
            const auto shared = std::make_shared<const std::string>(message);
            const capi::HostMessageTexts compact = capi::convert_message_for_host(
                shared, names != nullptr ? &changing : nullptr, capi::HostTextLimits{0, false, 0});
            // This must fall between the conversion and the checks: texts that looked the strings
            // up again when copied would now show the new value. In the pass without strings the
            // conversion never saw this copy.
            set_string(changing, later, later_text);
            check_text(compact.speaker, expected.speaker);
            check_text(compact.body, expected.body);
        }
        // Kept whole up to the message's size with no other allowance, or compact past it.
        const capi::HostMessageTexts upto = capi::convert_message_for_host(
            std::make_shared<const std::string>(message), names, capi::HostTextLimits{0, true, 0});
        check_text(upto.speaker, expected.speaker);
        check_text(upto.body, expected.body);
    }

    // The ranges alone, on the rest of the input as bytes cut into pieces at the given sizes.
    const std::string bytes = in.ConsumeRandomLengthString(512);
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A size of 0 gives an empty piece and does not advance, but each draw uses up input; once
        // that runs out the rest becomes one piece, so the loop ends.
        const std::size_t n = in.remaining_bytes() > 0 ? in.ConsumeIntegralInRange<std::size_t>(0, 9) : bytes.size();
        pieces.push_back(std::string_view(bytes).substr(at, n));
        at += pieces.back().size();
    }
    // The ranges are byte offsets into the joined pieces, so a bracket or space split between two
    // pieces must be found as if the text were whole.
    const capi::HostTextRanges ranges = capi::host_text_ranges(pieces);
    const reference::Parts parts = reference::cut(bytes);
    // Order and bounds are checked before the substr calls, where a start past the end would throw
    // and a reversed range would wrap to a huge length.
    check(ranges.speaker_from <= ranges.speaker_to && ranges.speaker_to <= bytes.size());
    check(ranges.body_from <= ranges.body_to && ranges.body_to <= bytes.size());
    check(bytes.substr(ranges.speaker_from, ranges.speaker_to - ranges.speaker_from) == parts.speaker);
    check(bytes.substr(ranges.body_from, ranges.body_to - ranges.body_from) == parts.body);
    return 0;
}
