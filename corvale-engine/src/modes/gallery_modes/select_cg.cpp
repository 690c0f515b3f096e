/*
 * Shows one character's CG entries as a paged grid, where an entry covers a run of neighbouring
 * cells in one row of the CG list. On entry the row number is taken from the list's shared
 * position and the seen cells of the whole row are counted for the title. Records are built for
 * one page at a time and thumbnails are loaded at drawing time, so page changes must pass through
 * show_page before the records are read by position. Choosing a seen entry writes its cell back
 * into the shared position and moves on to mode 21.
 */
#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {

// Whether a cell starts with '*' (kept out of the galleries while the filter is on), read from
// the cell's flag byte without decoding it.
bool filtered_cell(const ListTable& table, std::uint64_t row, std::uint64_t cell) {
    // Both bounds are tested before the cell is touched, so a row or cell outside the table counts
    // as not starred.
    return row < table.rows.size() && cell < table.rows[row].size() && table.rows[row].ascii_at(cell, 0) == '*';
}

// Row and index must already lie inside the table's entries, as neither is checked. With the
// filter on, an entry of cells 4 to 6 where 4 is starred and seen, 5 is seen and 6 is unseen gives
// a seen_count of 1, thumbnail_cell 5 and all_filtered false.
CgEntryRecord entry_record(const ListTable& table, const SystemData& data, std::uint64_t row, std::uint64_t index,
                           bool filter) {
    const ListTable::Entry entry = table.entries[row][index];
    CgEntryRecord r;
    r.index = index;
    r.first_cell = entry.start;
    r.cell_count = entry.count;
    // An entry without cells starts as not filtered, so its label is LOCKED and not FILTERED.
    bool every_filtered = r.cell_count > 0;
    std::optional<std::uint64_t> first;
    for (std::uint64_t c = r.first_cell; c < r.first_cell + r.cell_count; ++c) {
        // No cell past the seen matrix's width is ever seen: beyond it only "is every cell
        // filtered" is left to answer, and once that is no, an entry of millions of variations
        // is not walked to its end.
        if (c >= ListTable::kSeenWidth && !(filter && every_filtered)) break;
        const bool starred = filtered_cell(table, row, c);
        every_filtered = every_filtered && starred;
        const bool counts = cg_seen(data, row, c) && !(filter && starred);
        if (!counts) continue;
        ++r.seen_count;
        if (!first) first = c;
    }
    r.all_filtered = filter && every_filtered;
    r.seen = first.has_value();
    // Zero is also a real cell number, so seen has to be tested before thumbnail_cell is used.
    r.thumbnail_cell = first.value_or(0);
    return r;
}

// The top-left part of a picture, at most w x h: all a cell ever shows of a thumbnail, so a row
// of large pictures keeps cells' worth of pixels, not whole pictures.
Picture top_left(Picture picture, std::int64_t w, std::int64_t h) {
    // A negative cell size becomes 0 and a small picture is not enlarged: a 300 x 100 picture in a
    // 200 x 150 cell is cut to 200 x 100.
    const auto cw = static_cast<std::uint32_t>(std::clamp<std::int64_t>(w, 0, picture.width));
    const auto ch = static_cast<std::uint32_t>(std::clamp<std::int64_t>(h, 0, picture.height));
    if (cw == picture.width && ch == picture.height) return picture;
    Picture part;
    part.width = cw;
    part.height = ch;
    part.visible = Rect{0, 0, static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch)};
    part.pixels.resize(std::size_t{cw} * ch);
    for (std::uint32_t y = 0; y < ch; ++y) {
        // Source rows lie a full picture width apart and target rows a cut width apart. With
        // widths 300 and 200, row 2 is read from offset 600 and written at offset 400.
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * picture.width), cw,
                    part.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * cw));
    }
    // The mask holds one value per pixel, so it gets the same cut to stay aligned with the pixels.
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
    // The present value is handed in as the fallback, so settings without this key leave the flag
    // as it was.
    if (const auto& s = base_.settings) variation_flag_ = s->get_int("sabunPrintFlag", variation_flag_ ? 1 : 0) != 0;
    const ListTable& table = ctx.content.cg_lists;
    chara_ = table.current_row;
    records_.clear();
    // The thumbnails are keyed by entry index alone. Kept over a change of character, they would
    // show the previous character's pictures.
    thumbnails_.clear();
    std::uint64_t row_seen = 0, row_cells = 0;
    if (chara_ < table.rows.size()) {
        row_cells = table.rows[chara_].size();
        // Cells past the seen matrix's width are never seen.
        const std::uint64_t seeable = std::min<std::uint64_t>(row_cells, ListTable::kSeenWidth);
        for (std::uint64_t c = 0; c < seeable; ++c) row_seen += cg_seen(ctx.system_data, chara_, c) ? 1 : 0;
    }
    entry_count_ = chara_ < table.entries.size() ? table.entries[chara_].size() : 0;
    // The filter plays no part in these counts, so a seen starred cell adds to the percentage even
    // while the grid hides it. The total is the full row length, including cells past the seen
    // matrix.
    total_percent_ = completion_percent(row_seen, row_cells);
    open_pages(entry_count_);
    // A number different from page_ is enough to get past the early return in show_page. Without
    // it, reopening the same page could leave the records just cleared empty.
    records_page_ = page_ + 1;  // no page built yet
    show_page(ctx);
}

