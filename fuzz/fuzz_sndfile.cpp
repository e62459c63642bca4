// Sound-file headers: any bytes read as a WAVE, AIFF or ".snd" file stay within the file's
// length, a header that reads gives sizes that agree with one another, and its values written as
// a header of the same family, with as many bytes of samples, read back the same.
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "storage/formats/sndfile.h"
#include "vek_fileformat.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

constexpr t_fourcc fc(const char (&s)[5]) {
    return VEK_FOURCC(s[0], s[1], s[2], s[3]);
}

// A family read by one type and written by another.
struct Family {
    t_fourcc read;
    t_fourcc write;
};

constexpr Family kFamilies[] = {
    {fc("WAVE"), fc("WAVE")}, {fc("AIFF"), fc("AIFF")}, {fc("NxTS"), fc("ULAW")}};
constexpr t_atom_long kMaxWrittenChannels = 0xFFFF;

t_errcode read_header(std::vector<char> &bytes, t_fourcc type, t_sndfileinfo *info) {
    t_filehandle *f = nullptr;
    if (sysfile_openptrsize(bytes.data(), bytes.size(), 0, &f) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    t_errcode err = sndfile_readheader(f, type, info);
    sysfile_close(f);
    return err;
}

// The header written for the values read, then data size bytes of silence; empty when the
// writer refuses them.
std::vector<char> rewritten(const t_sndfileinfo &info, t_fourcc type, size_t *headersize) {
    t_handle *h = sysmem_newhandle(0);
    t_filehandle *f = nullptr;
    FUZZ_CHECK(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWS, &f) == VEK_ERR_NONE);
    t_errcode err = sndfile_writeheader(f, type, info.datasize, info.nchans, info.samplesize,
                                        info.sr, info.comptype);
    t_ptr_size length = 0;
    sysfile_geteof(f, &length);
    std::vector<char> out(h->h_data, h->h_data + length);
    sysfile_close(f);
    sysmem_freehandle(h);
    if (err != VEK_ERR_NONE) return {};
    *headersize = out.size();
    out.resize(out.size() + static_cast<size_t>(info.datasize));
    return out;
}

void check_sizes(const t_sndfileinfo &info, size_t size) {
    FUZZ_CHECK(info.nchans > 0 && info.samplesize > 0);
    FUZZ_CHECK(info.framesize == info.nchans * info.samplesize);
    FUZZ_CHECK(info.dataoffset >= 0 && info.datasize >= 0);
    FUZZ_CHECK(info.datasize == 0 ||
               static_cast<size_t>(info.dataoffset) + static_cast<size_t>(info.datasize) <= size);
    FUZZ_CHECK(info.frames * info.framesize <= info.datasize);
}

// An unknown compression is written as linear samples, and an AIFF file always big-endian.
void check_again(const t_sndfileinfo &a, const t_sndfileinfo &b, t_fourcc type, size_t header) {
    FUZZ_CHECK(b.sr == a.sr && b.nchans == a.nchans && b.samplesize == a.samplesize);
    FUZZ_CHECK(b.datasize == a.datasize && b.frames == a.frames && b.framesize == a.framesize);
    FUZZ_CHECK(b.comptype == a.comptype || a.comptype == fc("????"));
    FUZZ_CHECK(b.bigendian == a.bigendian || type == fc("AIFF"));
    FUZZ_CHECK(static_cast<size_t>(b.dataoffset) == header);
    FUZZ_CHECK(!b.inst && !b.mark);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> bytes(data, data + size);
    for (const Family &family : kFamilies) {
        t_sndfileinfo info;
        if (read_header(bytes, family.read, &info) != VEK_ERR_NONE) {
            FUZZ_CHECK(!info.inst && !info.mark);
            continue;
        }
        check_sizes(info, size);
        sndfile_freechunks(&info);
        size_t header = 0;
        std::vector<char> again = rewritten(info, family.write, &header);
        if (again.empty()) {
            FUZZ_CHECK(info.nchans > kMaxWrittenChannels);
            continue;
        }
        t_sndfileinfo back;
        FUZZ_CHECK(read_header(again, family.read, &back) == VEK_ERR_NONE);
        check_again(info, back, family.write, header);
    }
    return 0;
}
