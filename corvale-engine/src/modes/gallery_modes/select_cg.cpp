#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {

bool filtered_cell(const ListTable& table, std::uint64_t row, std::uint64_t cell) {
    return row < table.rows.size() && cell < table.rows[row].size() && table.rows[row][cell].starts_with('*');
}

// The top-left part of a picture, at most w x h: all a cell ever shows of a thumbnail, so a row
// of large pictures keeps cells' worth of pixels, not whole pictures.
Picture top_left(Picture picture, std::int64_t w, std::int64_t h) {
    const auto cw = static_cast<std::uint32_t>(std::clamp<std::int64_t>(w, 0, picture.width));
    const auto ch = static_cast<std::uint32_t>(std::clamp<std::int64_t>(h, 0, picture.height));
    if (cw == picture.width && ch == picture.height) return picture;
    Picture part;
    part.width = cw;
    part.height = ch;
    part.visible = Rect{0, 0, static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch)};
    part.pixels.resize(std::size_t{cw} * ch);
    for (std::uint32_t y = 0; y < ch; ++y) {
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * picture.width), cw,
                    part.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * cw));
    }
    if (picture.mask) {
        part.mask.emplace(std::size_t{cw} * ch);
        for (std::uint32_t y = 0; y < ch; ++y) {
            std::copy_n(picture.mask->begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * picture.width), cw,
                        part.mask->begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * cw));
        }
    }
    return part;
}

}  // namespace

SelectCgMode::SelectCgMode() : EntryPageScreen(ModeId{16, 0}, "selectcg_bg") {}

void SelectCgMode::enter(ModeContext& ctx) {
    read_settings(ctx, "SelectCG");
    if (const auto& s = base_.settings) variation_flag_ = s->get_int("sabunPrintFlag", variation_flag_ ? 1 : 0) != 0;
    const ListTable& table = ctx.content.cg_lists;
    chara_ = table.current_row;
    records_.clear();
    thumbnails_.clear();
    thumbnail_looked_up_.clear();
    thumbnail_names_.clear();
    const bool filter = filter_on(ctx.system_data);
    std::uint64_t row_seen = 0, row_cells = 0;
    if (chara_ < table.rows.size()) {
        row_cells = table.rows[chara_].size();
        for (std::uint64_t c = 0; c < row_cells; ++c) row_seen += cg_seen(ctx.system_data, chara_, c) ? 1 : 0;
    }
    if (chara_ < table.entries.size()) {
        const auto& entries = table.entries[chara_];
        for (std::size_t e = 0; e < entries.size(); ++e) {
            CgEntryRecord r;
            r.index = e;
            r.first_cell = entries[e].start;
            r.cell_count = entries[e].count;
            bool every_filtered = r.cell_count > 0;
            std::optional<std::uint64_t> first;
            for (std::uint64_t c = r.first_cell; c < r.first_cell + r.cell_count; ++c) {
                const bool starred = filtered_cell(table, chara_, c);
                every_filtered = every_filtered && starred;
                const bool counts = cg_seen(ctx.system_data, chara_, c) && !(filter && starred);
                if (!counts) continue;
                ++r.seen_count;
                if (!first) first = c;
            }
            r.all_filtered = filter && every_filtered;
            r.seen = first.has_value();
            r.thumbnail_cell = first.value_or(0);
            records_.push_back(r);
            thumbnails_.emplace_back();
            thumbnail_looked_up_.push_back(false);
            thumbnail_names_.push_back(r.seen ? ListTable::cell_name(table, chara_, r.thumbnail_cell).value_or("") : "");
        }
    }
    total_percent_ = completion_percent(row_seen, row_cells);
    open_pages(records_.size());
}

void SelectCgMode::load_page_thumbnails(const Vfs& vfs) {
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < records_.size(); ++i) {
        const std::size_t index = page_ * pp + i;
        if (thumbnail_looked_up_[index] || !records_[index].seen) continue;
        thumbnail_looked_up_[index] = true;
        if (thumbnail_names_[index].empty()) continue;
        if (std::optional<Picture> p = load_picture(vfs, thumbnail_names_[index])) {
            thumbnails_[index] = top_left(std::move(*p), grid_.width, grid_.height);
        }
    }
}

std::size_t SelectCgMode::thumbnails_kept() const {
    return static_cast<std::size_t>(std::count_if(thumbnails_.begin(), thumbnails_.end(),
                                                  [](const std::optional<Picture>& p) { return p.has_value(); }));
}

std::size_t SelectCgMode::thumbnail_bytes() const {
    std::size_t bytes = 0;
    for (const auto& p : thumbnails_) {
        if (p) bytes += p->pixels.capacity() * sizeof(std::uint32_t) + (p->mask ? p->mask->capacity() : 0);
    }
    return bytes;
}

StepResult SelectCgMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    if (nav_.back.update(ctx.input).state == 3) {
        ModeId target = base_.return_target;
        if (target.mode == 16 || target.mode == 21) target = ModeId{15, 0};
        return change_to(base_, target, kCancelSound);
    }
    return step_grid(ctx.input, records_.size(), [&](std::uint64_t index) { return select_entry(index, ctx.content); });
}

StepResult SelectCgMode::select_entry(std::uint64_t index, ContentLists& content) {
    if (index >= records_.size()) return stay(false);
    if (!records_[index].seen) return stay(false, kCancelSound);
    cursor_ = index;
    content.cg_lists.current_row = static_cast<std::uint32_t>(chara_);
    content.cg_lists.current_cell = static_cast<std::uint32_t>(records_[index].thumbnail_cell);
    return change_to(base_, ModeId{21, 0}, kDecideSound);
}

void SelectCgMode::draw(ModeContext& ctx) {
    static constexpr EntryCellLook kLook{Rgb{96, 134, 200}, Rgb{52, 68, 102}, Rgb{34, 34, 44}};
    Framebuffer& fb = ctx.framebuffer;
    TextRenderer& text = ctx.text;
    load_page_thumbnails(ctx.vfs);
    const bool pictures = picture_look();
    draw_page(ctx, 0x281612, total_percent_,
              "CG GALLERY - CHARA " + padded(chara_ + 1, 2) + "  (" + std::to_string(total_percent_) + "%)",
              Rgb{235, 240, 255}, records_.size(), [&](std::uint64_t index, CellOrigin cell, bool lit) {
                  const CgEntryRecord& r = records_[index];
                  const std::int32_t x = cell.x, y = cell.y;
                  draw_cell_box(fb, cell, thumbnails_[index] ? &*thumbnails_[index] : nullptr, r.seen, lit, kLook);
                  if (!pictures) {
                      std::string label;
                      Rgb colour{255, 255, 255};
                      if (r.seen) {
                          label = "CG " + padded(r.index + 1, 2);
                          if (variation_flag_ && r.cell_count > 1) {
                              label += " (" + std::to_string(r.seen_count) + "/" + std::to_string(r.cell_count) + ")";
                          }
                      } else {
                          label = r.all_filtered ? "FILTERED" : "LOCKED";
                          colour = Rgb{140, 140, 155};
                      }
                      draw_label(fb, text, x + 8, y + grid_.height - 24, label, 14, colour);
                  } else if (r.seen && r.cell_count > 1 && variation_flag_) {
                      draw_plain(fb, text, x + grid_.width - 36, y + grid_.height - 16,
                                 std::to_string(r.seen_count) + "/" + std::to_string(r.cell_count), 12,
                                 Rgb{235, 245, 255});
                  }
              });
}

}  // namespace corvale
