// collective test support: collectives written with the writer and opened as volumes.
#include "tests/storage/xpcoll_test_support.h"

#include <fstream>
#include <iterator>

#include "vek_sysmem.h"

namespace {

// The handle remains this function's own and is freed whether or not the entry was made. The name
// is copied first because xpcoll_addhandle takes a writable pointer and the entry is const.
bool add_entry(t_xpcoll *x, const TestEntry &e) {
    t_handle *h = sysmem_newhandle(e.content.size());
    if (!h) return false;
    if (!e.content.empty()) sysmem_copyptr(e.content.data(), h->h_data, e.content.size());
    std::string name = e.name;
    t_xpcentry *made = xpcoll_addhandle(x, name.data(), h, e.type, 0, 0, e.flags, e.date);
    sysmem_freehandle(h);
    return made != nullptr;
}

} // namespace

bool testcoll_write(const std::string &folder, const std::string &name,
                    const std::vector<TestEntry> &entries) {
    std::string full = folder + "/" + name;
    t_xpcoll *x = nullptr;
    if (xpcoll_create(full.data(), 0, &x) != 0) return false;
    // add_entry stands before "&& ok", so the remaining entries are still tried after one fails.
    bool ok = true;
    for (const TestEntry &e : entries)
        ok = add_entry(x, e) && ok;
    // The close comes first, so it runs even when an entry failed.
    return xpcoll_close(x) == 0 && ok;
}

TestCollective::TestCollective(const std::string &folder, const std::string &name,
                               const std::vector<TestEntry> &entries) {
    // Any failure leaves get() null and vol() 0, so tests check get() before using it.
    if (!testcoll_write(folder, name, entries)) return;
    std::string full = folder + "/" + name;
    char file[MAX_PATH_CHARS];
    t_pathid path = 0;
    if (path_frompathname(full.c_str(), &path, file) != 0) return;
    x_ = xpcoll_open(file, path, kXpcollType, 0, 0, nullptr);
    vol_ = x_ ? x_->vol : 0;
}

TestCollective::~TestCollective() {
    // Looks up the volume number and compares pointers without reading through x_, which may
    // already be freed.
    if (x_ && xpcoll_findbyvol(vol_) == x_) xpcoll_free(x_);
}

std::string testcoll_readfile(const std::string &full) {
    std::ifstream in(full, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
