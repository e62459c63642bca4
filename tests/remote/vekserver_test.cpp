// remote-object protocol: byte-exact frames, the header reader's cases, the server's answers and
// refusals, a client and the server of this process talking, many clients at once, and the
// loopback, local-socket and peer-user checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/host/platform_sockets.h"
#include "tests/remote/remote_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_remote.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace ps = platform_socket;
using namespace remotetest;
using namespace std::string_literals;

namespace {

// A connected pair over loopback TCP: bytes written to one end are read from the other.
struct Pair {
    Pair() {
        int port = 0;
        int listener = ps::tcp_listen(0, &port);
        writer = ps::tcp_connect("127.0.0.1", port);
        reader = new RemoteConnection(ps::accept_within(listener, 5000), false);
        ps::close_socket(listener);
    }
    ~Pair() {
        ps::close_socket(writer);
        delete reader;
    }
    // Writes the bytes and ends the writing side.
    void send(const std::string &bytes) {
        ps::send_all(writer, bytes.data(), bytes.size());
        ps::shutdown_both(writer);
    }
    int writer;
    RemoteConnection *reader;
};

std::string atoms_text(const RemoteMessage &m) {
    std::string text;
    for (t_atom_long i = 0; i < m.argc; ++i) {
        const t_atom &a = m.argv[i];
        text += i ? " " : "";
        if (a.a_type == ATOM_LONG) text += std::to_string(a.a_value.w_long);
        if (a.a_type == ATOM_SYM) text += "'"s + a.a_value.w_sym->s_name + "'";
        if (a.a_type == ATOM_FLOAT) text += "f" + std::to_string(a.a_value.w_float);
    }
    return text;
}

// The first message of the bytes; a message with no selector when there is none.
RemoteMessage read_one(const std::string &bytes) {
    Pair pair;
    std::thread writer([&pair, &bytes] { pair.send(bytes); });
    RemoteMessage m;
    EXPECT_EQ(vekremote_parseheader(pair.reader, &m), 0) << bytes.substr(0, 60);
    writer.join();
    return m;
}

} // namespace

// ---- the wire format

TEST(RemoteWire, FramesAreByteExact) {
    struct Case {
        const char *name;
        t_atom_long flags;
        const char *selector;
        std::vector<t_atom> atoms;
        const char *content;
        t_atom_long length;
        std::string frame;
    } cases[] = {
        {"no atoms", 0, "object_get", {}, nullptr, 0, "remote message object_get\r\n"},
        {"a symbol",
         0,
         "object_get",
         {asym("foo")},
         nullptr,
         0,
         "remote message object_get \"foo\"\0\r\n"s},
        {"longs and a float",
         0,
         "x",
         {along(-3), along(12), afloat(0.5f)},
         nullptr,
         0,
         "remote message x -3 12 0.5\0\r\n"s},
        {"escaped symbol",
         0,
         "x",
         {asym("a\"b\\c d")},
         nullptr,
         0,
         "remote message x \"a\\\"b\\\\c d\"\0\r\n"s},
        {"flags",
         3,
         "object_free",
         {along(1)},
         nullptr,
         0,
         "remote flags 3 message object_free 1\0\r\n"s},
        {"content", 0, "x", {}, "ab\0c", 4, "remote content-length 4 message x\r\nab\0c\r\n"s},
        {"content without bytes", 0, "x", {}, nullptr, 4, "remote message x\r\n"},
        {"flags and content",
         1,
         "x",
         {along(7)},
         "zz",
         2,
         "remote flags 1 content-length 2 message x 7\0\r\nzz\r\n"s},
    };
    for (const Case &c : cases) {
        std::string frame;
        ASSERT_TRUE(vekremote_frame(c.flags, gensym(c.selector),
                                    static_cast<t_atom_long>(c.atoms.size()), c.atoms.data(),
                                    c.length, c.content, &frame))
            << c.name;
        EXPECT_EQ(frame, c.frame) << c.name;
    }
}

TEST(RemoteWire, RefusesFramesThatWouldCutTheLine) {
    std::string frame;
    std::vector<t_atom> line_end{asym("a\nb")};
    EXPECT_FALSE(vekremote_frame(0, gensym("x"), 1, line_end.data(), 0, nullptr, &frame));
    std::vector<t_atom> carriage{asym("a\rb")};
    EXPECT_FALSE(vekremote_frame(0, gensym("x"), 1, carriage.data(), 0, nullptr, &frame));
    std::string long_selector(kRemoteHeaderRoom, 's');
    EXPECT_FALSE(vekremote_frame(0, gensym(long_selector.c_str()), 0, nullptr, 0, nullptr, &frame));
}

