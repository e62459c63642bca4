// sqlite_plugin.h: loads the database engine plug-in built beside the tests and benchmarks
// (VEK_SQLITE_PLUGIN names its file) once per process.
#pragma once

#include <filesystem>
#include <string>

#include "storage/loader/loader.h"
#include "storage/paths/path_internal.h"
#include "vek_class.h"
#include "vek_symbol.h"

// True when the class "sqlite" is registered.
inline bool sqlite_plugin_load() {
    static bool loaded = [] {
        std::filesystem::path plugin(VEK_SQLITE_PLUGIN);
        t_pathid folder = path_idfromfoldername(plugin.parent_path().c_str());
        std::string name = plugin.filename().string();
        return loader_loadexternal(name.data(), folder, gensym("sqlite")) == 0;
    }();
    return loaded && class_findbyname(gensym("nobox"), gensym("sqlite"));
}
