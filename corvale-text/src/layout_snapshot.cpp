/*
 * Turns the text blocks recorded for a frame into a JSON document with a sequence number that
 * tells readers when the content has changed. LayoutCapture filters and stores the blocks without
 * locking; publish copies them into the snapshot under its mutex, and copy_json reads them under
 * the same mutex. A hash of the content decides whether the number moves, and the document is
 * rebuilt only when its cache is stale. An exception during either operation marks the snapshot
 * broken, and from then on publishing does nothing and reading returns -1.
 */
#include "corvale/text/layout_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace corvale {
namespace {

// A UTF-8 continuation byte has the form 10xxxxxx, and a character starts at any other byte. The
// end of the text counts as a boundary; positions beyond it do not.
bool is_boundary(std::string_view text, std::size_t at) {
    return at == 0 || at == text.size() ||
           (at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80);
}

// The length of `text` cut to at most `limit` bytes without splitting a character.
std::size_t cut_length(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // For a one-byte letter followed by a two-byte one and a limit of 2, position 2 is a
    // continuation byte, so the cut moves back to 1.
    std::size_t at = limit;
    while (at > 0 && !is_boundary(text, at)) --at;
    return at;
}

// A coordinate at tenths of a pixel, rounded half away from zero; saturating so that absurd
// values cannot overflow.
std::int64_t tenths(double value) {
    // 12.34 gives 123 and -0.25 gives -3. NaN and infinities become 0, and the bound of 9.0e18
    // lies inside the 64-bit range, so the cast is defined.
    if (!std::isfinite(value)) return 0;
    const double scaled = std::round(value * 10.0);
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(scaled, -kLimit, kLimit));
}

void write_tenths(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "0.0";
        return;
    }
    // Rounds as tenths() does, so that the printed digit agrees with the hashed one: 12.34 prints
    // as 12.3. Testing the rounded value also turns -0.04 into 0.0 instead of -0.0.
    const double scaled = std::round(static_cast<double>(value) * 10.0);
    if (scaled == 0.0) {  // also -0
        out += "0.0";
        return;
    }
    char text[64];
    // The largest float has 39 digits before the point, so sign, digits and fraction fit in the
    // buffer.
    const int length = std::snprintf(text, sizeof text, "%.1f", scaled / 10.0);
    if (length > 0) out.append(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1));
}