// A request read and framed again reads back as the same request: floats that six decimals
// would round are written with the decimals they need, dollar symbols stay dollar symbols, and a
// selector as long as the reader takes is framed with flags and content too.
TEST(RemoteWire, AFramedRequestReadsBackAsTheSameRequest) {
    struct Case {
        std::string line;  // the atoms of a request as a peer sends them
        std::string atoms; // as they are framed again
    } cases[] = {
        {"0.5 0.1 -2.25 7.", "0.5 0.1 -2.25 7."},
        {"1.2345678 0.0000001", "1.2345678 0.0000001"},
        {"-0. 340282346638528859811704183484516925440.0",
         "-0. 340282346638528859811704183484516925440."},
        {"0.000000000000000000000000000000000000000000001",
         "0.000000000000000000000000000000000000000000001"},
        {"$1 $10 $0x $1\\;a\\ b $5", "$1 $10 $0x $1\\;a\\ b $5"},
        {"\"$1x\" \"1\" \"\" a;b, c", "\"$1x\" \"1\" \"\" \"a\" ; \"b\", \"c\""},
    };
    for (const Case &c : cases) {
        RemoteMessage sent = read_one("remote flags 2 message x " + c.line + "\r\n");
        std::string frame;
        ASSERT_TRUE(
            vekremote_frame(sent.flags, sent.selector, sent.argc, sent.argv, 0, nullptr, &frame));
        EXPECT_EQ(frame, "remote flags 2 message x " + c.atoms + "\0\r\n"s) << c.line;
        RemoteMessage again = read_one(frame);
        EXPECT_EQ(again.flags, 2);
        ASSERT_EQ(again.argc, sent.argc) << c.line;
        for (t_atom_long i = 0; i < sent.argc; ++i) {
            const t_atom &a = sent.argv[i], &b = again.argv[i];
            EXPECT_EQ(a.a_type, b.a_type) << c.line << " atom " << i;
            // Only the member the type names is compared: the rest of the value is not set.
            if (a.a_type == ATOM_FLOAT) {
                EXPECT_EQ(
                    std::memcmp(&a.a_value.w_float, &b.a_value.w_float, sizeof a.a_value.w_float),
                    0)
                    << c.line << " atom " << i;
            } else if (a.a_type == ATOM_LONG || a.a_type == ATOM_DOLLAR) {
                EXPECT_EQ(a.a_value.w_long, b.a_value.w_long) << c.line << " atom " << i;
            } else if (a.a_type == ATOM_SYM || a.a_type == ATOM_DOLLSYM) {
                EXPECT_EQ(a.a_value.w_sym, b.a_value.w_sym) << c.line << " atom " << i;
            }
        }
        remotemessage_clear(&sent);
        remotemessage_clear(&again);
    }
    std::string selector(kRemoteHeaderRoom - 1, 's');
    std::string frame;
    ASSERT_TRUE(vekremote_frame(-1, gensym(selector.c_str()), 0, nullptr, 1, "z", &frame));
    RemoteMessage longest = read_one(frame);
    EXPECT_EQ(longest.selector, gensym(selector.c_str()));
    EXPECT_EQ(longest.flags, -1);
    EXPECT_EQ(longest.contentlength, 1);
    remotemessage_clear(&longest);
}

