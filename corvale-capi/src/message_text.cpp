// The current message as plain text for the host: the speaker and the body, without markup.

#include "message_text.hpp"

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/text/markup.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {

// Splits UTF-8 text into characters (code points) by their lead bytes.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        len = std::min(len, text.size() - i);
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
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
    const auto chars = characters(bracket);
    const auto n = digit_value(chars.front());
    if (!n) return std::string(bracket);
    std::string out;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(*n) && i < chars.size(); ++i) out += chars[i];
    return out;
}

std::string decoded(const Bytes& bytes) { return encoding::decode_auto(bytes); }

}  // namespace

HostMessage message_text_for_host(std::string_view message, const ReplaceStrings* strings) {
    std::string output;
    bool bracket_on = false;
    std::string bracket;
    auto emit = [&](std::string_view text) {
        if (bracket_on) {
            bracket += text;
        } else {
            output += text;
        }
    };
    for (const MarkupRun& run : markup::parse_runs(message)) {
        switch (run.kind) {
            case MarkupRun::Kind::Text:
                emit(run.text);
                break;
            case MarkupRun::Kind::NewLine:
                if (!bracket_on) output += '\n';
                break;
            case MarkupRun::Kind::RubyOpen:
                bracket_on = true;
                bracket.clear();
                break;
            case MarkupRun::Kind::Close:
                if (bracket_on && !bracket.empty()) output += closed_reading(bracket);
                bracket.clear();
                bracket_on = false;
                break;
            case MarkupRun::Kind::UserString:
                if (strings != nullptr && run.number < strings->user_string_count()) {
                    emit(decoded(strings->user_string(run.number)));
                }
                break;
            case MarkupRun::Kind::SystemString:
                if (strings != nullptr && run.number < strings->system_string_count()) {
                    emit(decoded(strings->system_string(run.number)));
                }
                break;
            case MarkupRun::Kind::FamilyName:
                if (strings != nullptr) emit(decoded(strings->family_name()));
                break;
            case MarkupRun::Kind::GivenName:
                if (strings != nullptr) emit(decoded(strings->given_name()));
                break;
            default:
                break;  // styling only
        }
    }
    if (bracket_on) output += bracket;

    const std::string_view trimmed = utf8::trim_space(output);
    static constexpr std::string_view kOpen = "\xE3\x80\x90";   // 【
    static constexpr std::string_view kClose = "\xE3\x80\x91";  // 】
    HostMessage out;
    if (trimmed.substr(0, kOpen.size()) == kOpen) {
        const auto close = trimmed.find(kClose, kOpen.size());
        if (close != std::string_view::npos) {
            out.speaker = std::string(utf8::trim_space(trimmed.substr(kOpen.size(), close - kOpen.size())));
            out.body = std::string(utf8::trim_space(trimmed.substr(close + kClose.size())));
            return out;
        }
    }
    out.body = std::string(trimmed);
    return out;
}

}  // namespace corvale::capi
