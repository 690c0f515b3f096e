/*
 * Builds engine errors and turns them into text for people. Each factory stores a kind with the
 * data that kind needs, and display() later switches on the kind to choose a prefix and the data
 * to show. An OS error carries just its number until display() looks up the wording. Equality
 * compares the stored parts, not the displayed text.
 */
#include "corvale/core/error.hpp"

#include <cstring>

#include "corvale/core/bytes.hpp"
#include "corvale/core/encoding.hpp"

namespace corvale {

// Does not read errno itself, so the caller must save the number before another call can change
// it.
EngineError EngineError::io_errno(int os_error) {
    EngineError error(Kind::Io, {});
    error.os_error_ = os_error;
    // display() tests this flag rather than the number, so even code 0 is shown as an OS error.
    error.has_os_error_ = true;
    return error;
}

EngineError EngineError::io(std::string message) { return {Kind::Io, std::move(message)}; }

EngineError EngineError::not_found(std::string name) { return {Kind::NotFound, std::move(name)}; }

EngineError EngineError::invalid_game_root(std::string path) {
    return {Kind::InvalidGameRoot, std::move(path)};
}

EngineError EngineError::invalid_format(const char* format_kind, std::string message) {
    EngineError error(Kind::InvalidFormat, std::move(message));
    error.format_kind_ = format_kind;
    return error;
}

EngineError EngineError::unsupported(std::string message) {
    return {Kind::Unsupported, std::move(message)};
}

EngineError EngineError::script(std::uint64_t position, std::string message) {
    EngineError error(Kind::Script, std::move(message));
    error.position_ = position;
    return error;
}

EngineError EngineError::audio(std::string message) { return {Kind::Audio, std::move(message)}; }

EngineError EngineError::save_data(std::string message) {
    return {Kind::SaveData, std::move(message)};
}

EngineError EngineError::message(std::string message) {
    return {Kind::Message, std::move(message)};
}

namespace {

std::string os_error_text(int os_error) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(os_error, buffer, sizeof buffer);
    // The text may lie in the local buffer, so it is copied into a string before returning.
    return std::string(text) + " (os error " + std::to_string(os_error) + ")";
}

// Paths are bytes; show them the way the platform's path display does.
std::string path_display(const std::string& path) {
    std::string out;
    std::size_t start = 0;
    // decode_with stops at NUL; a path cannot hold one, but keep every byte visible anyway.
    while (start <= path.size()) {
        // Each pass decodes one piece up to the next NUL and puts the NUL back: "a\0b" gives "a",
        // NUL, then "b". After a trailing NUL, start equals the size and the last piece is empty.
        std::size_t nul = path.find('\0', start);
        std::size_t end = nul == std::string::npos ? path.size() : nul;
        out += encoding::decode_with(TextEncoding::Utf8,
                                     as_bytes(std::string_view(path).substr(start, end - start)));
        if (nul == std::string::npos) break;
        out += '\0';
        start = nul + 1;
    }
    return out;
}

}  // namespace

std::string EngineError::display() const {
    switch (kind_) {
        case Kind::Io:
            return "I/O error: " + (has_os_error_ ? os_error_text(os_error_) : text_);
        case Kind::NotFound:
            return "file not found: " + text_;
        case Kind::InvalidGameRoot:
            // The path is stored as raw bytes and needs decoding here; the other kinds append
            // their text as stored.
            return "invalid game root: " + path_display(text_);
        case Kind::InvalidFormat:
            return "invalid binary format (" + std::string(format_kind()) + "): " + text_;
        case Kind::Unsupported:
            return "unsupported format or feature: " + text_;
        case Kind::Script:
            return "script error at pc=" + std::to_string(position_) + ": " + text_;
        case Kind::Audio:
            return "audio error: " + text_;
        case Kind::SaveData:
            return "save data error: " + text_;
        case Kind::Message:
            return text_;
    }
    // Reached only if kind_ holds none of the values above.
    return text_;
}

// io_errno(2) and an io() error that displays the same words are unequal, since their text and
// flag differ.
bool operator==(const EngineError& a, const EngineError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_ && a.format_kind() == b.format_kind() &&
           a.position_ == b.position_ && a.os_error_ == b.os_error_ &&
           a.has_os_error_ == b.has_os_error_;
}

}  // namespace corvale
