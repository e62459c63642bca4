// remote-object wire format: connections over the socket layer, writing one message (a header
// line, atom text, an optional content block) and reading one back.
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/vekapp_internal.h"
#include "app/vekserver_internal.h"
#include "runtime/host/platform_sockets.h"
#include "vek_atomtext.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace ps = platform_socket;

namespace {

constexpr char kRemote[] = "remote ";
constexpr char kFlags[] = "flags ";
constexpr char kContentLength[] = "content-length ";
constexpr char kMessage[] = "message ";
constexpr char kTcpScheme[] = "vekremote://";
constexpr size_t kLongestAddress = 2047;
constexpr size_t kLongestSelector = kRemoteHeaderRoom - 1;
// Decimals of the text form's floats, and the most a float needs to read back exactly.
constexpr int kFloatDecimals = 6;
constexpr int kFloatDecimalsMax = 150;
constexpr size_t kFloatTextMax = 256;
// Characters that end a word of message text or change how it reads.
constexpr char kWordEnders[] = " \t\n\v\f\r;,\\\"";

// "host:port" after the scheme; false when the port is no number in range.
bool split_address(const std::string &address, std::string *host, int *port) {
    std::string rest = address.substr(0, kLongestAddress);
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    *host = rest.substr(0, colon);
    char *end = nullptr;
    long n = std::strtol(rest.c_str() + colon + 1, &end, 10);
    if (end == rest.c_str() + colon + 1 || *end || n <= 0 || n > 65535) return false;
    *port = static_cast<int>(n);
    return true;
}

// A decimal number at text[*at]: true with *at after its digits.
bool read_decimal(const std::string &text, size_t *at, t_atom_long *out) {
    const char *start = text.c_str() + *at;
    char *end = nullptr;
    errno = 0;
    long long n = std::strtoll(start, &end, 10);
    if (end == start || errno || n < INT32_MIN || n > INT32_MAX) return false;
    *out = static_cast<t_atom_long>(n);
    *at += static_cast<size_t>(end - start);
    return true;
}

bool starts_with(const std::string &text, size_t at, const char *word) {
    return text.compare(at, std::strlen(word), word) == 0;
}

// The header's fields after "remote ": -1 when "message " is missing or a field is malformed.
t_errcode parse_fields(const std::string &line, size_t at, RemoteMessage *out) {
    if (starts_with(line, at, kFlags)) {
        at += std::strlen(kFlags);
        if (!read_decimal(line, &at, &out->flags) || at >= line.size() || line[at] != ' ')
            return VEK_ERR_GENERIC;
        ++at;
    }
    if (starts_with(line, at, kContentLength)) {
        size_t number = at + std::strlen(kContentLength);
        if (!read_decimal(line, &number, &out->contentlength) || out->contentlength < 0 ||
            out->contentlength > kRemoteMaxContent) {
            out->contentlength = 0;
            return VEK_ERR_GENERIC;
        }
    }
    size_t message = line.find(kMessage, at);
    if (message == std::string::npos) return VEK_ERR_GENERIC;
    size_t name = message + std::strlen(kMessage);
    size_t blank = line.find(' ', name);
    std::string selector = line.substr(name, blank == std::string::npos ? blank : blank - name);
    selector = selector.substr(0, std::strlen(selector.c_str())); // up to a zero byte
    if (selector.empty() || selector.size() > kLongestSelector) return VEK_ERR_GENERIC;
    out->selector = gensym(selector.c_str());
    if (blank != std::string::npos) atom_setparse(&out->argc, &out->argv, line.c_str() + blank + 1);
    return VEK_ERR_NONE;
}

// The atom as the text form writes it; false without memory.
bool atom_text(const t_atom &a, std::string *out) {
    char *text = nullptr;
    t_atom_long size = 0;
    if (atom_gettext(1, &a, &size, &text, ATOM_GETTEXT_SYM_QUOTE) != VEK_ERR_NONE) return false;
    out->append(text ? text : "");
    sysmem_freeptr(text);
    return true;
}

// True when the text reads back as this very float.
bool reads_back(const std::string &text, float f) {
    t_atom a;
    t_atom *p = &a;
    t_atom_long n = 1;
    atom_setparse(&n, &p, text.c_str());
    return n == 1 && a.a_type == ATOM_FLOAT && std::memcmp(&a.a_value.w_float, &f, sizeof f) == 0;
}

// A float as "%f" with its trailing zeros dropped, the text form's way, when that reads back as
// the same float; otherwise with as many more decimals as that takes, so that a peer reads the
// value sent and not one rounded to six decimals.
void append_float(float f, std::string *out) {
    std::string text;
    for (int decimals = kFloatDecimals; decimals <= kFloatDecimalsMax; ++decimals) {
        char number[kFloatTextMax];
        std::snprintf(number, sizeof number, "%.*f", decimals, static_cast<double>(f));
        text = number;
        while (text.find('.') != std::string::npos && text.size() > 1 && text.back() == '0')
            text.pop_back();
        if (!std::isfinite(f) || reads_back(text, f)) break;
    }
    *out += text;
}

// A dollar symbol unquoted, which quotes would read back as a plain symbol: "$" and its name
// with a backslash before each character that would end or change the word.
void append_dollsym(const t_symbol *s, std::string *out) {
    *out += '$';
    for (const char *c = s->s_name; *c; ++c) {
        if (std::strchr(kWordEnders, *c)) *out += '\\';
        *out += *c;
    }
}

// The atoms as text that reads back as the same atoms: each atom as the text form writes it with
// every symbol quoted, but floats exact and dollar symbols unquoted; a blank between two atoms
// unless the second is a comma. False without memory.
bool atoms_text(t_atom_long argc, const t_atom *argv, std::string *out) {
    for (t_atom_long i = 0; i < argc; ++i) {
        const t_atom &a = argv[i];
        if (i > 0 && a.a_type != ATOM_COMMA) *out += ' ';
        if (a.a_type == ATOM_FLOAT)
            append_float(a.a_value.w_float, out);
        else if (a.a_type == ATOM_DOLLSYM && a.a_value.w_sym)
            append_dollsym(a.a_value.w_sym, out);
        else if (!atom_text(a, out))
            return false;
    }
    return true;
}

std::atomic<int> g_tracenumber{0};

} // namespace

