// remote test support: the test classes, raw clients and the per-test server.
#include "tests/remote/remote_test_support.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "runtime/host/platform_sockets.h"
#include "runtime/host/qelem.h"
#include "runtime/host/sched.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_remote.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace ps = platform_socket;

namespace remotetest {

namespace {

// The object header comes first so that a pointer to this struct also serves as a t_object
// pointer; value is reached from outside by its offset, as the "value" attribute.
struct t_remotetest {
    t_object ob;
    t_atom_long value;
};

// text holds at most 63 characters and a terminating zero; both writers use snprintf, so longer
// input is cut.
struct t_remotetestblob {
    t_object ob;
    char text[64];
};

// Both stay null until register_classes has run, and the constructors and methods below allocate
// from them.
t_class *g_test = nullptr;
t_class *g_blob = nullptr;

void *test_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_test);
}

void *blob_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_blob);
}

// Adds the arguments as integers and answers through rv; with no arguments the answer is 0.
void *test_add(t_remotetest *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    t_atom_long sum = 0;
    for (t_atom_long i = 0; i < ac; ++i)
        sum += atom_getlong(av + i);
    atom_setlong(rv, sum);
    return nullptr;
}

// The first argument becomes the blob's text, and a call without arguments gives an empty blob.
void *test_blob(t_remotetest *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    auto *b = static_cast<t_remotetestblob *>(object_alloc(g_blob));
    std::snprintf(b->text, sizeof b->text, "%s", ac ? atom_getsym(av)->s_name : "");
    atom_setobj(rv, b);
    return nullptr;
}

// Answers with an object whose class, unlike the blob's, registers no "serializeblob" method.
void *test_plain(t_remotetest *, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    atom_setobj(rv, static_cast<t_object *>(object_alloc(g_test)));
    return nullptr;
}

void *test_whoami(t_remotetest *, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    atom_setlong(rv, vekserver_islocalrequest());
    return nullptr;
}

// The content comes with a length, so it is copied into a string to get the terminating zero
// gensym needs. When there is no content to fetch, the method returns -1 and leaves rv untouched.
void *test_content(t_remotetest *, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    t_atom_long length = 0;
    char *content = nullptr;
    if (vekserver_getcontent(&length, &content) != 0) return reinterpret_cast<void *>(-1);
    atom_setsym(rv, gensym(std::string(content, static_cast<size_t>(length)).c_str()));
    return nullptr;
}

// The handle gets exactly the text's bytes, without a terminating zero, and is left to the caller.
void *blob_serialize(t_remotetestblob *x, t_handle **out) {
    size_t n = std::strlen(x->text);
    *out = sysmem_newhandle(n);
    std::memcpy((*out)->h_data, x->text, n);
    return nullptr;
}

// The content "bad" is refused with error 7 before x changes, which gives tests a failure they can
// trigger at will.
void *blob_deserialize(t_remotetestblob *x, t_ptr_int length, const char *content) {
    std::string text(content, static_cast<size_t>(length));
    if (text == "bad") return reinterpret_cast<void *>(7);
    std::snprintf(x->text, sizeof x->text, "%s", text.c_str());
    return nullptr;
}

// The answer line has come, and the content block its header announces.
bool answer_complete(const std::string &answer) {
    size_t end = answer.find("\r\n");
    if (end == std::string::npos) return false;
    size_t length = answer.find("content-length ");
    // A match beyond the first line end belongs to the content, not the header, so the line alone
    // is the whole answer.
    if (length == std::string::npos || length > end) return true;
    // 15 is the length of "content-length " with its space.
    size_t content = std::strtoul(answer.c_str() + length + 15, nullptr, 10);
    // Line, line end, content and a closing line end: with end at 30 and a content length of 5,
    // the answer is complete at 39 bytes.
    return answer.size() >= end + 2 + content + 2;
}

} // namespace

