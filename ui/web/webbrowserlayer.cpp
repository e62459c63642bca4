// webbrowserlayer: the factory of browser layers, the layer over the browser's child process
// (WebKitGTK in the program started again, its window embedded) and the layer that shows no page.
#include "ui/web/webbrowserlayer.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "ui/web/webchild.h"

// Whether the toolkit was built with its browser child (the build found WebKitGTK).
#ifndef VEK_WEB_BROWSER
#define VEK_WEB_BROWSER 0
#endif

namespace {

WebBrowserFactory &webbrowserlayer_factory() {
    static WebBrowserFactory factory;
    return factory;
}

// Shows nothing but its background: the program built without a browser.
class NoPageWebLayer : public WebBrowserLayer {
  public:
    using WebBrowserLayer::WebBrowserLayer;
    void navigate(const std::string &) override {}
    void refresh() override {}
    bool findText(const std::string &, bool) override { return false; }
    void execCommand(int) override {}
    bool queryCommand(int) override { return false; }
    void setScrollbars(bool) override {}
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

// The title of a local page, read from its file: the child reports none.
std::string webbrowserlayer_filetitle(const std::string &url) {
    if (url.rfind("file://", 0) != 0) return {};
    const juce::URL u(juce::String::fromUTF8(url.c_str()));
    const juce::File file = u.getLocalFile();
    if (!file.existsAsFile() || file.getSize() > (1 << 22)) return {};
    return webbrowserlayer_htmltitle(file.loadFileAsString().toStdString());
}

// The browser child's web view, embedded once its window has come: navigations, finished pages
// and errors go to the client; a page's request for a new window loads in this one. Addresses
// asked for before the window came go to the child at once (it reads them in order). It has no
// find, edit commands or scroll-bar switch on this platform.
class ChildWebLayer : public WebBrowserLayer, private WebChild::Listener {
  public:
    explicit ChildWebLayer(WebBrowserClient &c) : WebBrowserLayer(c), child(*this) {}
    ~ChildWebLayer() override { embedded.reset(); } // the window is let go before the child ends
    void navigate(const std::string &url) override {
        juce::DynamicObject::Ptr params = new juce::DynamicObject;
        params->setProperty("url", juce::String::fromUTF8(url.c_str()));
        child.send("goToURL", juce::var(params.get()));
    }
    void refresh() override { child.send("refresh"); }
    bool findText(const std::string &, bool) override { return false; }
    void execCommand(int) override {}
    bool queryCommand(int) override { return false; }
    void setScrollbars(bool) override {}
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
    void resized() override {
        if (embedded) embedded->setBounds(getLocalBounds());
    }

  private:
    void webChildWindow(unsigned long window) override {
        embedded = std::make_unique<juce::XEmbedComponent>(window);
        addAndMakeVisible(*embedded);
        resized();
    }
    void webChildMessage(const std::string &cmd, const juce::var &params) override {
        const std::string url = params.getProperty("url", {}).toString().toStdString();
        if (cmd == "pageAboutToLoad")
            decide(url, params.getProperty("decision_id", {}));
        else if (cmd == "pageFinishedLoading")
            finished(url);
        else if (cmd == "newWindowAttemptingToLoad")
            navigate(url);
        else if (cmd == "pageLoadHadNetworkError")
            client.browserNavigationFailed(-1);
    }
    // The child holds the navigation until it hears whether the client lets it go on.
    void decide(const std::string &url, const juce::var &id) {
        if (!id.isInt64() && !id.isInt()) return;
        const bool allow = client.browserWillNavigate(url);
        juce::DynamicObject::Ptr params = new juce::DynamicObject;
        params->setProperty("decision_id", id);
        params->setProperty("allow", allow);
        child.send("decision", juce::var(params.get()));
    }
    // The blank page the child starts with is not a page of the box's.
    void finished(const std::string &url) {
        if (url == "about:blank") return;
        const std::string title = webbrowserlayer_filetitle(url);
        if (!title.empty()) client.browserTitleChanged(title);
        client.browserPageFinished(url);
    }

    WebChild child;
    std::unique_ptr<juce::XEmbedComponent> embedded;
};

std::unique_ptr<WebBrowserLayer> webbrowserlayer_own(WebBrowserClient &client) {
    if (VEK_WEB_BROWSER) return std::make_unique<ChildWebLayer>(client);
    return std::make_unique<NoPageWebLayer>(client);
}

// White space runs become one blank; the ends are trimmed.
std::string webbrowserlayer_collapse(const std::string &text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string webbrowserlayer_entities(const std::string &text) {
    static const std::pair<const char *, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto &[name, c] : kEntities) {
            const std::string n = name;
            if (text.compare(i, n.size(), n) == 0) {
                out += c;
                i += n.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += text[i++];
    }
    return out;
}

std::string webbrowserlayer_lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::unique_ptr<WebBrowserLayer> webbrowserlayer_make(WebBrowserClient &client) {
    if (const WebBrowserFactory &f = webbrowserlayer_factory()) return f(client);
    return webbrowserlayer_own(client);
}

void webbrowserlayer_setfactory(WebBrowserFactory factory) {
    webbrowserlayer_factory() = std::move(factory);
}

bool webbrowserlayer_isreal() {
    return VEK_WEB_BROWSER && !webbrowserlayer_factory();
}

std::string webbrowserlayer_htmltitle(const std::string &html) {
    const std::string lower = webbrowserlayer_lower(html);
    size_t open = lower.find("<title");
    while (open != std::string::npos && lower.size() > open + 6 && lower[open + 6] != '>' &&
           !std::isspace(static_cast<unsigned char>(lower[open + 6])))
        open = lower.find("<title", open + 6);
    if (open == std::string::npos) return {};
    const size_t start = lower.find('>', open);
    if (start == std::string::npos) return {};
    const size_t end = lower.find("</title", start + 1);
    if (end == std::string::npos) return {};
    return webbrowserlayer_entities(
        webbrowserlayer_collapse(html.substr(start + 1, end - start - 1)));
}
