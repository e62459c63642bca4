// project test support: see project_test_support.h.
#include "tests/storage/project_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vek_fileformat.h"
#include "vek_object.h"
#include "runtime/time/sched_internal.h"
#include "vek_symbol.h"

// Gives a test its own documents folder by pointing XDG_DOCUMENTS_DIR into a temporary tree for
// the fixture's lifetime. Projects from make are recorded in made_, and the destructor frees those
// still listed, then puts the variable back.
ProjectFixture::ProjectFixture() {
    const char *old = std::getenv("XDG_DOCUMENTS_DIR");
    // Kept apart from the text so that a variable set to empty is restored as empty, not unset.
    haddocs_ = old != nullptr;
    if (old) olddocs_ = old;
    documents = tree.folder("Documents");
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    fileformat_addtype(gensym(".wav"), gensym("WAVE"), 0, gensym(""), gensym("audiofile"));
    fileformat_addtype(gensym(".js"), gensym("TEXT"), 0, gensym(""), gensym("javascript"));
}

ProjectFixture::~ProjectFixture() {
    // Work already queued runs while the projects still exist; the second drain takes whatever
    // freeing them queued.
    runqueue();
    for (t_project *x : made_)
        object_free(x);
    runqueue();
    if (haddocs_)
        setenv("XDG_DOCUMENTS_DIR", olddocs_.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
}

t_project *ProjectFixture::make(const std::string &folder, const char *name, bool organize) {
    t_pathid id = folder_id(tree.folder(folder));
    auto *x = static_cast<t_project *>(object_new(gensym("nobox"), gensym("project"), gensym(name),
                                                  id, static_cast<t_atom_long>(1)));
    if (x && !organize) project_setautoorganize(x, 0);
    if (x) made_.push_back(x);
    return x;
}

void ProjectFixture::forget(t_project *x) {
    // A test that frees a project itself must call this, or the destructor frees it again.
    made_.erase(std::remove(made_.begin(), made_.end(), x), made_.end());
}

std::string ProjectFixture::patcher(const std::string &relative,
                                    const std::vector<std::string> &deps) {
    std::string cache;
    // The comma goes before every entry but the first, so no deps leaves a valid empty array.
    for (const std::string &d : deps)
        cache +=
            std::string(cache.empty() ? "" : ",") + "{\"name\":\"" + d + "\",\"type\":\"JSON\"}";
    return tree.file(relative,
                     "{\"patcher\":{\"boxes\":[],\"dependency_cache\":[" + cache + "]}}\n");
}

void ProjectFixture::runqueue() {
    sched_dequeue();
}

std::string read_text(const std::string &full) {
    std::ifstream in(full, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