void SelectCgMode::show_page(const ModeContext& ctx) {
    if (records_page_ == page_) return;
    records_page_ = page_;
    records_.clear();
    const ListTable& table = ctx.content.cg_lists;
    const bool filter = filter_on(ctx.system_data);
    const std::uint64_t pp = per_page(grid_);
    // The second condition ends a short last page: with 9 cells per page and 20 entries, page 2
    // starts at entry 18 and gets two records.
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < entry_count_; ++i) {
        records_.push_back(entry_record(table, ctx.system_data, chara_, page_ * pp + i, filter));
    }
}

CgEntryRecord SelectCgMode::record_of(const ModeContext& ctx, std::uint64_t index) const {
    const std::uint64_t first = records_page_ * per_page(grid_);
    // The cached range follows records_page_ and not page_, so an index from a page not built yet
    // is worked out afresh below. The first comparison must come first, because the unsigned
    // subtraction would wrap for a smaller index.
    if (index >= first && index - first < records_.size()) return records_[index - first];
    return entry_record(ctx.content.cg_lists, ctx.system_data, chara_, index, filter_on(ctx.system_data));
}

void SelectCgMode::load_page_thumbnails(const ModeContext& ctx) {
    const ListTable& table = ctx.content.cg_lists;
    for (const CgEntryRecord& r : records_) {
        if (!r.seen || thumbnails_.contains(r.index)) continue;
        // The slot is made before loading, so a missing name or a failed load leaves an empty slot
        // and is not tried again on every frame. Slots of pages already visited stay until the
        // next enter.
        std::optional<Picture>& slot = thumbnails_[r.index];
        const std::string name = ListTable::cell_name(table, chara_, r.thumbnail_cell).value_or("");
        if (name.empty()) continue;
        if (std::optional<Picture> p = load_picture(ctx.vfs, name)) slot = top_left(std::move(*p), grid_.width, grid_.height);
    }
}

std::size_t SelectCgMode::thumbnails_kept() const {
    // Empty slots stand for failed loads and are left out of the count.
    return static_cast<std::size_t>(std::count_if(thumbnails_.begin(), thumbnails_.end(),
                                                  [](const auto& kept) { return kept.second.has_value(); }));
}

std::size_t SelectCgMode::thumbnail_bytes() const {
    std::size_t bytes = 0;
    for (const auto& [index, p] : thumbnails_) {
        // Capacity is used instead of size, so memory reserved but not filled is counted too.
        if (p) bytes += p->pixels.capacity() * sizeof(std::uint32_t) + (p->mask ? p->mask->capacity() : 0);
    }
    return bytes;
}

StepResult SelectCgMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    if (nav_.back.update(ctx.input).state == 3) {
        ModeId target = base_.return_target;
        // Coming back from an opened entry can leave mode 21, or this screen itself, as the return
        // target. Going there would trap the player in a loop, so the character choice in mode 15
        // is used.
        if (target.mode == 16 || target.mode == 21) target = ModeId{15, 0};
        return change_to(base_, target, kCancelSound);
    }
    const StepResult result =
        step_grid(ctx.input, entry_count_, [&](std::uint64_t index) { return select_entry(index, ctx); });
    // The grid step can turn the page, so the records are brought in line with page_ before the
    // frame is drawn.
    show_page(ctx);
    return result;
}

StepResult SelectCgMode::select_entry(std::uint64_t index, ModeContext& ctx) {
    if (index >= entry_count_) return stay(false);
    const CgEntryRecord r = record_of(ctx, index);
    // A locked entry answers with the cancel sound and leaves both the cursor and the shared list
    // position alone.
    if (!r.seen) return stay(false, kCancelSound);
    cursor_ = index;
    ctx.content.cg_lists.current_row = static_cast<std::uint32_t>(chara_);
    // This is the first cell that may be shown, not the start of the entry: if cell 4 is unseen
    // and cell 5 is seen, the entry opens at 5.
    ctx.content.cg_lists.current_cell = static_cast<std::uint32_t>(r.thumbnail_cell);
    return change_to(base_, ModeId{21, 0}, kDecideSound);
}

void SelectCgMode::draw(ModeContext& ctx) {
    static constexpr EntryCellLook kLook{Rgb{96, 134, 200}, Rgb{52, 68, 102}, Rgb{34, 34, 44}};
    Framebuffer& fb = ctx.framebuffer;
    TextRenderer& text = ctx.text;
    // The records must come first, since the thumbnail loader walks them to learn which cells to
    // load.
    show_page(ctx);
    load_page_thumbnails(ctx);
    const bool pictures = picture_look();
    draw_page(ctx, 0x281612, total_percent_,
              "CG GALLERY - CHARA " + padded(chara_ + 1, 2) + "  (" + std::to_string(total_percent_) + "%)",
              Rgb{235, 240, 255}, entry_count_, [&](std::uint64_t index, CellOrigin cell, bool lit) {
                  // No bounds check is made here; the show_page call above ensures that the
                  // records belong to page_.
                  const CgEntryRecord& r = records_[index - page_ * per_page(grid_)];
                  const std::int32_t x = cell.x, y = cell.y;
                  const auto kept = thumbnails_.find(index);
                  const Picture* thumbnail = kept != thumbnails_.end() && kept->second ? &*kept->second : nullptr;
                  draw_cell_box(fb, cell, thumbnail, r.seen, lit, kLook);
                  if (!pictures) {
                      std::string label;
                      Rgb colour{255, 255, 255};
                      if (r.seen) {
                          label = "CG " + padded(r.index + 1, 2);
                          // The count appears just for entries with several cells, for example "CG
                          // 03 (2/5)" when two of five can be shown.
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
