// webbrowserlayer: the factory of browser layers, the layer over the toolkit's web browser
// (WebKitGTK in a child process on this platform) and the layer that shows no page.
#include "ui/web/webbrowserlayer.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

// The toolkit's browser is left out of the program's shared toolkit settings; this file alone
// (compiled apart from its neighbours) asks for it when the build found WebKitGTK.
#ifndef VEK_WEB_BROWSER
#define VEK_WEB_BROWSER 0
#endif
#if VEK_WEB_BROWSER
#undef JUCE_WEB_BROWSER
#define JUCE_WEB_BROWSER 1
#include <juce_gui_extra/juce_gui_extra.h>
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

#if VEK_WEB_BROWSER

// The title of a local page, read from its file: the toolkit's browser reports none.
std::string webbrowserlayer_filetitle(const std::string &url) {
    if (url.rfind("file://", 0) != 0) return {};
    const juce::URL u(juce::String::fromUTF8(url.c_str()));
    const juce::File file = u.getLocalFile();
    if (!file.existsAsFile() || file.getSize() > (1 << 22)) return {};
    return webbrowserlayer_htmltitle(file.loadFileAsString().toStdString());
}

// The toolkit's browser: navigations, finished pages and errors go to the client; a page's
// request for a new window loads in this one. It has no find, edit commands or scroll-bar
// switch on this platform.
class ToolkitWebLayer : public WebBrowserLayer {
  public:
    explicit ToolkitWebLayer(WebBrowserClient &c) : WebBrowserLayer(c), browser(*this) {
        addAndMakeVisible(browser);
    }
    void navigate(const std::string &url) override {
        browser.goToURL(juce::String::fromUTF8(url.c_str()));
    }
    void refresh() override { browser.refresh(); }
    bool findText(const std::string &, bool) override { return false; }
    void execCommand(int) override {}
    bool queryCommand(int) override { return false; }
    void setScrollbars(bool) override {}
    void resized() override { browser.setBounds(getLocalBounds()); }

  private:
    struct Browser : juce::WebBrowserComponent {
        explicit Browser(ToolkitWebLayer &o)
            : juce::WebBrowserComponent(Options{}.withKeepPageLoadedWhenBrowserIsHidden()),
              owner(o) {}
        bool pageAboutToLoad(const juce::String &url) override {
            return owner.client.browserWillNavigate(url.toStdString());
        }
        // The blank page the browser starts with is not a page of the box's.
        void pageFinishedLoading(const juce::String &url) override {
            const std::string u = url.toStdString();
            if (u == "about:blank") return;
            const std::string title = webbrowserlayer_filetitle(u);
            if (!title.empty()) owner.client.browserTitleChanged(title);
            owner.client.browserPageFinished(u);
        }
        bool pageLoadHadNetworkError(const juce::String &) override {
            owner.client.browserNavigationFailed(-1);
            return false;
        }
        void newWindowAttemptingToLoad(const juce::String &url) override { goToURL(url); }
        ToolkitWebLayer &owner;
    };
    Browser browser;
};

#endif

// The toolkit's browser child process can die (it did under the address sanitizer); the
// toolkit's next write to its pipe then fails instead of ending the program, as the pipe signal
// is ignored before the first browser starts. It is used only when VEK_WEB_BROWSER_ENABLE is "1".
bool webbrowserlayer_toolkitenabled() {
    const char *on = std::getenv("VEK_WEB_BROWSER_ENABLE");
    return VEK_WEB_BROWSER && on && std::string(on) == "1";
}

std::unique_ptr<WebBrowserLayer> webbrowserlayer_own(WebBrowserClient &client) {
#if VEK_WEB_BROWSER
    if (webbrowserlayer_toolkitenabled()) {
        webbrowserlayer_ignorepipesignal(); // before the browser starts its child process
        return std::make_unique<ToolkitWebLayer>(client);
    }
#endif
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

void webbrowserlayer_ignorepipesignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::unique_ptr<WebBrowserLayer> webbrowserlayer_make(WebBrowserClient &client) {
    if (const WebBrowserFactory &f = webbrowserlayer_factory()) return f(client);
    return webbrowserlayer_own(client);
}

void webbrowserlayer_setfactory(WebBrowserFactory factory) {
    webbrowserlayer_factory() = std::move(factory);
}

bool webbrowserlayer_isreal() {
    return webbrowserlayer_toolkitenabled() && !webbrowserlayer_factory();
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
