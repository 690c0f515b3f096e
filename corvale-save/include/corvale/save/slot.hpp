#pragma once

// A save slot: one chunk file per slot number ("data{n}.sav"), read by chunk code. It holds the
// game status, a small picture of the screen, the variables, the effect layers with their
// picture names, the message texts, the backlog and optional parts; every word the engine does
// not use is kept as read and written back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/core/result.hpp"
#include "corvale/save/save_path.hpp"
#include "corvale/save/save_storage.hpp"
#include "corvale/save/time_block.hpp"

namespace corvale {

// The GAMESTATUS record, in file order. The engine's uses of the words are named in
// `GameStatus` accessors; everything else is kept as read.
struct GameStatus {
    static constexpr std::size_t kSize = 8080;
    static constexpr std::size_t kReturnPositions = 255;

    TimeBlock saved_at;
    std::array<std::int32_t, 24> s{0, 0, 0, 0, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0};
    std::array<std::int32_t, 4> t{};
    std::array<std::int32_t, 8> u{1, 0, 0, 0, 0, 0, 0, 0};
    std::array<std::int32_t, 128> list_a{};
    std::array<std::int32_t, 4> v{};
    std::array<std::int32_t, 128> list_b{};
    std::array<std::string, 8> texts64;
    std::string text32;
    std::string text16_1;
    std::string text16_2;
    std::string script_name;  // 16 bytes
    std::array<std::uint8_t, 16> raw{};
    std::array<std::uint16_t, 16> p{};
    std::array<std::int32_t, 16> w{};
    std::int32_t depth = 0;
    std::array<std::int32_t, kReturnPositions> list_c{};
    std::int32_t word_d = 0;
    std::array<std::int32_t, kReturnPositions> list_d{};
    std::int32_t word_e = 0;
    std::array<std::int32_t, kReturnPositions> list_e{};
    std::int32_t word_f = 0;
    std::array<std::int32_t, kReturnPositions> list_f{};
    std::array<std::int32_t, 4> x{};
    std::array<std::string, 8> texts256;

    // What the engine keeps where:
    //   S4 mode to enter after loading (script numbering)   S5 save number
    //   S8 suspended script count                          S20 music number
    //   S23 the four voice-set counters, a byte each       V0..V2 automatic message, cannot click, cannot skip
    //   W0 statement position                              W4 configuration mask
    //   W12, W13 window and cursor numbers                 W14 mouse number
    //   P0..P15 per-layer variation numbers (k low byte, k + 16 high byte)
    //   depth and list C the return stack
    std::int32_t& mode() { return s[4]; }
    std::int32_t& save_number() { return s[5]; }
    std::int32_t mode() const { return s[4]; }
    std::int32_t save_number() const { return s[5]; }

    static GameStatus read(ByteView payload);
    void write(Bytes& out) const;

    friend bool operator==(const GameStatus&, const GameStatus&) = default;
};

// One effect layer as a slot keeps it; the engine converts it to and from its live layer.
struct SavedLayer {
    using Rect = corvale::Rect;
    bool enabled = false;
    std::int32_t picture = -1;
    std::int32_t kind = 0;
    std::array<Rect, 6> rects{};
    std::int32_t count = 0;
    std::int32_t total = 0;
    std::array<std::int32_t, 224> params{};
    bool background = false;
    std::int32_t prev_kind = 0;

    friend bool operator==(const SavedLayer&, const SavedLayer&) = default;
};

// The backlog as saved.
struct SavedLog {
    static constexpr std::size_t kEntries = 256;
    static constexpr std::size_t kShortTexts = 2048;
    static constexpr std::size_t kSize = 295976;

    // H1 the entry count, H0 and H3 the count mod 256, H2 1; H4..H9 kept.
    std::array<std::int32_t, 10> header{0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // Red in the low byte, then green, then blue.
    std::vector<std::uint32_t> colours = std::vector<std::uint32_t>(kEntries, 0);
    std::vector<std::string> texts = std::vector<std::string>(kEntries);
    std::vector<std::string> short_texts = std::vector<std::string>(kShortTexts);

    static SavedLog new_empty() { return SavedLog{}; }
    static SavedLog read(ByteView payload);
    void write(Bytes& out) const;

    friend bool operator==(const SavedLog&, const SavedLog&) = default;
};

struct SlotThumbnail {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(132 * 100, 0);
    std::array<std::int32_t, 2> words{};
    std::uint32_t width = 132;
    std::uint32_t height = 100;

