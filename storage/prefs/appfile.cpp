// application files: whole-file reads and writes, existence and renaming.
#include "storage/prefs/appfile.h"

#include <cstdint>

#include "runtime/host/platform_files.h"
#include "runtime/system/replacefile.h"

namespace pf = platform_files;

// Gives whole-file operations on full names by wrapping the platform's file calls, with 0 as
// success. Writing goes through replacefile_write instead of opening the target here.
int appfile_read(const std::string &fullname, std::string *bytes) {
    pf::Descriptor fd = pf::kNoDescriptor;
    if (pf::Result r = pf::open(fullname.c_str(), pf::Access::Read, &fd)) return r;
    std::int64_t size = 0;
    pf::Result r = pf::size(fd, &size);
    if (r == 0) {
        bytes->assign(static_cast<size_t>(size), '\0');
        size_t count = bytes->size();
        r = pf::read(fd, bytes->data(), &count);
        // Cut to the count the read reports, so a short read leaves no padding zeros at the end.
        bytes->resize(count);
    }
    // Reached after a failed size or read too; r still carries that error.
    pf::close(fd);
    return r;
}

int appfile_write(const std::string &fullname, const std::string &bytes) {
    return replacefile_write(fullname.c_str(), bytes.data(), bytes.size());
}

bool appfile_exists(const std::string &fullname) {
    return pf::exists(fullname.c_str());
}

int appfile_rename(const std::string &from, const std::string &to) {
    return pf::rename(from.c_str(), to.c_str());
}
