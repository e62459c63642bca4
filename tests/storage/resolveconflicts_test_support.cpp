// conflicts editor test support: the collective, the disk files and the patcher of a scene.
#include "tests/storage/resolveconflicts_test_support.h"

#include <algorithm>
#include <filesystem>

#include "patcher/patcher_init.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"

// Builds and takes down the scene that the conflicts editor tests share. disk() writes files into
// the application folder, make() then compares a collective with them and gives it to a new
// patcher, and open() brings up the editor. The editor, viewer and data view are looked up afresh
// on each call, each through the one before.
ConflictsScene::ConflictsScene() {
    jpatcher_initclass();
}

ConflictsScene::~ConflictsScene() {
    // The patcher refers to the collective through its attribute, so it goes first.
    if (patcher) object_free(patcher);
    coll.reset();
}

void ConflictsScene::disk(const std::string &name, const std::string &content, t_atom_ulong date) {
    tree.file("app/" + name, content);
    // Set after the write, which would otherwise leave the current time as the date.
    path_setfilemoddate(name.c_str(), folder_id(app), date);
}

bool ConflictsScene::make(const std::vector<TestEntry> &entries) {
    coll = std::make_unique<TestCollective>(colls, "c.vkf", entries);
    if (!coll->get()) return false;
    object_method(coll->get(), gensym("initmerge"), nullptr);
    t_dictionary *d = dictionary_new();
    t_atom a;
    atom_setobj(&a, d);
    patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // The dictionary only serves to create the patcher and is freed whether or not that worked.
    object_free(d);
    if (!patcher) return false;
    object_attr_setobj(patcher, gensym("collective"), &coll->get()->ob);
    return true;
}

void ConflictsScene::open() {
    object_method(patcher, gensym("resolveconflicts"));
}

t_object *ConflictsScene::editor() {
    t_object *e = nullptr;
    if (patcher) object_obex_lookup(patcher, gensym("resolveconflicts_editor"), &e);
    return e;
}

t_object *ConflictsScene::viewer() {
    return object_attr_getobj(editor(), gensym("viewer"));
}

t_jdataview *ConflictsScene::dv() {
    return reinterpret_cast<t_jdataview *>(object_attr_getobj(viewer(), gensym("dv")));
}

t_ptr_int ConflictsScene::count(const char *selector) {
    return reinterpret_cast<t_ptr_int>(object_method(coll->get(), gensym(selector)));
}

void ConflictsScene::merge() {
    object_method(coll->get(), gensym("merge"), patcher,
                  reinterpret_cast<void *>(t_ptr_int(folder_id(out))), gensym(""), nullptr);
}

std::vector<std::string> ConflictsScene::kept() {
    std::vector<std::string> contents;
    for (const auto &f : std::filesystem::recursive_directory_iterator(out))
        if (f.is_regular_file()) contents.push_back(testcoll_readfile(f.path().string()));
    // Directory iteration has no fixed order, so sorting makes the result comparable.
    std::sort(contents.begin(), contents.end());
    return contents;
}