// ---- connection

RemoteConnection::RemoteConnection(int socket, bool local) : socket_(socket), local_(local) {}

RemoteConnection::~RemoteConnection() {
    disconnect();
}

RemoteConnection *RemoteConnection::connect(const char *address) {
    return address ? open(address, !std::strstr(address, kTcpScheme)) : nullptr;
}

RemoteConnection *RemoteConnection::open(const char *address, bool local) {
    if (!address || !*address) return nullptr;
    vekremote_trace("remoteobject_createconnection: calling connect");
    std::string text(address);
    int socket = ps::kNoSocket;
    if (local) {
        socket = ps::local_connect(ps::local_path(text.substr(0, kLongestAddress).c_str()));
    } else {
        std::string host;
        int port = 0;
        if (split_address(text, &host, &port)) socket = ps::tcp_connect(host.c_str(), port);
    }
    return socket < 0 ? nullptr : new RemoteConnection(socket, local);
}

long RemoteConnection::write(const void *bytes, size_t length) {
    return socket_ < 0 ? 0 : ps::send_all(socket_, bytes, length);
}

bool RemoteConnection::fill() {
    if (socket_ < 0) return false;
    long n = ps::receive(socket_, buffer_, sizeof buffer_);
    if (n <= 0) return false;
    start_ = 0;
    end_ = static_cast<size_t>(n);
    return true;
}

long RemoteConnection::read(void *buffer, size_t length) {
    if (length == 0) return 0;
    if (start_ == end_ && !fill()) return -1;
    size_t n = std::min(length, end_ - start_);
    std::memcpy(buffer, buffer_ + start_, n);
    start_ += n;
    return static_cast<long>(n);
}

