// ELF sections through libelf: the file is parsed as data (never mapped executable, never
// run); a damaged file gives false.
#include "runtime/platform/elfsection_internal.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

struct ElfCloser {
    void operator()(Elf *e) const { elf_end(e); }
};
using ElfPtr = std::unique_ptr<Elf, ElfCloser>;

// Declared before the ElfPtr in elfsection_readfile, so it is destroyed after it: elf_end runs
// while the descriptor is still open.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

// libelf wants elf_version called before its other functions; the static makes that happen once,
// and both entry points check it first.
bool library_ready() {
    static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
    return ready;
}

// Section names are offsets into a string table of their own, so that table's index is fetched
// first. The first section of that name wins, and a header that can't be read ends the search.
Elf_Scn *section_find(Elf *e, const char *section) {
    size_t names = 0;
    if (elf_getshdrstrndx(e, &names) != 0) return nullptr;
    for (Elf_Scn *scn = elf_nextscn(e, nullptr); scn; scn = elf_nextscn(e, scn)) {
        GElf_Shdr header;
        if (!gelf_getshdr(scn, &header)) return nullptr;
        const char *name = elf_strptr(e, names, header.sh_name);
        if (name && std::strcmp(name, section) == 0) return scn;
    }
    return nullptr;
}

// On false, *out may already be cleared or hold part of the section, so callers must not use it
// then.
bool section_read(Elf *e, const char *section, std::string *out) {
    if (!e || elf_kind(e) != ELF_K_ELF) return false;
    Elf_Scn *scn = section_find(e, section);
    GElf_Shdr header;
    // A NOBITS section such as .bss has a size but no bytes in the file, so there is nothing to
    // copy.
    if (!scn || !gelf_getshdr(scn, &header) || header.sh_type == SHT_NOBITS) return false;
    if (header.sh_size > kElfSectionMax) return false;
    out->clear();
    for (Elf_Data *d = elf_getdata(scn, nullptr); d; d = elf_getdata(scn, d)) {
        // An empty block ends the read with true, which is how an empty section gives an empty
        // string; a block with a size but no buffer, or one that passes the limit, gives false.
        if (!d->d_buf || out->size() + d->d_size > kElfSectionMax) return d->d_size == 0;
        out->append(static_cast<const char *>(d->d_buf), d->d_size);
    }
    return true;
}

} // namespace

bool elfsection_readfile(const char *fullname, const char *section, std::string *out) {
    if (!fullname || !section || !out || !library_ready()) return false;
    FdCloser file{open(fullname, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return false;
    ElfPtr e(elf_begin(file.fd, ELF_C_READ, nullptr));
    return section_read(e.get(), section, out);
}

bool elfsection_readmemory(const void *data, size_t size, const char *section, std::string *out) {
    if (!data || !section || !out || !library_ready()) return false;
    std::string copy(static_cast<const char *>(data), size); // libelf may write to its image
    ElfPtr e(elf_memory(copy.data(), copy.size()));
    return section_read(e.get(), section, out);
}
