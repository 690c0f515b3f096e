#pragma once

// The extra-content screens (least forms).

#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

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