bool RemoteConnection::readall(void *buffer, size_t length) {
    auto *p = static_cast<char *>(buffer);
    while (length > 0) {
        long n = read(p, length);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

t_errcode RemoteConnection::readline(std::string &line, bool *toolong) {
    line.clear();
    for (;;) {
        if (start_ == end_ && !fill()) return VEK_ERR_GENERIC;
        const char *from = buffer_ + start_;
        const char *lf = static_cast<const char *>(std::memchr(from, '\n', end_ - start_));
        const char *upto = lf ? lf : buffer_ + end_;
        for (const char *c = from; c < upto; ++c)
            if (*c != '\r') line += *c;
        start_ = static_cast<size_t>(upto - buffer_) + (lf ? 1 : 0);
        if (line.size() > kRemoteMaxLine) {
            if (toolong) *toolong = true;
            return VEK_ERR_GENERIC;
        }
        if (lf) return VEK_ERR_NONE;
    }
}

void RemoteConnection::waitforclientdisconnect() {
    start_ = end_;
    while (fill())
        start_ = end_;
}

void RemoteConnection::shutdown() {
    ps::shutdown_both(socket_);
}

void RemoteConnection::disconnect() {
    ps::close_socket(socket_);
    socket_ = ps::kNoSocket;
}

// ---- messages

void remotemessage_clear(RemoteMessage *m) {
    if (m->argv) sysmem_freeptr(m->argv);
    if (m->content) sysmem_freeptr(m->content);
    *m = RemoteMessage{};
}

bool vekremote_frame(t_atom_long flags, t_symbol *selector, t_atom_long argc, const t_atom *argv,
                     t_atom_long contentlength, const char *content, std::string *out) {
    if (!selector || !out || std::strlen(selector->s_name) > kLongestSelector) return false;
    bool hascontent = contentlength > 0 && content;
    out->assign(kRemote);
    if (flags) *out += kFlags + std::to_string(flags) + " ";
    if (hascontent) *out += kContentLength + std::to_string(contentlength) + " ";
    *out += kMessage;
    *out += selector->s_name;
    if (argc > 0 && argv) {
        std::string text;
        if (!atoms_text(argc, argv, &text)) return false;
        out->append(" ");
        out->append(text.c_str(), text.size() + 1); // with its zero byte
        if (text.find_first_of("\r\n") != std::string::npos) return false;
    }
    out->append("\r\n");
    if (hascontent) {
        out->append(content, static_cast<size_t>(contentlength));
        out->append("\r\n");
    }
    return true;
}

t_errcode vekremote_sendmessage(t_atom_long flags, RemoteConnection *c, t_symbol *selector,
                                t_atom_long argc, t_atom *argv, t_atom_long contentlength,
                                char *content) {
    std::string frame;
    t_errcode err = VEK_ERR_GENERIC;
    if (c && vekremote_frame(flags, selector, argc, argv, contentlength, content, &frame)) {
        vekremote_trace("vekremote_sendmessage: (%s thread) [%s]",
                        systhread_ismainthread() ? "main" : "secondary", frame.c_str());
        // One write for the whole message: a stream carries the same bytes either way.
        long n = c->write(frame.data(), frame.size());
        err = n == static_cast<long>(frame.size()) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
    } else if (selector) {
        error("remote: message %s cannot be sent: selector too long or a line end in its atoms",
              selector->s_name);
    }
    vekremote_trace("vekremote_sendmessage: out err=%d", int(err));
    return err;
}

t_errcode vekremote_parseheader(RemoteConnection *c, RemoteMessage *out, RemoteFault *fault) {
    RemoteFault ignored;
    if (!fault) fault = &ignored;
    *out = RemoteMessage{};
    *fault = RemoteFault::None;
    std::string line;
    bool toolong = false;
    do {
        if (c->readline(line, &toolong) != VEK_ERR_NONE) {
            *fault = toolong ? RemoteFault::TooLong : RemoteFault::Ended;
            return VEK_ERR_GENERIC;
        }
    } while (line.empty());
    size_t remote = line.find(kRemote);
    t_errcode err = remote == std::string::npos
                        ? VEK_ERR_GENERIC
                        : parse_fields(line, remote + std::strlen(kRemote), out);
    if (err != VEK_ERR_NONE) *fault = RemoteFault::Malformed;
    if (out->contentlength > 0) {
        out->content = static_cast<char *>(sysmem_newptr(out->contentlength));
        if (!out->content || !c->readall(out->content, static_cast<size_t>(out->contentlength))) {
            if (err == VEK_ERR_NONE) *fault = RemoteFault::Ended;
            err = VEK_ERR_GENERIC;
        }
    }
    if (err != VEK_ERR_NONE) remotemessage_clear(out);
    return err;
}

bool vekremote_wholeline(const char *bytes, size_t length) {
    std::string_view seen(bytes, length);
    size_t start = seen.find_first_not_of("\r\n");
    size_t end = start == std::string_view::npos ? start : seen.find('\n', start);
    if (end == std::string_view::npos) return false;
    // The reader drops carriage returns anywhere in a line, so they cannot hide its content.
    std::string line;
    for (char c : seen.substr(start, end - start))
        if (c != '\r') line += c;
    return line.find(kContentLength) == std::string::npos;
}

t_errcode vekremote_readmessage(RemoteConnection *c, RemoteMessage *out) {
    int number = ++g_tracenumber;
    t_errcode err = VEK_ERR_GENERIC;
    if (!systhread_ismainthread()) {
        vekremote_trace("vekremote_readmessage in(%d): called on secondary thread", number);
        err = vekremote_parseheader(c, out);
    } else {
        vekremote_trace("vekremote_readmessage in(%d): called on main thread", number);
        // Carries out the requests that come meanwhile until the answer begins to arrive.
        RemoteMainWait waiting;
        int wake = vekserver_wakefd();
        for (;;) {
            vekserver_serviceconnections(1);
            if (c->buffered() || wake < 0 || ps::wait_either(c->socket(), wake) != 2) break;
            ps::wake_drain(wake);
        }
        err = vekremote_parseheader(c, out);
    }
    vekremote_trace("vekremote_readmessage out(%d): err=%d s=%s argc=%d flags=%d "
                    "contentlength=%d",
                    number, int(err), out->selector ? out->selector->s_name : "(null)",
                    int(out->argc), int(out->flags), int(out->contentlength));
    return err;
}

void vekremote_trace(const char *format, ...) {
    if (!app_settings().debugipc) return;
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    cpost("VEK (%d.%6d): %s\n", 0, 0, text);
}
