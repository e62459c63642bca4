// console capture: listens to the console window stand-in and the debugger output, keeping
// what they receive for the test that owns the capture.
#include "tests/support/console_capture.h"

#include <mutex>

#include "runtime/platform/debugout_internal.h"
#include "tools/console.h"

namespace {

// Collects console lines and debugger text in one process-wide record, which the query methods
// then read. The constructor empties the record before it registers the two callbacks, and the
// destructor unregisters them but leaves the record filled. Writers and readers take the same
// lock, and readers get copies, so a test can go through a result while other threads post.
struct CaptureRecord {
    std::mutex lock; // lines may be posted from any thread
    std::vector<PostedLine> lines;
    std::string debug;
};

CaptureRecord record;

void capture_line(void *arg, t_object *x, t_atom_long kind, t_atom_long flags, const char *text) {
    CaptureRecord *r = static_cast<CaptureRecord *>(arg);
    std::lock_guard<std::mutex> guard(r->lock);
    r->lines.push_back(PostedLine{x, (int)kind, (int)flags, text});
}

void capture_debug(void *arg, const char *text) {
    CaptureRecord *r = static_cast<CaptureRecord *>(arg);
    std::lock_guard<std::mutex> guard(r->lock);
    // Pieces are joined with no separator: "a" followed by "b" reads back as "ab".
    r->debug += text;
}

} // namespace

ConsoleCapture::ConsoleCapture() {
    // The record outlives the capture object, so without this an earlier capture's lines would
    // answer this one's queries.
    clear();
    tools_setpostlistener(capture_line, &record);
    debugout_setlistener(capture_debug, &record);
}

ConsoleCapture::~ConsoleCapture() {
    tools_setpostlistener(nullptr, nullptr);
    debugout_setlistener(nullptr, nullptr);
}

std::vector<PostedLine> ConsoleCapture::lines() const {
    std::lock_guard<std::mutex> guard(record.lock);
    return record.lines;
}

std::vector<std::string> ConsoleCapture::texts() const {
    std::vector<std::string> texts;
    // lines() locks and returns a copy, so the loop runs without the lock.
    for (const PostedLine &line : lines())
        texts.push_back(line.text);
    return texts;
}

std::string ConsoleCapture::debugOutput() const {
    std::lock_guard<std::mutex> guard(record.lock);
    return record.debug;
}

bool ConsoleCapture::posted(const std::string &text) const {
    for (const PostedLine &line : lines())
        if (line.text == text) return true;
    return false;
}

bool ConsoleCapture::postedContaining(const std::string &part) const {
    for (const PostedLine &line : lines())
        if (line.text.find(part) != std::string::npos) return true;
    return false;
}

void ConsoleCapture::clear() {
    std::lock_guard<std::mutex> guard(record.lock);
    record.lines.clear();
    record.debug.clear();
}