TEST(RemoteWire, HeadersParse) {
    struct Case {
        const char *name;
        std::string bytes;
        RemoteFault fault;
        const char *selector;
        t_atom_long flags;
        const char *atoms;
        const char *content;
    } cases[] = {
        {"plain", "remote message object_get\r\n", RemoteFault::None, "object_get", 0, "", ""},
        {"atoms with their zero byte", "remote message x \"foo\" 3 2.5\0\r\n"s, RemoteFault::None,
         "x", 0, "'foo' 3 f2.500000", ""},
        {"flags", "remote flags 1 message object_get \"n\"\r\n", RemoteFault::None, "object_get", 1,
         "'n'", ""},
        {"text before it and empty lines", "\r\n\n\r\nnoise remote message x 1\r\n",
         RemoteFault::None, "x", 0, "1", ""},
        {"content", "remote content-length 5 message x\r\na\r\nb\0\r\n"s, RemoteFault::None, "x", 0,
         "", "a\r\nb\0"},
        {"LF alone ends a line", "remote message x 2\n", RemoteFault::None, "x", 0, "2", ""},
        {"no remote", "hello world\r\n", RemoteFault::Malformed, nullptr, 0, "", ""},
        {"no message", "remote flags 1 \r\n", RemoteFault::Malformed, nullptr, 0, "", ""},
        {"flags without a blank", "remote flags 1message x\r\n", RemoteFault::Malformed, nullptr, 0,
         "", ""},
        {"flags not a number", "remote flags x message x\r\n", RemoteFault::Malformed, nullptr, 0,
         "", ""},
        {"negative content length", "remote content-length -4 message x\r\n",
         RemoteFault::Malformed, nullptr, 0, "", ""},
        {"content too large", "remote content-length 999999999 message x\r\n",
         RemoteFault::Malformed, nullptr, 0, "", ""},
        {"empty selector", "remote message \r\n", RemoteFault::Malformed, nullptr, 0, "", ""},
        {"short content", "remote content-length 9 message x\r\nabc", RemoteFault::Ended, nullptr,
         0, "", ""},
        {"binary", "\x01\xff\x00\x80\r\n\x02"s, RemoteFault::Malformed, nullptr, 0, "", ""},
        {"no line end", "remote message x", RemoteFault::Ended, nullptr, 0, "", ""},
        {"nothing", "", RemoteFault::Ended, nullptr, 0, "", ""},
        {"too long", "remote message x " + std::string(kRemoteMaxLine, '1') + "\r\n",
         RemoteFault::TooLong, nullptr, 0, "", ""},
    };
    for (const Case &c : cases) {
        Pair pair;
        std::thread writer([&pair, &c] { pair.send(c.bytes); });
        RemoteMessage m;
        RemoteFault fault = RemoteFault::None;
        t_errcode err = vekremote_parseheader(pair.reader, &m, &fault);
        writer.join();
        EXPECT_EQ(fault, c.fault) << c.name;
        EXPECT_EQ(err, c.fault == RemoteFault::None ? 0 : -1) << c.name;
        if (c.selector) {
            ASSERT_NE(m.selector, nullptr) << c.name;
            EXPECT_STREQ(m.selector->s_name, c.selector) << c.name;
            EXPECT_EQ(m.flags, c.flags) << c.name;
            EXPECT_EQ(atoms_text(m), c.atoms) << c.name;
            std::string content(c.content, std::string(c.name) == "content" ? 5 : 0);
            EXPECT_EQ(std::string(m.content ? m.content : "", static_cast<size_t>(m.contentlength)),
                      content)
                << c.name;
        } else {
            EXPECT_EQ(m.selector, nullptr) << c.name;
            EXPECT_EQ(m.argv, nullptr) << c.name;
        }
        remotemessage_clear(&m);
    }
}

