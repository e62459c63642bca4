// browser child message tests: the byte layout of a message (a size_t length, then the JSON of
// {"cmd", "params"}), the window id that comes first, messages split anywhere between reads, and
// a damaged length that stops the reader instead of making it wait for 2^64 bytes.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/web/webchild.h"

namespace {

// The length is passed along, so zero bytes inside the value are kept and do not end the string.
std::string webchildtest_bytes(const void *p, size_t n) {
    return std::string(static_cast<const char *>(p), n);
}

// The window id is sent bare, with no length in front of it.
std::string webchildtest_window(unsigned long id) {
    return webchildtest_bytes(&id, sizeof id);
}

// Puts the length in front in the machine's own byte order. The text {"cmd":"a"} has 11
// characters, so its frame is a size_t of 11 followed by those 11 bytes. An empty text gives a
// length of 0 and nothing after it.
std::string webchildtest_frame(const std::string &json) {
    const size_t length = json.size();
    return webchildtest_bytes(&length, sizeof length) + json;
}

TEST(WebChildFrameTest, AMessageIsItsLengthThenTheJsonOfItsCommandAndParameters) {
    juce::DynamicObject::Ptr params = new juce::DynamicObject;
    params->setProperty("url", "file:///a b.html");
    EXPECT_EQ(webchild_frame("goToURL", juce::var(params.get())),
              webchildtest_frame("{\"cmd\": \"goToURL\", \"params\": {\"url\": \"file:///a "
                                 "b.html\"}}"));
    EXPECT_EQ(webchild_frame("quit", {}), webchildtest_frame("{\"cmd\": \"quit\"}"))
        << "no \"params\" when there are none";
}

TEST(WebChildReaderTest, TheWindowComesFirstAndMessagesAreTakenWhereverTheReadsSplitThem) {
    const std::string stream = webchildtest_window(0x2a00007) +
                               webchildtest_frame("{\"cmd\":\"a\"}") + webchildtest_frame("") +
                               webchildtest_frame("{\"cmd\":\"pageFinishedLoading\"}");
    // Steps of 1, 3 and 13 cut through the id, the lengths and the texts, 8 is the size of an id
    // or a length on a 64-bit system, and the last step delivers the whole stream in one read.
    for (size_t step : {size_t{1}, size_t{3}, size_t{8}, size_t{13}, stream.size()}) {
        WebChildReader reader;
        std::vector<std::string> messages;
        for (size_t at = 0; at < stream.size(); at += step) {
            ASSERT_TRUE(reader.add(stream.substr(at, step), &messages)) << "step " << step;
            // The id is known as soon as its last byte is in. With steps of 3 and an 8-byte id,
            // that is the third read, when 9 bytes have arrived.
            EXPECT_EQ(reader.hasWindow(), at + step >= sizeof(unsigned long));
        }
        EXPECT_TRUE(reader.hasWindow());
        EXPECT_EQ(reader.window(), 0x2a00007ul);
        // The frame of length 0 must come out as an empty message and not be skipped.
        EXPECT_EQ(messages, (std::vector<std::string>{"{\"cmd\":\"a\"}", "",
                                                      "{\"cmd\":\"pageFinishedLoading\"}"}))
            << "step " << step;
    }
}

TEST(WebChildReaderTest, ALengthOverTheLimitStopsTheReader) {
    struct Case {
        size_t length;
        bool damaged;
    };
    const Case cases[] = {
        {kWebChildMaxMessage, false}, {kWebChildMaxMessage + 1, true}, {~size_t{0}, true}};
    for (const Case &c : cases) {
        WebChildReader reader;
        std::vector<std::string> messages;
        // The 8 is the size of a size_t on a 64-bit system. No text follows yet, so the reader has
        // to judge the length alone.
        const std::string bytes = webchildtest_window(1) + webchildtest_bytes(&c.length, 8);
        EXPECT_EQ(reader.add(bytes, &messages), !c.damaged) << c.length;
        // After a damaged length the reader keeps refusing, even though this frame is well formed.
        // After the allowed one, these bytes count as the start of the long text, so no message is
        // complete.
        EXPECT_EQ(reader.add(webchildtest_frame("{}"), &messages), !c.damaged) << c.length;
        EXPECT_TRUE(messages.empty()) << c.length;
    }
}

TEST(WebChildParseTest, OnlyAnObjectWithACommandTextIsAMessage) {
    struct Case {
        const char *json;
        bool ok;
        const char *cmd;
        const char *url;
    };
    const Case cases[] = {
        {"{\"cmd\":\"pageAboutToLoad\",\"params\":{\"url\":\"file:///x\",\"decision_id\":7}}", true,
         "pageAboutToLoad", "file:///x"},
        {"{\"cmd\":\"windowCloseRequest\"}", true, "windowCloseRequest", ""},
        {"{\"cmd\":3}", false, "", ""},
        {"{\"params\":{}}", false, "", ""},
        {"[\"cmd\"]", false, "", ""},
        {"\"cmd\"", false, "", ""},
        {"{\"cmd\":\"a\"", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case &c : cases) {
        std::string cmd;
        juce::var params;
        EXPECT_EQ(webchild_parse(c.json, &cmd, &params), c.ok) << c.json;
        // A refused text promises nothing about cmd and params, so they are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(cmd, c.cmd);
        // A message without parameters leaves no object to look in, and getProperty then returns
        // the default, an empty text.
        EXPECT_EQ(params.getProperty("url", "").toString().toStdString(), c.url);
    }
}

} // namespace
