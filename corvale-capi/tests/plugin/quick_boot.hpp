#pragma once

// Settings that bring a small test game through the logo in a few frames and onto a title whose
// one button sits where the host tests click on their small screens.

#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

// The logo alone, for tests that keep the title's built-in buttons.
inline void write_quick_logo(corvale::fixtures::TempDir& game) {
    game.write_file("init/logo.xtx", corvale::fixtures::settings_file(
                                         {{"fadeInTime", "1"}, {"keepTime", "1"}, {"fadeOutTime", "1"}}));
}

inline void write_quick_boot(corvale::fixtures::TempDir& game) {
    write_quick_logo(game);
    game.write_file("init/title.xtx", corvale::fixtures::settings_file({{"menu1Button1PrintX", "0"},
                                                                        {"menu1Button1PrintY", "0"},
                                                                        {"menu1Button1SizeX", "32"},
                                                                        {"menu1Button1SizeY", "16"}}));
}
