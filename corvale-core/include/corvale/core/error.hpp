#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvale {

// The one error type of the engine. Every fallible operation in every component returns it
// (through Result<T>); the host boundary turns it into its display text.
class EngineError {
public:
    // Variant order is part of the contract (it is the order the host-facing code reports).
    enum class Kind : std::uint8_t {
        Io,
        NotFound,
        InvalidGameRoot,
        InvalidFormat,
        Unsupported,
        Script,
        Audio,
        SaveData,
        Message,
    };

    // An I/O failure as the platform reported it: an OS error number, or a kind message.
    static EngineError io_errno(int os_error);
    static EngineError io(std::string message);
    static EngineError not_found(std::string name);
    // The path is kept as the platform's bytes; display replaces invalid UTF-8 with U+FFFD.
    static EngineError invalid_game_root(std::string path);
    // `format_kind` must be static text ("gtb", "dwq/png", ...): it is not owned.
    static EngineError invalid_format(const char* format_kind, std::string message);
    static EngineError unsupported(std::string message);
    static EngineError script(std::uint64_t position, std::string message);
    static EngineError audio(std::string message);
    static EngineError save_data(std::string message);
    static EngineError message(std::string message);

    Kind kind() const { return kind_; }
    // The variant's text payload: name, path, message (empty for an OS-errno Io error).
    const std::string& text() const { return text_; }
    // InvalidFormat only; empty otherwise.
    std::string_view format_kind() const { return format_kind_ ? format_kind_ : ""; }
    // Script only.
    std::uint64_t position() const { return position_; }
    // Io only: the OS error number, 0 when the failure was given as a message.
    int os_error() const { return os_error_; }
    // Io only: whether the failure is an OS error number (which may itself be 0).
    bool has_os_error() const { return has_os_error_; }

    // The display text, the only printed form of an error.
    std::string display() const;

    // The script runner widens a script error's message with its context.
    void set_text(std::string text) { text_ = std::move(text); }

    friend bool operator==(const EngineError& a, const EngineError& b);

private:
    EngineError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
    const char* format_kind_ = nullptr;
    std::uint64_t position_ = 0;
    int os_error_ = 0;
    bool has_os_error_ = false;
};

}  // namespace corvale
