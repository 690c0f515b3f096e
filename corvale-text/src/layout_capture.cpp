/*
 * Collects the text blocks of one frame and hands them to the shared snapshot. Recording has an
 * effect only between begin_layout_frame and the publish or take that ends the capture.
 */
#include "corvale/text/font.hpp"

namespace corvale {

void TextRenderer::begin_layout_frame(std::uint32_t canvas_width, std::uint32_t canvas_height) {
    // Reuses the storage of the last published capture; a capture still open is restarted in
    // place.
    if (!layout_capture_) layout_capture_.emplace(std::move(layout_capture_storage_));
    layout_capture_->restart(canvas_width, canvas_height);
    layout_block_id_.reset();
}

void TextRenderer::set_layout_block(std::string_view id, TextRole role) {
    layout_block_id_ = std::string(id);
    layout_block_role_ = role;
}

void TextRenderer::clear_layout_block() { layout_block_id_.reset(); }

void TextRenderer::record_layout_block(std::string_view id, TextRole role,
                                       WritingMode writing_mode, std::string_view text,
                                       const std::vector<GlyphCluster>& clusters) {
    if (layout_capture_) layout_capture_->record(id, role, writing_mode, text, clusters);
}

std::optional<LayoutCapture> TextRenderer::take_layout_capture() {
    std::optional<LayoutCapture> capture = std::move(layout_capture_);
    // Moving out of an optional leaves it engaged, so it must be reset to end the capture.
    layout_capture_.reset();
    return capture;
}

void TextRenderer::publish_layout_capture() {
    if (!layout_capture_) return;
    layout_snapshot_->publish(*layout_capture_);
    layout_capture_storage_ = std::move(*layout_capture_);
    layout_capture_.reset();
}

}  // namespace corvale
