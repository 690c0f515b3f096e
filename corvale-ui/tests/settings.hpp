#pragma once

// Widget settings as a game ships them: written by the fixture kit as a ".xtx" or ".fxf" file and
// read back the way screens read theirs.

#include "corvale/archive/namelist.hpp"
#include "corvale/fixtures/settings_writer.hpp"

namespace corvale::test {

inline KeyValueList settings(const fixtures::SettingsPairs& pairs, fixtures::Form form = fixtures::Form::Xtx) {
    return KeyValueList::parse(fixtures::settings_file(pairs, form), form == fixtures::Form::Fxf);
}

}  // namespace corvale::test
