// The current message as plain text for the host: the speaker and the body, without markup.

#include "message_text.hpp"

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/text/markup.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {

// The character (code point) at byte `i`, by its lead byte.
std::string_view character_at(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return text.substr(i, std::min(len, text.size() - i));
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

// A closed reading: a leading digit n keeps only the n characters after it (0 keeps none).
std::string closed_reading(std::string_view bracket) {
    // Read character by character: only the first few are ever needed.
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

std::string decoded(const Bytes& bytes) { return encoding::decode_auto(bytes); }

// Folds the runs into the host's text as they are parsed: no list of runs is kept, and a long
// text run comes in pieces, so a message as long as a script costs about its own text here.
class HostText final : public markup::RunVisitor {
public:
    explicit HostText(const ReplaceStrings* strings) : strings_(strings) {}

    void run(const MarkupRun& run) override {
        switch (run.kind) {
            case MarkupRun::Kind::Text:
                emit(run.text);
                break;
            case MarkupRun::Kind::NewLine:
                if (!bracket_on_) output += '\n';
                break;
            case MarkupRun::Kind::RubyOpen:
                bracket_on_ = true;
                bracket_.clear();
                break;
            case MarkupRun::Kind::Close:
                if (bracket_on_ && !bracket_.empty()) output += closed_reading(bracket_);
                bracket_.clear();
                bracket_on_ = false;
                break;
            case MarkupRun::Kind::UserString:
                if (strings_ != nullptr && run.number < strings_->user_string_count()) {
                    emit(decoded(strings_->user_string(run.number)));
                }
                break;
            case MarkupRun::Kind::SystemString:
                if (strings_ != nullptr && run.number < strings_->system_string_count()) {
                    emit(decoded(strings_->system_string(run.number)));
                }
                break;
            case MarkupRun::Kind::FamilyName:
                if (strings_ != nullptr) emit(decoded(strings_->family_name()));
                break;
            case MarkupRun::Kind::GivenName:
                if (strings_ != nullptr) emit(decoded(strings_->given_name()));
                break;
            default:
                break;  // styling only
        }
    }

    void finish() {
        if (bracket_on_) output += bracket_;
    }

    std::string output;

private:
    void emit(std::string_view text) {
        if (bracket_on_) {
            bracket_ += text;
        } else {
            output += text;
        }
    }

    const ReplaceStrings* strings_;
    bool bracket_on_ = false;
    std::string bracket_;
};

}  // namespace

HostMessage message_text_for_host(std::string_view message, const ReplaceStrings* strings) {
    HostText host(strings);
    // Markup only shrinks a text; names and strings may grow it past this, rarely by much.
    host.output.reserve(message.size());
    markup::for_each_run(message, host, true);
    host.finish();
    std::string& output = host.output;

    // The parts are cut out of the output in place: a message may be as long as a script.
    const auto cut = [&output](std::string_view part) {
        const auto from = static_cast<std::size_t>(part.data() - output.data());
        const std::size_t length = part.size();
        output.erase(from + length);
        output.erase(0, from);
        return std::move(output);
    };
    const std::string_view trimmed = utf8::trim_space(output);
    static constexpr std::string_view kOpen = "\xE3\x80\x90";   // 【
    static constexpr std::string_view kClose = "\xE3\x80\x91";  // 】
    HostMessage out;
    if (trimmed.substr(0, kOpen.size()) == kOpen) {
        const auto close = trimmed.find(kClose, kOpen.size());
        if (close != std::string_view::npos) {
            out.speaker = std::string(utf8::trim_space(trimmed.substr(kOpen.size(), close - kOpen.size())));
            out.body = cut(utf8::trim_space(trimmed.substr(close + kClose.size())));
            return out;
        }
    }
    out.body = cut(trimmed);
    return out;
}

}  // namespace corvale::capi
