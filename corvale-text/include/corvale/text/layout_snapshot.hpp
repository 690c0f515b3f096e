#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale {

// Where the engine drew the text of the last frame, for the host's accessibility, translation
// and selection features: blocks of UTF-8 text with one box per glyph cluster.

// One box: bytes [s, e) of the block text, and its frame-buffer rectangle (w and h at least 1).
struct GlyphCluster {
    std::uint32_t s = 0;
    std::uint32_t e = 0;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

enum class TextRole : std::uint8_t { Dialogue = 0, Speaker = 1, Choice = 2, Ui = 3 };
enum class WritingMode : std::uint8_t { Ltr = 0, Rtl = 1, VerticalRl = 2 };

struct LayoutBlock {
    std::string block_id;  // at most 64 bytes
    std::string text;      // at most 8192 bytes, never empty
    std::vector<GlyphCluster> clusters;  // at most 2048, never empty
    TextRole role = TextRole::Dialogue;
    WritingMode writing_mode = WritingMode::Ltr;
};

// The blocks one engine frame recorded, with the frame-buffer size.
struct LayoutCapture {
    static constexpr std::size_t kMaxBlocks = 64;
    static constexpr std::size_t kMaxTextBytes = 8192;
    static constexpr std::size_t kMaxIdBytes = 64;
    static constexpr std::size_t kMaxClusters = 2048;

    std::vector<LayoutBlock> blocks;
    std::uint32_t canvas_width = 0;
    std::uint32_t canvas_height = 0;

    // Adds a block, or replaces the block with the same id in place. Texts and ids are cut at
    // character boundaries, clusters that do not describe a character range of the kept text
    // or have a non-finite coordinate are dropped; a block left without text or clusters, or a
    // 65th new id, is not recorded. Copies into storage kept from earlier frames.
    void record(std::string_view id, TextRole role, WritingMode writing_mode, std::string_view text,
                const std::vector<GlyphCluster>& clusters);

    // Empties the capture for a new frame of the given size. The blocks' strings and cluster
    // lists are kept aside and reused by later records, so a frame that records what the last
    // one did takes no memory.
    void restart(std::uint32_t width, std::uint32_t height);

private:
    std::vector<LayoutBlock> spare_;
};

// The last published capture, shared by reference count between the text renderer (engine
// thread) and the host's copy entry (any thread), behind its own lock.
class LayoutSnapshot {
public:
    static constexpr std::size_t kMaxDocumentBytes = 0x40000;

    // Replaces the published layout with a copy of the capture's, into the storage of the
    // layout it replaces; the sequence advances only when the content changed.
    void publish(const LayoutCapture& capture);
    // (sequence, has content), advancing the sequence when the digest changed.
    std::pair<std::uint64_t, bool> update_sequence();
    // Writes the JSON document and a terminating NUL into `buffer`. Returns the length when
    // copied or when no buffer is given, 0 when there is no content (an empty string is
    // stored), -2 when the buffer is too small (an empty string is stored when capacity > 0)
    // and -1 when the snapshot cannot be read.
    std::int32_t copy_json(std::uint64_t* sequence_out, std::uint8_t* buffer, std::size_t capacity);

    // The host's "text_layout_tracking" setting, kept beside the snapshot; nothing reads it.
    std::atomic<bool> tracking{true};

private:
    std::pair<std::uint64_t, bool> update_sequence_locked();
    const std::string& json_locked();

    std::mutex mutex_;
    // Set when a failure escaped while the lock was held: the content may be half-updated, so
    // it is never read again.
    bool broken_ = false;
    std::vector<LayoutBlock> blocks_;
    std::uint32_t canvas_width_ = 0;
    std::uint32_t canvas_height_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint64_t digest_ = 0;
    bool had_content_ = false;
    std::optional<std::string> cached_json_;
    std::uint64_t cached_sequence_ = 0;
};

namespace layout {

const char* role_name(TextRole role);
const char* writing_mode_name(WritingMode mode);

// Appends `text` as a JSON string literal (controls escaped, everything else as its bytes).
void write_json_string(std::string& out, std::string_view text);

}  // namespace layout
}  // namespace corvale
