// Remote-object requests: any bytes on a connection read as messages until the reader refuses
// or the bytes end, never past the line and content limits; every message read frames again and
// reads back to the same selector, atoms (of the same types, floats bit for bit), flags and
// content. Bytes the serving thread takes for a whole request line read without running out.
#include <cstring>
#include <string>
#include <thread>

#include "app/vekserver_internal.h"
#include "fuzz/support/fuzz_support.h"
#include "runtime/host/platform_sockets.h"
#include "vek_atom.h"
#include "vek_symbol.h"

namespace ps = platform_socket;

namespace {

// Reads messages from bytes written on the other end of a connection; calls each(message). The
// fault of the first read.
template <typename Each> RemoteFault read_all(const std::string &bytes, Each each) {
    int a = ps::kNoSocket, b = ps::kNoSocket;
    FUZZ_CHECK(ps::stream_pair(&a, &b));
    std::thread writer([a, &bytes] {
        ps::send_all(a, bytes.data(), bytes.size());
        ps::shutdown_both(a);
    });
    RemoteConnection reader(b, true);
    RemoteFault first = RemoteFault::None;
    for (bool firstread = true;; firstread = false) {
        RemoteMessage m;
        RemoteFault fault = RemoteFault::None;
        t_errcode err = vekremote_parseheader(&reader, &m, &fault);
        FUZZ_CHECK((err == 0) == (fault == RemoteFault::None));
        if (firstread) first = fault;
        if (err != 0) {
            FUZZ_CHECK(!m.selector && !m.argv && !m.content);
            break;
        }
        each(m);
        remotemessage_clear(&m);
    }
    reader.shutdown();
    writer.join();
    ps::close_socket(a);
    return first;
}

void check_message(const RemoteMessage &m) {
    FUZZ_CHECK(m.selector && m.selector->s_name[0]);
    FUZZ_CHECK(m.argc >= 0 && (m.argc > 0) == (m.argv != nullptr));
    FUZZ_CHECK(m.contentlength >= 0 && m.contentlength <= kRemoteMaxContent);
    FUZZ_CHECK((m.contentlength > 0) == (m.content != nullptr));
}

bool same_atom(const t_atom &a, const t_atom &b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    case ATOM_LONG:
    case ATOM_DOLLAR: return a.a_value.w_long == b.a_value.w_long;
    case ATOM_FLOAT: return std::memcmp(&a.a_value.w_float, &b.a_value.w_float, sizeof(float)) == 0;
    case ATOM_SYM:
    case ATOM_DOLLSYM: return a.a_value.w_sym == b.a_value.w_sym;
    case ATOM_SEMI:
    case ATOM_COMMA: return true;
    default: return false; // a reader makes no other kind
    }
}

bool same_atoms(const RemoteMessage &a, const RemoteMessage &b) {
    if (a.argc != b.argc) return false;
    for (t_atom_long i = 0; i < a.argc; ++i)
        if (!same_atom(a.argv[i], b.argv[i])) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    bool whole = vekremote_wholeline(bytes.data(), bytes.size());
    RemoteFault first = read_all(bytes, [](const RemoteMessage &m) {
        check_message(m);
        std::string frame;
        FUZZ_CHECK(vekremote_frame(m.flags, m.selector, m.argc, m.argv, m.contentlength, m.content,
                                   &frame));
        int count = 0;
        read_all(frame, [&m, &count](const RemoteMessage &again) {
            ++count;
            check_message(again);
            FUZZ_CHECK(again.selector == m.selector && again.flags == m.flags);
            FUZZ_CHECK(same_atoms(again, m));
            FUZZ_CHECK(again.contentlength == m.contentlength);
            FUZZ_CHECK(!m.contentlength || std::memcmp(again.content, m.content,
                                                       static_cast<size_t>(m.contentlength)) == 0);
        });
        FUZZ_CHECK(count == 1);
    });
    FUZZ_CHECK(!whole || first != RemoteFault::Ended);
    return 0;
}
