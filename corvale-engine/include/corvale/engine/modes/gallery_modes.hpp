#pragma once

// The extra-content screens: the extras menu, the picture, scene, movie, music and voice
// galleries, the glossary, achievements, results and the codec notice. Screens still in their
// least form are declared with CORVALE_PLAIN_SCREEN.

#include <cstdint>
#include <optional>

#include "corvale/core/picture.hpp"
#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

namespace gallery_modes {

// One picture button described by settings keys ("{prefix}fileName", "{prefix}PrintX" ...).
// Its picture holds the normal look at (0, 0) and the pointed look at the hover offset.
struct PictureButton {
    std::optional<Picture> picture;
    // A second look a screen may install; none as built.
    std::optional<Picture> alternate;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int32_t hover_x = 0;
    std::int32_t hover_y = 0;

    // Left and top edges inside, far edges outside; the sums do not overflow.
    bool contains(std::int32_t px, std::int32_t py) const;
};

}  // namespace gallery_modes

CORVALE_PLAIN_SCREEN(ListenBgmMode, 7, "ListenBGM");
CORVALE_PLAIN_SCREEN(OmakeMode, 14, "omake");
CORVALE_PLAIN_SCREEN(SelectCgCharaMode, 15, "selectcgchara");
CORVALE_PLAIN_SCREEN(SelectCgMode, 16, "SelectCG");
CORVALE_PLAIN_SCREEN(SelectSceneMode, 17, "SelectScene");
CORVALE_PLAIN_SCREEN(SelectSceneCharaMode, 18, "selectscenechara");
CORVALE_PLAIN_SCREEN(PrintCgMode, 21, "PrintCG");
CORVALE_PLAIN_SCREEN(SelectMovieCharaMode, 23, "selectMovieChara");
CORVALE_PLAIN_SCREEN(SelectMovieMode, 24, "selectMovie");
CORVALE_PLAIN_SCREEN(PrintMovieMode, 25, "printmovie");
CORVALE_PLAIN_SCREEN(CodecErrorMode, 29, "CodecError");
CORVALE_PLAIN_SCREEN(PrintResultMode, 30, "printResult");
CORVALE_PLAIN_SCREEN(PrintAchievementMode, 38, "PrintAchievement");
CORVALE_PLAIN_SCREEN(PrintTermMode, 39, "PrintTerm");
CORVALE_PLAIN_SCREEN(ListenVoiceMode, 40, "ListenVoice");

struct GalleryModes {
    ListenBgmMode listen_bgm;
    OmakeMode omake;
    SelectCgCharaMode select_cg_chara;
    SelectCgMode select_cg;
    SelectSceneMode select_scene;
    SelectSceneCharaMode select_scene_chara;
    SelectMovieCharaMode select_movie_chara;
    SelectMovieMode select_movie;
    PrintMovieMode print_movie;
    CodecErrorMode codec_error;
    PrintResultMode print_result;
    PrintTermMode print_term;
    ListenVoiceMode listen_voice;
    PrintCgMode print_cg;
    PrintAchievementMode print_achievement;
};

}  // namespace corvale