// Whether the start of a connection's input holds a request the server reads at once, without
// waiting for more: a whole header line after any empty lines, with no content announced.
TEST(RemoteWire, TellsAWholeLineWithoutContent) {
    struct Case {
        std::string bytes;
        bool whole;
    } cases[] = {
        {"remote message object_get x\r\n", true},
        {"remote message object_get x\n", true},
        {"\r\n\n\rremote message x\r\nmore", true},
        {"garbage\n", true}, // refused at once: nothing more to wait for
        {"remote message x 1\0\r\n"s, true},
        {"remote message object_get x", false},
        {"remote message object_get x\r", false},
        {"\r\n\r\n", false},
        {"", false},
        {"remote content-length 3 message x\r\nabc\r\n", false},
        {"remote flags 1 content-length 0 message x\r\n", false},
        {"remote content\r-length 3 message x\n", false}, // the reader drops the return
        {"remote message x\r\nremote content-length 3 message y\r\n", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vekremote_wholeline(c.bytes.data(), c.bytes.size()), c.whole) << c.bytes;
}

// ---- the server

using RemoteServer = RemoteServerTest;

namespace {

// Connects and writes the pieces one after another, each a write of its own; with endwriting it
// then ends its writing side and reads until the server closes, else it reads the answer's line
// and closes. What the server sent.
std::string pieces_exchange(int port, const std::vector<std::string> &pieces, bool endwriting) {
    int socket = ps::tcp_connect("127.0.0.1", port);
    if (socket < 0) return "no connection";
    for (const std::string &piece : pieces)
        ps::send_all(socket, piece.data(), piece.size());
    if (endwriting) ::shutdown(socket, SHUT_WR);
    std::string answer;
    char buffer[4096];
    long n = 0;
    while ((endwriting || answer.find('\n') == std::string::npos) &&
           (n = ps::receive(socket, buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    ps::close_socket(socket);
    return answer;
}

} // namespace

// A request is answered the same however its bytes arrive: whole, in pieces (as a slow peer
// sends them), with content, or with the peer's writing side ended before the answer, when the
// server closes the connection once it has answered.
TEST_F(RemoteServer, AnswersRequestsHoweverTheyArrive) {
    start_tcp();
    t_object *target = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotetest"), 0, nullptr));
    gensym("remotetest_pieces")->s_thing = target;
    exchange("remote message object_get remotetest_pieces\r\n"); // id 1
    const std::string add = "remote message object_method_typed 1 add 2 3\r\n";
    const std::string added = "remote message object_method_typed_response 0 5\0\r\n"s;
    const std::string content =
        "remote content-length 3 message object_method_typed 1 content\r\nxyz\r\n";
    const std::string contented = "remote message object_method_typed_response 0 \"xyz\"\0\r\n"s;
    std::vector<std::string> bytes;
    for (char c : add)
        bytes.emplace_back(1, c);
    size_t cut = content.size() - 4;
    struct Case {
        const char *name;
        std::vector<std::string> pieces;
        std::string answer;
    } cases[] = {
        {"whole", {add}, added},
        {"empty lines first", {"\r\n\r\n", add}, added},
        {"cut in the selector", {add.substr(0, 10), add.substr(10)}, added},
        {"cut before the line end", {add.substr(0, add.size() - 1), "\n"}, added},
        {"byte by byte", bytes, added},
        {"content whole", {content}, contented},
        {"cut in the content", {content.substr(0, cut), content.substr(cut)}, contented},
    };
    for (const Case &c : cases)
        for (bool endwriting : {false, true}) {
            auto answer = std::async(std::launch::async, [this, &c, endwriting] {
                return pieces_exchange(port_, c.pieces, endwriting);
            });
            EXPECT_TRUE(pump([&answer] {
                return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            })) << c.name;
            EXPECT_EQ(answer.get(), c.answer) << c.name << " " << endwriting;
        }
    gensym("remotetest_pieces")->s_thing = nullptr;
    object_free(target);
}

// Peers that send a request and close at once, before its answer: each request is still carried
// out, in the order the peers came, and the server keeps serving.
TEST_F(RemoteServer, CarriesOutTheRequestsOfPeersThatLeftEarly) {
    constexpr int kLeavers = 20;
    start_tcp();
    const std::string request = "remote message object_new_typed nobox remotetest\r\n";
    for (int i = 0; i < kLeavers; ++i) {
        int socket = ps::tcp_connect("127.0.0.1", port_);
        ASSERT_GE(socket, 0);
        ps::send_all(socket, request.data(), request.size());
        ps::close_socket(socket);
    }
    EXPECT_EQ(exchange(request), "remote message object_new_typed_response 0 " +
                                     std::to_string(kLeavers + 1) + "\0\r\n"s);
}

TEST_F(RemoteServer, AnswersRequestsByteExact) {
    start_tcp();
    t_object *target = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotetest"), 0, nullptr));
    gensym("remotetest_target")->s_thing = target;
    struct Case {
        std::string request;
        std::string answer;
    } cases[] = {
        {"remote message object_get \"remotetest_target\"\0\r\n"s,
         "remote message object_get_response 0 1\0\r\n"s},
        {"remote message object_get \"remotetest_nothing\"\r\n",
         "remote message object_get_response -1 0\0\r\n"s},
        {"remote message object_get\r\n", "remote message object_get_response -1 0\0\r\n"s},
        {"remote message object_method_typed 1 add 2 3\r\n",
         "remote message object_method_typed_response 0 5\0\r\n"s},
        {"remote message object_method_typed 1\r\n",
         "remote message object_method_typed_response -1\0\r\n"s},
        {"remote message object_method_typed 99 add 1\r\n",
         "remote message object_method_typed_response -1\0\r\n"s},
        {"remote message object_method_typed 1 nosuchmethod\r\n",
         "remote message object_method_typed_response -1\0\r\n"s},
        {"remote message object_method_typed 1 plain\r\n",
         "remote message object_method_typed_response 0 0\0\r\n"s},
        {"remote message object_attr_setvalueof 1 value 42\r\n",
         "remote message object_attr_setvalueof_response 0\0\r\n"s},
        {"remote message object_attr_getvalueof 1 value\r\n",
         "remote message object_attr_getvalueof_response 0 42\0\r\n"s},
        {"remote message object_attr_getvalueof 1\r\n",
         "remote message object_attr_getvalueof_response -1\0\r\n"s},
        {"remote content-length 3 message object_method_typed 1 content\r\nxyz\r\n",
         "remote message object_method_typed_response 0 \"xyz\"\0\r\n"s},
        {"remote message object_method_typed 1 whoami\r\n",
         "remote message object_method_typed_response 0 0\0\r\n"s},
        {"remote message object_free 77\r\n", "remote message object_free_response -1\0\r\n"s},
        {"remote message object_free 1\r\n", "remote message object_free_response 0\0\r\n"s},
        {"remote message object_method_typed 1 add 1\r\n",
         "remote message object_method_typed_response -1\0\r\n"s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exchange(c.request), c.answer) << c.request;
    EXPECT_EQ(gensym("remotetest_target")->s_thing, target); // bound by name: not freed
    gensym("remotetest_target")->s_thing = nullptr;
    object_free(target);
}

TEST_F(RemoteServer, AnswersAnObjectWithItsSerializedBytes) {
    start_tcp();
    exchange("remote message object_new_typed nobox remotetest\r\n");
    EXPECT_EQ(exchange("remote message object_method_typed 1 blob hello\r\n"),
              "remote content-length 5 message object_method_typed_response 0 "
              "\"remotetestblob\"\0\r\nhello\r\n"s);
}

TEST_F(RemoteServer, IdsAreNeverReused) {
    start_tcp();
    EXPECT_EQ(exchange("remote message object_new_typed nobox remotetest\r\n"),
              "remote message object_new_typed_response 0 1\0\r\n"s);
    EXPECT_EQ(exchange("remote message object_free 1\r\n"),
              "remote message object_free_response 0\0\r\n"s);
    EXPECT_EQ(exchange("remote message object_new_typed nobox remotetest\r\n"),
              "remote message object_new_typed_response 0 2\0\r\n"s);
    for (const char *bad : {"remote message object_new_typed nobox\r\n",
                            "remote message object_new_typed \"\" remotetest\r\n",
                            "remote message object_new_typed nobox remotetest_nosuchclass\r\n"})
        EXPECT_EQ(exchange(bad), "remote message object_new_typed_response -1 0\0\r\n"s) << bad;
}

TEST_F(RemoteServer, RefusesBadInputAndKeepsServing) {
    start_tcp();
    gensym("remotetest_vek")->s_thing = server_;
    struct Case {
        const char *name;
        std::string request;
        const char *error;
    } cases[] = {
        {"no remote", "GET / HTTP/1.0\r\n\r\n", "vekserver: malformed request: connection closed"},
        {"binary", "\x16\x03\x01\x02\x00\x01\x00\xff\xfe\r\n"s,
         "vekserver: malformed request: connection closed"},
        {"zero bytes", std::string(64, '\0') + "\n",
         "vekserver: malformed request: connection closed"},
        {"over-long line", std::string(kRemoteMaxLine + 10, 'r'),
         "vekserver: request line longer than 65536 bytes: connection closed"},
        {"unknown request", "remote message object_explode 1\r\n",
         "vekserver: object_explode: no such request: connection closed"},
        {"oversized content", "remote content-length 2000000000 message object_get x\r\n",
         "vekserver: malformed request: connection closed"},
    };
    for (const Case &c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(exchange(c.request), "") << c.name;
        EXPECT_TRUE(console.posted(c.error)) << c.name;
        EXPECT_EQ(exchange("remote message object_get remotetest_vek\r\n")
                      .rfind("remote message object_get_response 0 ", 0),
                  0u)
            << c.name;
    }
    gensym("remotetest_vek")->s_thing = nullptr;
}

TEST_F(RemoteServer, ServesManyClientsAtOnce) {
    constexpr int kClients = 500;
    start_tcp();
    gensym("remotetest_many")->s_thing = server_;
    std::atomic<int> connected{0};
    std::atomic<int> finished{0};
    std::vector<std::string> answers(kClients);
    std::vector<std::atomic<int>> sockets(kClients);
    for (std::atomic<int> &socket : sockets)
        socket = -1;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            int socket = ps::tcp_connect("127.0.0.1", port_);
            sockets[static_cast<size_t>(i)] = socket;
            ++connected;
            while (connected < kClients)
                std::this_thread::yield();
            std::string request = "remote message object_get remotetest_many\r\n";
            ps::send_all(socket, request.data(), request.size());
            char buffer[256];
            while (answers[i].find("\r\n") == std::string::npos) {
                long n = ps::receive(socket, buffer, sizeof buffer);
                if (n <= 0) break;
                answers[i].append(buffer, static_cast<size_t>(n));
            }
            ps::close_socket(socket);
            ++finished;
        });
    bool all_finished = pump([&finished] { return finished == kClients; });
    EXPECT_TRUE(all_finished);
    // Clients still waiting for an answer would wait for ever once the pump stops: their
    // connections are shut, so that the test fails rather than hangs.
    if (!all_finished)
        for (std::atomic<int> &socket : sockets)
            if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
    for (std::thread &t : clients)
        t.join();
    std::set<std::string> ids;
    for (const std::string &a : answers) {
        ASSERT_EQ(a.rfind("remote message object_get_response 0 ", 0), 0u) << a;
        ids.insert(a);
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kClients));
    gensym("remotetest_many")->s_thing = nullptr;
}

TEST_F(RemoteServer, StopsWhileClientsWaitOrStaySilent) {
    start_tcp();
    int silent = ps::tcp_connect("127.0.0.1", port_);
    std::string request = "remote message object_get remotetest_none\r\n";
    int waiting = ps::tcp_connect("127.0.0.1", port_);
    ps::send_all(waiting, request.data(), request.size());
    ASSERT_TRUE(vekserver_waitforrequest(5000));
    vekserver_delete(server_); // must not wait for either client
    server_ = nullptr;
    char byte;
    EXPECT_EQ(ps::receive(waiting, &byte, 1), 0);
    EXPECT_EQ(ps::receive(silent, &byte, 1), 0);
    ps::close_socket(silent);
    ps::close_socket(waiting);
}

TEST_F(RemoteServer, StartGivesThePeerAddress) {
    struct Case {
        t_atom atom;
        const char *url;
    } cases[] = {
        {along(7400), "vekremote://127.0.0.1:7401"},
        {asym("abc"), "abc_LS"},
    };
    for (const Case &c : cases) {
        t_object *server = vekserver_new(gensym("startvekserver"), &c.atom);
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(vekserver_instance(), server);
        EXPECT_EQ(gensym("s_vekserver_instance")->s_thing, server);
        ASSERT_NE(vekserver_remoteurl(), nullptr);
        EXPECT_STREQ(vekserver_remoteurl()->s_name, c.url);
        EXPECT_EQ(vekserver_new(gensym("startvekserver"), &c.atom), nullptr); // one at most
        vekserver_delete(server); // before it listened: the deferred start is dropped
        EXPECT_EQ(vekserver_remoteurl(), nullptr);
        EXPECT_EQ(gensym("s_vekserver_instance")->s_thing, nullptr);
    }
    drain_queue();
}

TEST(RemoteCommandLine, FindsTheServerAtom) {
    struct Case {
        const char *line;
        bool found;
        t_atom_long port;
        const char *name;
    } cases[] = {
        {"a.vekpat /sms 7400", true, 7400, nullptr},
        {"/sms pipename other", true, 0, "pipename"},
        {"/sms", false, 0, nullptr},
        {"/sms ", false, 0, nullptr},
        {"a.vekpat", false, 0, nullptr},
        {"/sms 1.5", false, 0, nullptr},
    };
    for (const Case &c : cases) {
        t_atom a{};
        EXPECT_EQ(vekserver_commandlineatom(c.line, &a), c.found) << c.line;
        if (!c.found) continue;
        if (c.name)
            EXPECT_EQ(atom_getsym(&a), gensym(c.name)) << c.line;
        else
            EXPECT_EQ(atom_getlong(&a), c.port) << c.line;
    }
}

// ---- the client and the server of this process

TEST_F(RemoteServer, ClientTalksToTheServerOfItsOwnProcess) {
    start_tcp();
    std::string url = address();
    t_object *target = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotetest"), 0, nullptr));
    gensym("remotetest_client")->s_thing = target;

    void *remote = remote_object_get(url.c_str(), gensym("remotetest_client"), 0, nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remoteobject_id(remote), 1);
    t_atom args[2] = {along(20), along(22)};
    t_atom rv{};
    EXPECT_EQ(remote_object_method_typed(remote, gensym("add"), 2, args, &rv, 0, nullptr), 0);
    EXPECT_EQ(atom_getlong(&rv), 42);
    EXPECT_EQ(remote_object_attr_setvalueof(remote, gensym("value"), 1, args, 0, nullptr), 0);
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    EXPECT_EQ(remote_object_attr_getvalueof(remote, gensym("value"), &argc, &argv, 0, nullptr), 0);
    ASSERT_EQ(argc, 1);
    EXPECT_EQ(atom_getlong(argv), 20);
    sysmem_freeptr(argv);
    char content[] = "payload";
    EXPECT_EQ(remote_object_method_typed(remote, gensym("content"), 0, nullptr, &rv, 7, content),
              0);
    EXPECT_EQ(atom_getsym(&rv), gensym("payload"));

    void *made = remote_object_new_typed(url.c_str(), gensym("nobox"), gensym("remotetest"), 0,
                                         nullptr, 0, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(remoteobject_id(made), 2);
    t_atom word = asym("carried");
    EXPECT_EQ(remote_object_method_typed(made, gensym("blob"), 1, &word, &rv, 0, nullptr), 0);
    ASSERT_EQ(rv.a_type, ATOM_OBJ);
    EXPECT_EQ(object_classname(rv.a_value.w_obj), gensym("remotetestblob"));
    EXPECT_EQ(blob_text(rv.a_value.w_obj), "carried");
    object_free(rv.a_value.w_obj);
    word = asym("bad");
    EXPECT_EQ(remote_object_method_typed(made, gensym("blob"), 1, &word, &rv, 0, nullptr), 7);
    EXPECT_EQ(rv.a_type, ATOM_NONE);

    object_free(made); // frees the peer's object over a connection of its own
    EXPECT_EQ(exchange("remote message object_free 2\r\n"),
              "remote message object_free_response -1\0\r\n"s);
    object_free(remote);
    EXPECT_EQ(gensym("remotetest_client")->s_thing, target);
    gensym("remotetest_client")->s_thing = nullptr;
    object_free(target);
}

TEST_F(RemoteServer, ClientRefusesWithoutAnObjectOrAPeer) {
    start_tcp();
    t_atom rv = along(5);
    EXPECT_EQ(remote_object_method_typed(nullptr, gensym("add"), 0, nullptr, &rv, 0, nullptr), -1);
    EXPECT_EQ(rv.a_type, ATOM_NONE);
    void *unmade = object_new_typed(gensym("nobox"), gensym("remoteobject"), 0, nullptr);
    ASSERT_NE(unmade, nullptr);
    EXPECT_EQ(remote_object_method_typed(unmade, gensym("add"), 0, nullptr, &rv, 0, nullptr), -1);
    EXPECT_EQ(remote_object_attr_setvalueof(unmade, gensym("value"), 0, nullptr, 0, nullptr), -1);
    t_atom_long argc = 3;
    t_atom *argv = nullptr;
    EXPECT_EQ(remote_object_attr_getvalueof(unmade, gensym("value"), &argc, &argv, 0, nullptr), -1);
    EXPECT_EQ(argc, 0);
    object_free(unmade);
    // Nobody listens on the next port (the peer's, which no test starts).
    std::string nobody = "vekremote://127.0.0.1:" + std::to_string(port_ + 1);
    EXPECT_EQ(remote_object_get(nobody.c_str(), gensym("x"), 0, nullptr), nullptr);
    EXPECT_EQ(remote_object_get("no_such_socket", gensym("x"), 0, nullptr), nullptr);
    EXPECT_EQ(remote_object_get(address().c_str(), gensym("remotetest_unbound"), 0, nullptr),
              nullptr);
}

// A peer that, on receiving the program's request, sends the program a request of its own (with
// the flags) before it answers.
TEST_F(RemoteServer, RequestsFromAPeerRunWhileTheMainThreadWaitsUnlessFlagged) {
    start_tcp();
    t_object *target = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotetest"), 0, nullptr));
    gensym("remotetest_peer")->s_thing = target;
    for (t_atom_long flags : {0, 1}) {
        int peerport = 0;
        int listener = ps::tcp_listen(0, &peerport);
        std::atomic<bool> nested_answered{false};
        std::thread peer([&] {
            int client = ps::accept_within(listener, 10000);
            RemoteConnection in(client, false);
            RemoteMessage m;
            vekremote_parseheader(&in, &m);
            remotemessage_clear(&m);
            std::string nested = "remote " + (flags ? "flags 1 "s : ""s) +
                                 "message object_attr_setvalueof 1 value 9\r\n";
            if (flags) {
                // Cannot run while the program waits: sent, its answer read after ours.
                std::thread late(
                    [&, nested] { nested_answered = !raw_exchange(port_, nested).empty(); });
                late.detach();
                while (!vekserver_waitforrequest(1)) {
                }
            } else {
                nested_answered = !raw_exchange(port_, nested).empty();
            }
            std::string answer = "remote message object_get_response 0 5\0\r\n"s;
            in.write(answer.data(), answer.size());
            in.waitforclientdisconnect();
        });
        std::string url = "vekremote://127.0.0.1:" + std::to_string(peerport);
        t_atom_long value_before = 0;
        exchange("remote message object_get remotetest_peer\r\n"); // id 1 (then 2)
        void *remote = remote_object_get(url.c_str(), gensym("anything"), 0, nullptr);
        ASSERT_NE(remote, nullptr);
        peer.join();
        ps::close_socket(listener);
        t_atom_long argc = 0;
        t_atom *argv = nullptr;
        object_attr_getvalueof(target, gensym("value"), &argc, &argv);
        value_before = atom_getlong(argv);
        sysmem_freeptr(argv);
        EXPECT_EQ(value_before, flags ? 0 : 9) << flags;
        EXPECT_EQ(nested_answered.load(), !flags) << flags;
        EXPECT_TRUE(pump([&] { return nested_answered.load(); })) << flags;
        object_free(remote); // its peer is gone: the free request finds no one

        t_atom zero = along(0);
        object_attr_setvalueof(target, gensym("value"), 1, &zero);
    }
    gensym("remotetest_peer")->s_thing = nullptr;
    object_free(target);
}

// ---- sockets and peers

namespace {

// A child process acting as another user connects and sends a request: it gets no answer.
void expect_refused(bool local, const std::string &path) {
    int port = vekserver_port();
    ConsoleCapture console;
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int s = local ? ps::local_connect(path) : ps::tcp_connect("127.0.0.1", port);
        if (s < 0) ::_exit(3);
        const char request[] = "remote message object_get remotetest_other\r\n";
        ps::send_all(s, request, sizeof request - 1);
        char byte;
        ::_exit(ps::receive(s, &byte, 1) <= 0 ? 0 : 4); // closed without an answer
    }
    int status = -1;
    bool exited = pump([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    EXPECT_TRUE(exited) << local;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << local << " " << status;
    EXPECT_TRUE(pump([&console] {
        return console.posted("vekserver: refused a connection of another user");
    })) << local;
}

} // namespace

TEST(RemoteSockets, TcpListensOnTheLoopbackAddressOnly) {
    int port = 0;
    int listener = ps::tcp_listen(0, &port);
    ASSERT_GE(listener, 0);
    int loopback = ps::tcp_connect("127.0.0.1", port);
    ASSERT_GE(loopback, 0);
    int accepted = ps::accept_within(listener, 5000);
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(ps::peer_is_loopback(accepted));
    EXPECT_TRUE(ps::peer_is_same_user(accepted));
    // Another loopback address reaches a socket bound to every address, not this one.
    EXPECT_LT(ps::tcp_connect("127.0.0.2", port), 0);
    for (int s : {loopback, accepted, listener})
        ps::close_socket(s);
}

TEST_F(RemoteServer, LocalSocketIsPrivateAndMarksItsRequests) {
    std::string name = "remotetest_local" + std::to_string(::getpid());
    start_local(name.c_str());
    std::string path = vekserver_socketpath();
    EXPECT_EQ(path, folder_.root() + "/vek/" + ps::user_name() + name);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder_.root() + "/vek").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    t_object *target = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("remotetest"), 0, nullptr));
    gensym("remotetest_local")->s_thing = target;
    void *remote = remote_object_get(name.c_str(), gensym("remotetest_local"), 0, nullptr);
    ASSERT_NE(remote, nullptr);
    t_atom rv{};
    EXPECT_EQ(remote_object_method_typed(remote, gensym("whoami"), 0, nullptr, &rv, 0, nullptr), 0);
    EXPECT_EQ(atom_getlong(&rv), 1);
    object_free(remote);
    for (const char *escape : {"../x", "a/b", ".hidden", ""})
        EXPECT_EQ(ps::local_path(escape), "") << escape;
    gensym("remotetest_local")->s_thing = nullptr;
    object_free(target);
}

TEST_F(RemoteServer, RefusesAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs to act as another user";
    for (bool local : {true, false}) {
        std::string path;
        if (local) {
            std::string name = "remotetest_other" + std::to_string(::getpid());
            start_local(name.c_str());
            path = vekserver_socketpath();
            // Open the way for another user, so that only the peer check stands.
            for (const std::string &p : {folder_.root(), folder_.root() + "/vek"})
                ::chmod(p.c_str(), 0711);
            ::chmod(path.c_str(), 0666);
        } else {
            start_tcp();
        }
        expect_refused(local, path);
        vekserver_delete(server_);
        server_ = nullptr;
    }
}
