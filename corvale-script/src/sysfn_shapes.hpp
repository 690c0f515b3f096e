#pragma once

#include <cstdint>

namespace corvale::vm {

// How a SYSFN statement lays out its operands.
enum class SysFnShape : std::uint8_t { Counted, None, Single, Picture, Name, Debug, Voice };

inline SysFnShape sysfn_shape(std::uint32_t code) {
    switch (code) {
        case 0x33330011:  // PREPAREOVERRAP
        case 0x33330012:  // CLEARALLEFFECT
        case 0x33330017:  // NOMESSAGEWINDOW
        case 0x33330029:  // SETDEFAULTFRAME
            return SysFnShape::None;
        case 0x33330014:  // CLEAREFFECTLAYER
        case 0x33330019:  // SETSCENE
        case 0x3333001A:  // SETFILM
        case 0x3333001E:  // SETDEMOFLAG
        case 0x33330028:  // FRAMECONTROL
            return SysFnShape::Single;
        case 0x33330015:  // LOADDWQ
        case 0x3333001F:  // PRELOADDWQ
            return SysFnShape::Picture;
        case 0x33330050:  // FILMNAME
        case 0x33330051:  // STORYNAME
            return SysFnShape::Name;
        case 0x33330042:  // DEBUG
            return SysFnShape::Debug;
        case 0x33330008:  // VOICE
            return SysFnShape::Voice;
        default:
            // FILMTYPETIME .. RENAMELAYER
            if (code >= 0x33330052 && code <= 0x33330060) return SysFnShape::Single;
            return SysFnShape::Counted;
    }
}

}  // namespace corvale::vm
