// Sound-file headers: any bytes read as a WAVE, AIFF or ".snd" file stay within the file's
// length, and a header that reads gives sizes that agree with one another.
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "storage/formats/sndfile.h"
#include "vek_fileformat.h"
#include "vek_sysfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const t_fourcc types[] = {VEK_FOURCC('W', 'A', 'V', 'E'), VEK_FOURCC('A', 'I', 'F', 'F'),
                                     VEK_FOURCC('N', 'x', 'T', 'S')};
    std::vector<char> bytes(data, data + size);
    for (t_fourcc type : types) {
        t_filehandle *f = nullptr;
        if (sysfile_openptrsize(bytes.data(), bytes.size(), 0, &f) != VEK_ERR_NONE) return 0;
        t_sndfileinfo info;
        t_errcode err = sndfile_readheader(f, type, &info);
        sysfile_close(f);
        if (err != VEK_ERR_NONE) {
            FUZZ_CHECK(!info.inst && !info.mark);
            continue;
        }
        FUZZ_CHECK(info.nchans > 0 && info.samplesize > 0);
        FUZZ_CHECK(info.framesize == info.nchans * info.samplesize);
        FUZZ_CHECK(info.dataoffset >= 0 && info.datasize >= 0);
        FUZZ_CHECK(static_cast<size_t>(info.dataoffset) + static_cast<size_t>(info.datasize) <=
                   size + 8);
        FUZZ_CHECK(info.frames * info.framesize <= info.datasize);
        sndfile_freechunks(&info);
    }
    return 0;
}
