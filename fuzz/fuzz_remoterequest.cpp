// Remote-object requests: any bytes on a connection read as messages until the reader refuses
// or the bytes end, never past the line and content limits; every message read frames again and
// reads back to the same selector, flags and content.
#include <cstring>
#include <string>
#include <thread>

#include "app/vekserver_internal.h"
#include "fuzz/support/fuzz_support.h"
#include "runtime/host/platform_sockets.h"
#include "vek_symbol.h"

namespace ps = platform_socket;

namespace {

// Reads messages from bytes written on the other end of a connection; calls each(message).
template <typename Each> void read_all(const std::string &bytes, Each each) {
    int a = ps::kNoSocket, b = ps::kNoSocket;
    FUZZ_CHECK(ps::stream_pair(&a, &b));
    std::thread writer([a, &bytes] {
        ps::send_all(a, bytes.data(), bytes.size());
        ps::shutdown_both(a);
    });
    RemoteConnection reader(b, true);
    for (;;) {
        RemoteMessage m;
        RemoteFault fault = RemoteFault::None;
        t_errcode err = vekremote_parseheader(&reader, &m, &fault);
        FUZZ_CHECK((err == 0) == (fault == RemoteFault::None));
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
}

void check_message(const RemoteMessage &m) {
    FUZZ_CHECK(m.selector && m.selector->s_name[0]);
    FUZZ_CHECK(m.argc >= 0 && (m.argc > 0) == (m.argv != nullptr));
    FUZZ_CHECK(m.contentlength >= 0 && m.contentlength <= kRemoteMaxContent);
    FUZZ_CHECK((m.contentlength > 0) == (m.content != nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    read_all(bytes, [](const RemoteMessage &m) {
        check_message(m);
        std::string frame;
        if (!vekremote_frame(m.flags, m.selector, m.argc, m.argv, m.contentlength, m.content,
                             &frame))
            return;
        int count = 0;
        read_all(frame, [&m, &count](const RemoteMessage &again) {
            ++count;
            check_message(again);
            FUZZ_CHECK(again.selector == m.selector && again.flags == m.flags);
            FUZZ_CHECK(again.contentlength == m.contentlength);
            FUZZ_CHECK(!m.contentlength || std::memcmp(again.content, m.content,
                                                       static_cast<size_t>(m.contentlength)) == 0);
        });
        FUZZ_CHECK(count == 1);
    });
    return 0;
}
