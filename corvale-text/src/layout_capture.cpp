#include "corvale/text/font.hpp"

namespace corvale {

void TextRenderer::begin_layout_frame(std::uint32_t canvas_width, std::uint32_t canvas_height) {
    layout_capture_.emplace();
    layout_capture_->canvas_width = canvas_width;
    layout_capture_->canvas_height = canvas_height;
    layout_block_id_.reset();
}

void TextRenderer::set_layout_block(std::string_view id, TextRole role) {
    layout_block_id_ = std::string(id);
    layout_block_role_ = role;
}

void TextRenderer::clear_layout_block() { layout_block_id_.reset(); }

void TextRenderer::record_layout_block(std::string_view id, TextRole role,
                                       WritingMode writing_mode, std::string text,
                                       std::vector<GlyphCluster> clusters) {
    if (layout_capture_)
        layout_capture_->record(id, role, writing_mode, std::move(text), std::move(clusters));
}

std::optional<LayoutCapture> TextRenderer::take_layout_capture() {
    std::optional<LayoutCapture> capture = std::move(layout_capture_);
    layout_capture_.reset();
    return capture;
}

}  // namespace corvale