// 64-bit FNV-1a, fed one byte at a time. It detects changes and is no proof of equality.
class Fnv1a {
public:
    void bytes(std::string_view data) {
        for (char c : data) byte(static_cast<std::uint8_t>(c));
    }
    void number(std::uint64_t value) {
        // Low byte first, whatever the machine's byte order.
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // Strings carry their length, so that ("ab", "c") and ("a", "bc") differ.
    void text(std::string_view data) {
        number(data.size());
        bytes(data);
    }
    std::uint64_t value() const { return hash_; }

private:
    void byte(std::uint8_t b) {
        hash_ ^= b;
        hash_ *= 0x100000001b3ull;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

namespace layout {

const char* role_name(TextRole role) {
    switch (role) {
        case TextRole::Dialogue: return "dialogue";
        case TextRole::Speaker: return "speaker";
        case TextRole::Choice: return "choice";
        case TextRole::Ui: return "ui";
    }
    // Reached only by a value outside the enumeration, which is reported as ui.
    return "ui";
}

const char* writing_mode_name(WritingMode mode) {
    switch (mode) {
        case WritingMode::Ltr: return "ltr";
        case WritingMode::Rtl: return "rtl";
        case WritingMode::VerticalRl: return "vertical_rl";
    }
    return "ltr";
}

void write_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes would be negative and pass the test for control
        // characters below; as unsigned values they are copied unchanged.
        const auto c = static_cast<std::uint8_t>(ch);
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

}  // namespace layout

void LayoutCapture::record(std::string_view id, TextRole role, WritingMode writing_mode, std::string_view text,
                           const std::vector<GlyphCluster>& clusters) {
    if (text.empty() || clusters.empty()) return;
    // The text is cut before the clusters are checked, so clusters that reach past the cut are
    // rejected by their end offset.
    text = text.substr(0, cut_length(text, kMaxTextBytes));
    id = id.substr(0, cut_length(id, kMaxIdBytes));
    // Only the first clusters count, up to the limit.
    const std::size_t considered = std::min(clusters.size(), kMaxClusters);
    const auto kept = [&](const GlyphCluster& cluster) {
        if (cluster.s >= cluster.e || cluster.e > text.size()) return false;
        if (!is_boundary(text, cluster.s) || !is_boundary(text, cluster.e)) return false;
        return std::isfinite(cluster.x) && std::isfinite(cluster.y) && std::isfinite(cluster.w) &&
               std::isfinite(cluster.h);
    };
    const auto first = clusters.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(considered);
    // Leaves before anything is touched, so a call with no usable cluster keeps the block already
    // stored under this id.
    if (std::none_of(first, last, kept)) return;

    const auto fill = [&](LayoutBlock& block) {
        block.role = role;
        block.writing_mode = writing_mode;
        block.text.assign(text);
        block.clusters.clear();
        for (auto it = first; it != last; ++it) {
            if (!kept(*it)) continue;
            GlyphCluster cluster = *it;
            // Raises zero and negative extents to one pixel.
            cluster.w = std::max(cluster.w, 1.0f);
            cluster.h = std::max(cluster.h, 1.0f);
            block.clusters.push_back(cluster);
        }
    };
    // A repeated id replaces its block in place and keeps its position. Ids are compared after
    // cutting, so two that differ only beyond the limit share a block.
    for (LayoutBlock& block : blocks) {
        if (block.block_id == id) {
            fill(block);
            return;
        }
    }
    // A full capture refuses new ids, while known ones were already updated above.
    if (blocks.size() >= kMaxBlocks) return;
    LayoutBlock block;
    // A spare block brings its allocated storage along; the id and fill() overwrite its old
    // contents.
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    block.block_id.assign(id);
    fill(block);
    blocks.push_back(std::move(block));
}

void LayoutCapture::restart(std::uint32_t width, std::uint32_t height) {
    canvas_width = width;
    canvas_height = height;
    // Blocks are kept as spares, so the next frame can fill them without allocating anew.
    for (LayoutBlock& block : blocks) spare_.push_back(std::move(block));
    blocks.clear();
}

void LayoutSnapshot::publish(const LayoutCapture& capture) {
    std::lock_guard lock(mutex_);
    if (broken_) return;
    try {
        // Copy assignment keeps each string's and list's storage when it is large enough.
        blocks_.resize(capture.blocks.size());
        for (std::size_t i = 0; i < blocks_.size(); ++i) blocks_[i] = capture.blocks[i];
        canvas_width_ = capture.canvas_width;
        canvas_height_ = capture.canvas_height;
        // The cached document describes the old blocks and may hold the wrong content even before
        // the sequence is compared.
        cached_json_.reset();
        // Counting at publication means that a change undone before the next read still moves the
        // sequence.
        update_sequence_locked();
    } catch (...) {
        // The copy may have stopped half-way, so the blocks can no longer be relied on.
        broken_ = true;
    }
}

std::pair<std::uint64_t, bool> LayoutSnapshot::update_sequence() {
    std::lock_guard lock(mutex_);
    return update_sequence_locked();
}

// The caller must hold the mutex. From 0, first content gives 1, going empty gives 2, and the same
// content shown again gives 3. On overflow the number wraps to 1, because 0 means that nothing has
// been shown yet.
std::pair<std::uint64_t, bool> LayoutSnapshot::update_sequence_locked() {
    const auto advance = [this] { sequence_ = sequence_ == std::numeric_limits<std::uint64_t>::max() ? 1 : sequence_ + 1; };
    const bool content = canvas_width_ > 0 && canvas_height_ > 0 && !blocks_.empty();
    if (content) {
        Fnv1a hash;
        hash.number(canvas_width_);
        hash.number(canvas_height_);
        hash.number(blocks_.size());
        for (const LayoutBlock& block : blocks_) {
            hash.text(block.block_id);
            hash.text(layout::role_name(block.role));
            hash.text(layout::writing_mode_name(block.writing_mode));
            hash.text(block.text);
            hash.number(block.clusters.size());
            for (const GlyphCluster& c : block.clusters) {
                hash.number(c.s);
                hash.number(c.e);
                // Hashing tenths means that a move too small to alter the printed value leaves the
                // sequence alone. Negative values wrap to unsigned in a defined way.
                for (float v : {c.x, c.y, c.w, c.h}) hash.number(static_cast<std::uint64_t>(tenths(v)));
            }
        }
        // Digest 0 stands for no content, so a real hash of 0 is stored as 1.
        const std::uint64_t digest = hash.value() == 0 ? 1 : hash.value();
        if (sequence_ == 0 || digest != digest_) {
            advance();
            digest_ = digest;
            had_content_ = true;
            cached_json_.reset();
        }
    } else if (had_content_ && digest_ != 0) {
        advance();
        // Later calls on an empty snapshot then see 0 and do not advance again.
        digest_ = 0;
        cached_json_.reset();
    }
    return {sequence_, content};
}

// The caller must hold the mutex for as long as it uses the returned reference, since the string
// is the cache itself.
const std::string& LayoutSnapshot::json_locked() {
    if (cached_json_ && cached_sequence_ == sequence_) return *cached_json_;
    std::string doc;
    doc.reserve(4096);
    doc += "{\"schema\":1,\"sequence\":" + std::to_string(sequence_) +
           ",\"canvas_width\":" + std::to_string(canvas_width_) +
           ",\"canvas_height\":" + std::to_string(canvas_height_) + ",\"blocks\":[";
    std::string object;
    object.reserve(1024);
    std::size_t written = 0;
    for (const LayoutBlock& block : blocks_) {
        if (written == LayoutCapture::kMaxBlocks) break;
        // Each block is built apart from the document, so one that does not fit can be left out
        // whole.
        object.clear();
        object += "{\"block_id\":";
        layout::write_json_string(object, block.block_id);
        object += ",\"role\":\"";
        object += layout::role_name(block.role);
        object += "\",\"writing_mode\":\"";
        object += layout::writing_mode_name(block.writing_mode);
        object += "\",\"utf8_text\":";
        layout::write_json_string(object, block.text);
        object += ",\"clusters\":[";
        for (std::size_t i = 0; i < block.clusters.size(); ++i) {
            const GlyphCluster& c = block.clusters[i];
            if (i) object.push_back(',');
            object += "{\"s\":" + std::to_string(c.s) + ",\"e\":" + std::to_string(c.e) + ",\"x\":";
            write_tenths(object, c.x);
            object += ",\"y\":";
            write_tenths(object, c.y);
            object += ",\"w\":";
            write_tenths(object, c.w);
            object += ",\"h\":";
            write_tenths(object, c.h);
            object.push_back('}');
        }
        object += "]}";
        const std::size_t comma = written ? 1 : 0;
        // The 2 reserves room for the closing brackets, keeping the document valid JSON at the
        // limit. The first block that does not fit ends the list, even if a later one is smaller.
        if (doc.size() + comma + object.size() + 2 > kMaxDocumentBytes) break;
        if (comma) doc.push_back(',');
        doc += object;
        ++written;
    }
    doc += "]}";
    cached_json_ = std::move(doc);
    cached_sequence_ = sequence_;
    return *cached_json_;
}

std::int32_t LayoutSnapshot::copy_json(std::uint64_t* sequence_out, std::uint8_t* buffer,
                                       std::size_t capacity) {
    std::lock_guard lock(mutex_);
    if (broken_) return -1;
    try {
        // Sequence and document come from the same locked state, so the number handed out belongs
        // to the text copied.
        const auto [sequence, content] = update_sequence_locked();
        if (sequence_out) *sequence_out = sequence;
        if (!content) {
            if (buffer && capacity > 0) buffer[0] = 0;
            return 0;
        }
        const std::string& json = json_locked();
        if (json.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return -1;
        const auto length = static_cast<std::int32_t>(json.size());
        // A null buffer asks only for the length, which does not count the terminating zero.
        if (!buffer) return length;
        // The strict comparison leaves a byte for the terminator: 120 bytes of JSON need a
        // capacity of 121. With less, the buffer gets an empty string and the result is -2, never
        // a partial document.
        if (json.size() < capacity) {
            std::memcpy(buffer, json.data(), json.size());
            buffer[json.size()] = 0;
            return length;
        }
        if (capacity > 0) buffer[0] = 0;
        return -2;
    } catch (...) {
        broken_ = true;
        return -1;
    }
}

}  // namespace corvale
