/*
 * Finds the screen object for an internal mode number among the groups the set holds. Nothing is
 * created by a lookup: the same number gives the same object each time, so a screen's state
 * carries over from one use to the next. The numbering is that of the name tables in mode_id.cpp,
 * and a screen that is added or moved needs the same number in both places.
 */
#include "corvale/engine/mode_set.hpp"

namespace corvale {

Mode* ModeSet::get_mut(std::int32_t m) {
    switch (m) {
        case 0: return &core.nothing;
        case 1: return &core.logo;
        case 2: return &core.opening;
        case 3: return &core.title;
        case 4: return &save_config.load;
        case 5: return &save_config.save;
        case 6: return &save_config.backlog;
        case 7: return &galleries.listen_bgm;
        case 8: return &core.select_message;
        // Both numbers share one object, so what one leaves in it the other finds. Their settings
        // name is shared as well.
        case 9: case 10: return &core.print_message;
        case 11: return &save_config.config;
        case 12: return &core.system_menu;
        case 13: return &core.print_overrap;
        case 14: return &galleries.omake;
        case 15: return &galleries.select_cg_chara;
        case 16: return &galleries.select_cg;
        case 17: return &galleries.select_scene;
        case 18: return &galleries.select_scene_chara;
        case 20: return &adventure.select_place;
        case 21: return &galleries.print_cg;
        case 22: return &adventure.select_zukan;
        case 23: return &galleries.select_movie_chara;
        case 24: return &galleries.select_movie;
        case 25: return &galleries.print_movie;
        case 26: return &adventure.name_input;
        case 27: return &adventure.print_calendar;
        case 28: return &adventure.select_heroin;
        case 29: return &galleries.codec_error;
        case 30: return &galleries.print_result;
        case 31: return &adventure.select_chart;
        case 32: return &adventure.select_place2;
        case 33: return &adventure.select_hint;
        case 34: return &game_system.print_status;
        case 35: return &adventure.print_hint;
        case 36: return &game_system.minigame;
        case 37: return &adventure.select_object;
        case 38: return &galleries.print_achievement;
        case 39: return &galleries.print_term;
        case 40: return &galleries.listen_voice;
        case 41: return &game_system.card_system;
        case 42: return &adventure.kanji_input;
        case 43: return &game_system.print_item;
        case 44: return &game_system.shop;
        case 45: return &game_system.print_party;
        // 19 has no case and ends here with negative numbers and those above 45, so callers have
        // to test for null.
        default: return nullptr;
    }
}

const Mode* ModeSet::get(std::int32_t internal) const {
    // Casting const away works because get_mut only takes addresses. It has to stay free of
    // writes, or a const lookup would change the set.
    return const_cast<ModeSet*>(this)->get_mut(internal);
}

}  // namespace corvale