// Every test's SetUp calls this, so the once_flag keeps the classes from being registered twice.
void register_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_test =
            class_new("remotetest", as_method(test_new), nullptr,
                      static_cast<t_atom_long>(sizeof(t_remotetest)), nullptr, ATOM_LISTARGS, 0);
        class_addattr(g_test, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr,
                                              offsetof(t_remotetest, value)));
        class_addmethod(g_test, as_method(test_add), "add", ATOM_LISTRESULT, 0);
        class_addmethod(g_test, as_method(test_blob), "blob", ATOM_LISTRESULT, 0);
        class_addmethod(g_test, as_method(test_plain), "plain", ATOM_LISTRESULT, 0);
        class_addmethod(g_test, as_method(test_whoami), "whoami", ATOM_LISTRESULT, 0);
        class_addmethod(g_test, as_method(test_content), "content", ATOM_LISTRESULT, 0);
        class_register(gensym("nobox"), g_test);
        g_blob = class_new("remotetestblob", as_method(blob_new), nullptr,
                           static_cast<t_atom_long>(sizeof(t_remotetestblob)), nullptr,
                           ATOM_LISTARGS, 0);
        class_addmethod(g_blob, as_method(blob_serialize), "serializeblob", ATOM_CCALL, 0);
        class_addmethod(g_blob, as_method(blob_deserialize), "deserializeblob", ATOM_CCALL, 0);
        class_register(gensym("nobox"), g_blob);
    });
}

// The cast is unchecked: blob must be an instance of the blob class.
std::string blob_text(t_object *blob) {
    return reinterpret_cast<t_remotetestblob *>(blob)->text;
}

// Blocks until the answer is complete or the connection ends; a failed connection gives "", an
// early end whatever had arrived.
std::string raw_exchange(int port, const std::string &bytes) {
    int socket = ps::tcp_connect("127.0.0.1", port);
    if (socket < 0) return "";
    ps::send_all(socket, bytes.data(), bytes.size());
    std::string answer;
    char buffer[4096];
    while (!answer_complete(answer)) {
        long n = ps::receive(socket, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ps::close_socket(socket);
    return answer;
}

// The limit of 1000 rounds keeps a queue that refills itself from hanging the test.
void drain_queue() {
    for (int i = 0; i < 1000 && qelem_countwaiting(1 << 20) > 0; ++i)
        sched_dequeue();
}

void RemoteServerTest::SetUp() {
    register_classes();
    ASSERT_FALSE(folder_.root().empty());
}

// The queue is drained after the server is deleted, so that work still waiting does not run into
// the next test.
void RemoteServerTest::TearDown() {
    if (server_) vekserver_delete(server_);
    drain_queue();
}

// The port is passed as 0 and the actual one read back, once the queue has been drained.
void RemoteServerTest::start_tcp() {
    t_atom a;
    atom_setlong(&a, 0);
    server_ = vekserver_new(gensym("startvekserver"), &a);
    ASSERT_NE(server_, nullptr);
    drain_queue();
    port_ = vekserver_port();
    ASSERT_GT(port_, 0);
}

// Takes a symbol where start_tcp passes a number, and checks for a socket path instead of a port.
void RemoteServerTest::start_local(const char *name) {
    t_atom a;
    atom_setsym(&a, gensym(name));
    server_ = vekserver_new(gensym("startvekserver"), &a);
    ASSERT_NE(server_, nullptr);
    drain_queue();
    ASSERT_FALSE(vekserver_socketpath().empty());
}

std::string RemoteServerTest::address() const {
    return "vekremote://127.0.0.1:" + std::to_string(port_);
}

// raw_exchange blocks, so it runs on a thread of its own while this one stays in pump, polling the
// future without waiting.
std::string RemoteServerTest::exchange(const std::string &bytes) {
    auto answer =
        std::async(std::launch::async, [this, bytes] { return raw_exchange(port_, bytes); });
    EXPECT_TRUE(pump([&answer] {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    // If pump gave up, get still waits for the client thread to finish.
    return answer.get();
}

} // namespace remotetest
