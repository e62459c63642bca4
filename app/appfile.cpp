// application files: whole-file reads, and writes through a temporary file renamed over the
// target.
#include "app/appfile_internal.h"

#include <cerrno>
#include <cstdint>

#include "runtime/platform/files_internal.h"

namespace pf = platform_files;

int appfile_read(const std::string &fullname, std::string *bytes) {
    pf::Descriptor fd = pf::kNoDescriptor;
    if (pf::Result r = pf::open(fullname.c_str(), pf::Access::Read, &fd)) return r;
    std::int64_t size = 0;
    pf::Result r = pf::size(fd, &size);
    if (r == 0) {
        bytes->assign(static_cast<size_t>(size), '\0');
        size_t count = bytes->size();
        r = pf::read(fd, bytes->data(), &count);
        bytes->resize(count);
    }
    pf::close(fd);
    return r;
}

namespace {

// The longest last name component the file systems take.
constexpr size_t kNameMax = 255;

// The target's name with ".tmp"; a name too long for that gets a shortened hidden one.
std::string temporary_of(const std::string &fullname) {
    size_t slash = fullname.find_last_of('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string last = fullname.substr(start);
    if (last.size() + 4 <= kNameMax) return fullname + ".tmp";
    return fullname.substr(0, start) + "." + last.substr(0, kNameMax - 8) + ".vektmp";
}

} // namespace

int appfile_write(const std::string &fullname, const std::string &bytes) {
    std::string temporary = temporary_of(fullname);
    pf::unlink(temporary.c_str());
    pf::Descriptor fd = pf::kNoDescriptor;
    if (pf::Result r = pf::create_exclusive(temporary.c_str(), &fd)) return r;
    size_t count = bytes.size();
    pf::Result r = pf::write(fd, bytes.data(), &count);
    if (r == 0 && count != bytes.size()) r = EIO;
    pf::Result closed = pf::close(fd);
    if (r == 0) r = closed;
    if (r == 0) r = pf::rename(temporary.c_str(), fullname.c_str());
    if (r != 0) pf::unlink(temporary.c_str());
    return r;
}

bool appfile_exists(const std::string &fullname) {
    return pf::exists(fullname.c_str());
}

int appfile_rename(const std::string &from, const std::string &to) {
    return pf::rename(from.c_str(), to.c_str());
}
