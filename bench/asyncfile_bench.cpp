// asynchronous file benchmarks: 64 MB read in 64 KB requests through asyncfile_read, beside
// sysfile_read of the same file in the same pieces (the peer). Real time, since the requests run
// on the file thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/platform/files_internal.h"
#include "runtime/platform/folders_internal.h"
#include "storage/paths/path_internal.h"
#include "vek.h"

namespace {

// Times reading one file whole, first with blocking sysfile_read calls and then with queued
// asyncfile_read requests. Whichever benchmark runs first creates the file through big_file; both
// open it by name and path id and read into the one buffer from destination. Opening and
// allocation stay outside the timed loops, so the two throughputs can be compared.
constexpr size_t kPiece = 64 * 1024;
constexpr size_t kPieces = 1024; // 64 MB

// A 64 MB file in a temporary folder, removed when the process ends.
class BigFile {
  public:
    BigFile() {
        std::string pattern = platform_folders::temp() + "/vekasyncbenchXXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
        if (!mkdtemp(pattern.data())) return;
        folder_ = platform_folders::real_name(pattern.c_str());
        std::string name = folder_ + "/big.bin";
        platform_files::Descriptor fd = platform_files::kNoDescriptor;
        if (platform_files::create(name.c_str(), &fd) != 0) return;
        std::vector<char> piece(kPiece, 'v');
        for (size_t i = 0; i < kPieces; ++i) {
            // Set anew for each piece, since write takes its address and may change it.
            size_t count = piece.size();
            platform_files::write(fd, piece.data(), &count);
        }
        platform_files::close(fd);
        path_ = path_idfromfoldername(folder_.c_str());
    }
    ~BigFile() {
        // The folder name stays empty when mkdtemp failed, and then there is nothing to remove.
        if (!folder_.empty()) platform_files::remove_tree(folder_.c_str());
    }
    t_pathid path() const { return path_; }

  private:
    std::string folder_;
    t_pathid path_ = 0;
};

const BigFile &big_file() {
    static BigFile file;
    return file;
}

std::vector<char> &destination() {
    // The vector zero-fills its 64 MB on the first call, before the timing starts.
    static std::vector<char> bytes(kPiece * kPieces);
    return bytes;
}

void BM_SysfileRead64MB(benchmark::State &state) {
    t_filehandle *fh = nullptr;
    if (path_opensysfile("big.bin", big_file().path(), &fh, PATH_READ_PERM) != 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    char *out = destination().data();
    for (auto _ : state) {
        // The previous iteration left the position at the end of the file, so each one has to
        // rewind.
        sysfile_setpos(fh, SYSFILE_POS_START, 0);
        for (size_t i = 0; i < kPieces; ++i) {
            t_ptr_size count = kPiece;
            if (sysfile_read(fh, &count, out + i * kPiece) != 0 || count != kPiece)
                state.SkipWithError("short read");
        }
        // Makes the compiler treat the buffer as observed, so the reads into it count as used.
        benchmark::ClobberMemory();
    }
    sysfile_close(fh);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece * kPieces));
}
BENCHMARK(BM_SysfileRead64MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every piece is queued at once; the last waits, and the thread does them in order.
void BM_AsyncfileRead64MB(benchmark::State &state) {
    t_asyncfile *x = nullptr;
    if (asyncfile_create("big.bin", big_file().path(), PATH_READ_PERM, 0, &x, 0) != 0) {
        state.SkipWithError("cannot open the file");
        asyncfile_close(x);
        return;
    }
    // Each piece has its own request, as the result comes back in it; the vector is sized once, so
    // their addresses hold while requests are queued.
    std::vector<t_asyncfile_params> requests(kPieces);
    char *out = destination().data();
    for (auto _ : state) {
        for (size_t i = 0; i < kPieces; ++i) {
            t_asyncfile_params &p = requests[i];
            // Clears p_actual from the iteration before, so an old count cannot pass the check
            // after the loop.
            p = t_asyncfile_params{};
            p.p_asyncfile = x;
            p.p_buffer = out + i * kPiece;
            p.p_count = kPiece;
            // Each request carries its own offset, so no rewind is needed: piece 3 starts at
            // 196608.
            p.p_position = static_cast<t_ptr_int>(i * kPiece);
            p.p_flags = i + 1 == kPieces ? ASYNCFILE_WAIT : 0;
            if (asyncfile_read(&p) != 0) state.SkipWithError("refused");
        }
        if (requests.back().p_actual != static_cast<t_ptr_int>(kPiece))
            state.SkipWithError("short read");
        benchmark::ClobberMemory();
    }
    asyncfile_close(x);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece * kPieces));
}
BENCHMARK(BM_AsyncfileRead64MB)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
