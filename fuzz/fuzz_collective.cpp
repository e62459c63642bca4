// Collective reader: any bytes opened as a collective either stop with the directory error and
// leave no collective open, or give entries whose bytes read back within the file; the entries
// read write back as a collective that reads the same fields (the checksum is never written).
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "storage/collectives/xpcoll_internal.h"
#include "vek_path.h"
#include "vek_sysmem.h"

namespace {

// The fields that a write keeps.
struct Fields {
    t_fourcc type;
    t_symbol *filename;
    t_atom_ulong version;
    // The three resource fields count only when type is kXpcResourceType; for other types same()
    // skips them.
    t_fourcc restype;
    t_atom_long resid;
    t_symbol *resname;
    t_symbol *author;
    t_fourcc creator;
    t_atom_ulong creatorversion;
    t_atom_ulong compression;
    t_atom_ulong flags;
    t_atom_ulong moddate;
    // A copy of the entry's contents, so it stays usable after the collective it came from is
    // freed.
    std::string bytes;
};

// Puts a copy of the input in a handle and opens that as a file. The handle goes over with
// SYSFILE_FREEHANDLE, so it is not freed here. A null result is an ordinary refusal, which the
// caller handles.
t_xpcoll *open_bytes(const uint8_t *data, size_t size) {
    t_handle *h = sysmem_newhandle(size);
    FUZZ_CHECK(h);
    // An empty input may come with a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (size) std::memcpy(h->h_data, data, size);
    t_filehandle *f = nullptr;
    FUZZ_CHECK(sysfile_openhandle(h, SYSFILE_FREEHANDLE, &f) == 0);
    char name[] = "fuzz.vkf";
    return xpcoll_opensysfile(name, f, kXpcollType, 0, 0, nullptr);
}

t_xpcentry *entry_at(t_xpcoll *x, t_atom_long i) {
    return static_cast<t_xpcentry *>(linklist_getindex(x->entries, i));
}

// Entries with a decryptor would make objects of any class the file names: they are left out.
std::vector<Fields> readable_entries(t_xpcoll *x, t_ptr_size size) {
    std::vector<Fields> out;
    for (t_atom_long i = 0; i < linklist_getsize(x->entries); ++i) {
        t_xpcentry *e = entry_at(x, i);
        if (e->decryptor->s_name[0]) continue;
        std::string bytes;
        // An entry that can't be read is skipped rather than treated as a failure, so the round
        // trip covers only what was read.
        if (xpcoll_readentry(x, e, &bytes) != 0) continue;
        // With a 100-byte input, an entry at offset 40 may hold 60 bytes but not 61.
        FUZZ_CHECK(bytes.size() == e->size && e->offset + e->size <= size);
        // The values are matched by position, so their order must follow the declarations in
        // Fields.
        out.push_back({e->type, e->filename, e->version, e->restype, e->resid, e->resname,
                       e->author, e->creator, e->creatorversion, e->compression, e->flags,
                       e->moddate, bytes});
    }
    return out;
}

// The add call takes the type, flags and date; the other fields are set on the entry it returns,
// before round_trip closes the collective.
void write_entry(t_xpcoll *x, const Fields &f) {
    t_handle *h = sysmem_newhandle(f.bytes.size());
    FUZZ_CHECK(h);
    if (!f.bytes.empty()) std::memcpy(h->h_data, f.bytes.data(), f.bytes.size());
    std::string name = f.filename ? f.filename->s_name : "";
    t_xpcentry *e = xpcoll_addhandle(x, f.filename ? name.data() : nullptr, h, f.type, 0, 0,
                                     static_cast<t_atom_long>(f.flags), f.moddate);
    sysmem_freehandle(h);
    FUZZ_CHECK(e);
    e->version = f.version;
    e->restype = f.restype;
    e->resid = f.resid;
    e->resname = f.resname;
    e->author = f.author;
    e->creator = f.creator;
    e->creatorversion = f.creatorversion;
    e->compression = f.compression;
}

// Names are compared as symbol pointers, not as text. The checksum must be zero whatever the input
// held, since Fields does not carry it.
bool same(const Fields &a, t_xpcoll *x, t_xpcentry *e) {
    std::string bytes;
    bool resource = a.type == kXpcResourceType;
    return xpcoll_readentry(x, e, &bytes) == 0 && bytes == a.bytes && e->type == a.type &&
           e->filename == a.filename && e->version == a.version &&
           (!resource ||
            (e->restype == a.restype && e->resid == a.resid && e->resname == a.resname)) &&
           e->author == a.author && e->creator == a.creator &&
           e->creatorversion == a.creatorversion && e->compression == a.compression &&
           e->flags == a.flags && e->moddate == a.moddate && e->checksum == 0;
}

// An empty list is still written, and must open again with no entries.
void round_trip(const std::vector<Fields> &entries) {
    t_xpcoll *w = nullptr;
    // One file per process: several fuzzing processes share the temporary folder.
    static std::string file = "vek_fuzz_collective_" + std::to_string(getpid()) + ".vkf";
    char *name = file.data();
    t_pathid temp = path_tempfolder();
    FUZZ_CHECK(xpcoll_create(name, temp, &w) == 0);
    for (const Fields &f : entries)
        write_entry(w, f);
    FUZZ_CHECK(xpcoll_close(w) == 0);
    t_xpcoll *r = xpcoll_open(name, temp, kXpcollType, 0, 0, nullptr);
    FUZZ_CHECK(r);
    // Checked before the loop, which pairs entries by index and so also requires the written order
    // to be kept.
    FUZZ_CHECK(linklist_getsize(r->entries) == static_cast<t_atom_long>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        FUZZ_CHECK(same(entries[i], r, entry_at(r, static_cast<t_atom_long>(i))));
    xpcoll_free(r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Taken first, so the later checks compare with this count instead of assuming zero.
    t_atom_long before = xpcoll_opencount();
    t_xpcoll *x = open_bytes(data, size);
    if (!x) {
        FUZZ_CHECK(xpcoll_opencount() == before);
        return 0;
    }
    std::vector<Fields> entries = readable_entries(x, size);
    xpcoll_free(x);
    FUZZ_CHECK(xpcoll_opencount() == before);
    round_trip(entries);
    return 0;
}
