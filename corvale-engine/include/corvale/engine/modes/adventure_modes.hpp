#pragma once

// The adventure screens: the script-driven screens a game uses between messages. Their
// sources live in one folder, a file per screen and one for the routines they share.

#include "corvale/engine/modes/adventure_modes/calendar.hpp"
#include "corvale/engine/modes/adventure_modes/chart.hpp"
#include "corvale/engine/modes/adventure_modes/chart_data.hpp"
#include "corvale/engine/modes/adventure_modes/heroine.hpp"
#include "corvale/engine/modes/adventure_modes/hints.hpp"
#include "corvale/engine/modes/adventure_modes/kanji_input.hpp"
#include "corvale/engine/modes/adventure_modes/name_input.hpp"
#include "corvale/engine/modes/adventure_modes/objects.hpp"
#include "corvale/engine/modes/adventure_modes/place.hpp"
#include "corvale/engine/modes/adventure_modes/zukan.hpp"
#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {


struct AdventureModes {
    SelectPlaceMode select_place{20};
    SelectPlaceMode select_place2{32};
    SelectZukanMode select_zukan;
    NameInputMode name_input;
    SelectHeroinMode select_heroin;
    SelectChartMode select_chart;
    SelectHintMode select_hint;
    PrintHintMode print_hint;
    SelectObjectMode select_object;
    PrintCalendarMode print_calendar;
    KanjiInputMode kanji_input;
};

}  // namespace corvale
