/*
 * Puts the naming parts, each closed with a slash, in front of a fixed system file name, so that
 * parts "a" and "b" give "a/b/sysfile3.sav".
 */
#include "corvale/save/system_data.hpp"

namespace corvale {

std::string SystemData::file_name(const SaveNaming& naming) {
    std::string name;
    for (const std::string& part : naming.parts) {
        // An empty part would add a stray slash.
        if (part.empty()) continue;
        name += part;
        name += '/';
    }
    return name + "sysfile3.sav";
}

Status SystemData::load(SystemData&, const SaveStorage&, const SaveNaming&) {
    return fail(EngineError::unsupported("system file format"));
}

Status SystemData::save(SystemData&, const SaveStorage&, const SaveNaming&, const LocalTime&) {
    return {};
}

}  // namespace corvale