    friend bool operator==(const SlotThumbnail&, const SlotThumbnail&) = default;
};

// The short read of a slot that the save and load screens list.
struct SlotSummary {
    std::string identifier;
    std::array<std::int32_t, 8> info{};
    GameStatus status;
    SlotThumbnail thumbnail{{}, {}, 0, 0};
};

struct GameSave {
    // The largest slot file read. A real one, thumbnail and backlog included, holds well under
    // a megabyte; a larger file is refused ("file too large") before any of it is read.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{32} << 20;
    static constexpr std::size_t kVariables = 2224;
    static constexpr std::size_t kSmallVariables = 1024;
    static constexpr std::size_t kLayers = 32;
    static constexpr std::size_t kMessages = 64;
    // Extension codes 100 + k; larger k are refused rather than allocated.
    static constexpr std::int32_t kMaxExtension = 4096;

    std::string identifier = "CVLSAVEDATA";
    GameStatus status;
    SlotThumbnail thumbnail;
    std::vector<std::int32_t> variables = std::vector<std::int32_t>(kVariables, 0);
    std::int32_t large_variables = 1;
    std::vector<SavedLayer> layers = std::vector<SavedLayer>(kLayers);
    std::vector<std::string> layer_files = std::vector<std::string>(kLayers);
    std::vector<std::string> messages = std::vector<std::string>(kMessages);
    std::vector<Bytes> extensions;
    std::optional<std::vector<std::int32_t>> omake_class;
    std::optional<std::vector<std::int32_t>> cut_in;
    std::optional<SavedLog> log;
    std::uint64_t slot = 0;
    // INFO as last read: chunk count, kept word, extension count, the three presence flags, and
    // a kept 64-bit value (low word first).
    std::array<std::int32_t, 8> info{};
    TimeBlock stamp;

    static GameSave new_default() { return GameSave{}; }
    static std::string file_name(std::uint64_t slot);
    static std::string path(const SavePathPrefix& prefix, std::uint64_t slot);

    static Result<GameSave> read(ByteView bytes);
    static Bytes write(const GameSave& save);
    static Result<SlotSummary> read_header(ByteView bytes);
    // The same read into `out`, whose thumbnail keeps its pixel memory: a screen that re-lists
    // its page hands over the pixels of the page before instead of freeing them and touching
    // fresh memory for every slot.
    static Status read_header_into(ByteView bytes, SlotSummary& out);
    // How many of a slot file's first bytes the header read needs (see `chunk::walk_length`).
    static std::uint64_t header_length(ByteView head);
    // The header read of a slot's file, reading only as far as it needs: a page of slots costs
    // what it shows, however large the files behind it.
    static Status load_header_into(const SavePathPrefix& prefix, const SaveStorage& storage, std::uint64_t slot,
                                   SlotSummary& out);
    static Result<GameSave> load_slot(const SavePathPrefix& prefix, const SaveStorage& storage, std::uint64_t slot);
    static Status save_slot(const SavePathPrefix& prefix, const SaveStorage& storage, std::uint64_t slot,
                            GameSave& save, const TimeBlock& when);

    static Result<SlotThumbnail> read_thumbnail(ByteView payload);
    static Status read_thumbnail_into(ByteView payload, SlotThumbnail& out);
    // Fills the variables and the flag from a GAMEVAR payload.
    void read_vars(ByteView payload);
    static Result<SavedLayer> read_effect_layer(ByteView record);
    static Result<SavedLayer> read_old_effect_layer(ByteView record);
    static Result<std::vector<SavedLayer>> read_effect_layers(ByteView payload);
};

namespace slot {
// A listed entry's present flag when the listing has the slot, else whether its file exists.
bool slot_exists(std::optional<bool> listed_present, std::uint64_t slot, const SavePathPrefix& prefix,
                 const SaveStorage& storage);
}  // namespace slot

}  // namespace corvale
