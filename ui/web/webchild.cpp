// webchild: the browser's child process: started with only its two channels open, read from the
// main loop whenever it has written (never waited for), and ended with a bounded wait; and the
// framing of the messages both sides exchange.
#include "ui/web/webchild.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/host/platform_process.h"
#include "vek_post.h"

namespace {

// A child's environment beyond the program's: no accessibility bridge, which would look for a
// session bus the child does not need.
const std::vector<std::string> &webchild_environment() {
    static const std::vector<std::string> env = {"NO_AT_BRIDGE=1"};
    return env;
}

std::vector<std::string> webchild_arguments(const std::string &program) {
    return {program, kWebChildOption, std::to_string(platform_process::kChildReads),
            std::to_string(platform_process::kChildWrites)};
}

} // namespace

bool webchild_isoption(int argc, char **argv) {
    return argc >= 2 && std::strcmp(argv[1], kWebChildOption) == 0;
}

void webchild_main(int argc, char **argv) {
    std::_Exit(juce::JUCEApplicationBase::main(argc, const_cast<const char **>(argv)));
}

bool WebChildReader::add(const std::string &bytes, std::vector<std::string> *messages) {
    if (damaged) return false;
    pending += bytes;
    if (!hasWindow_ && !takeWindow()) return true;
    while (takeMessage(messages)) {
    }
    return !damaged;
}

bool WebChildReader::takeWindow() {
    if (pending.size() < sizeof window_) return false;
    std::memcpy(&window_, pending.data(), sizeof window_);
    pending.erase(0, sizeof window_);
    hasWindow_ = true;
    return true;
}

bool WebChildReader::takeMessage(std::vector<std::string> *messages) {
    size_t length = 0;
    if (pending.size() < sizeof length) return false;
    std::memcpy(&length, pending.data(), sizeof length);
    if (length > kWebChildMaxMessage) {
        damaged = true;
        pending.clear();
        return false;
    }
    if (pending.size() - sizeof length < length) return false;
    messages->push_back(pending.substr(sizeof length, length));
    pending.erase(0, sizeof length + length);
    return true;
}

std::string webchild_frame(const std::string &cmd, const juce::var &params) {
    juce::DynamicObject::Ptr object = new juce::DynamicObject;
    object->setProperty("cmd", juce::String::fromUTF8(cmd.c_str()));
    if (!params.isVoid()) object->setProperty("params", params);
    const juce::String text = juce::JSON::toString(juce::var(object.get()), true);
    const std::string json(text.toRawUTF8(), text.getNumBytesAsUTF8());
    const size_t length = json.size();
    std::string frame(reinterpret_cast<const char *>(&length), sizeof length);
    return frame + json;
}

bool webchild_parse(const std::string &json, std::string *cmd, juce::var *params) {
    juce::var object;
    if (juce::JSON::parse(juce::String::fromUTF8(json.data(), static_cast<int>(json.size())),
                          object)
            .failed() ||
        !object.isObject())
        return false;
    const juce::var name = object.getProperty("cmd", {});
    if (!name.isString()) return false;
    *cmd = name.toString().toStdString();
    *params = object.getProperty("params", {});
    return true;
}

WebChild::WebChild(Listener &l) : listener(l) {
    // The program's own file: the toolkit's idea of it is the library the toolkit is linked into.
    const std::string program = platform_process::exe_path(platform_process::self_id());
    platform_process::ConnectedChild child;
    const int err = platform_process::spawn_connected(program, webchild_arguments(program),
                                                      webchild_environment(), &child);
    if (err) {
        error("web: the browser could not start: %s", std::strerror(err));
        return;
    }
    pid = child.pid;
    toChild = child.to_child;
    fromChild = child.from_child;
    std::weak_ptr<bool> living = alive;
    juce::LinuxEventLoop::registerFdCallback(fromChild, [this, living](int) {
        if (living.lock()) readable();
    });
}

WebChild::~WebChild() {
    *alive = false;
    if (fromChild >= 0) juce::LinuxEventLoop::unregisterFdCallback(fromChild);
    if (pid > 0) {
        send("quit");
        // The channels stay open while it quits: the child reads a closed one without end.
        platform_process::end_child(pid, kWebChildGraceMs);
    }
    platform_process::channel_close(toChild);
    platform_process::channel_close(fromChild);
}

bool WebChild::send(const std::string &cmd, const juce::var &params) {
    return toChild >= 0 && platform_process::channel_send(toChild, webchild_frame(cmd, params));
}

void WebChild::readable() {
    std::string bytes;
    const bool open = platform_process::channel_take(fromChild, &bytes);
    std::vector<std::string> messages;
    const bool intact = reader.add(bytes, &messages);
    const std::shared_ptr<bool> living = alive;
    if (reader.hasWindow() && !windowSent) {
        windowSent = true;
        if (reader.window() == 0)
            return disconnect("web: the browser cannot show pages (WebKitGTK is missing)");
        listener.webChildWindow(reader.window());
        if (!*living) return;
    }
    deliver(messages);
    if (!*living) return;
    if (!intact)
        disconnect("web: the browser sent a damaged message and was stopped");
    else if (!open)
        disconnect("web: the browser ended");
}

void WebChild::deliver(const std::vector<std::string> &messages) {
    const std::shared_ptr<bool> living = alive;
    for (const std::string &json : messages) {
        std::string cmd;
        juce::var params;
        if (webchild_parse(json, &cmd, &params)) listener.webChildMessage(cmd, params);
        if (!*living) return;
    }
}

// The child has gone or misbehaved: it is ended now, and the layer shows no page from here on.
void WebChild::disconnect(const char *why) {
    error("%s", why);
    juce::LinuxEventLoop::unregisterFdCallback(fromChild);
    platform_process::end_child(pid, 0);
    pid = 0;
    platform_process::channel_close(toChild);
    platform_process::channel_close(fromChild);
    toChild = fromChild = -1;
}
