// webbrowserlayer.h: the embedded browser a web box shows, behind an interface of the program's
// own, so that the box does not depend on the platform's browser. A layer is a component that
// shows pages and reports to its client: the address of every navigation before it happens (which
// the client may cancel), finished pages, titles and navigation errors. The program makes layers
// through one factory, which the browser's child process serves where the toolkit has it; tests
// set a factory of their own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

// What a layer reports; all on the main thread.
class WebBrowserClient {
  public:
    virtual ~WebBrowserClient() = default;
    // A navigation to the address is about to start; false cancels it.
    virtual bool browserWillNavigate(const std::string &url) = 0;
    // The page at the address finished loading.
    virtual void browserPageFinished(const std::string &url) = 0;
    // The page's title became known.
    virtual void browserTitleChanged(const std::string &title) = 0;
    // A navigation failed with the status code; the error page is not shown.
    virtual void browserNavigationFailed(int status) = 0;
};

// Edit commands of a layer, by their numbers.
enum WebBrowserCommand {
    kWebCommandCopy = 15,
    kWebCommandCut = 16,
    kWebCommandPaste = 26,
    kWebCommandSelectAll = 31
};

class WebBrowserLayer : public juce::Component {
  public:
    explicit WebBrowserLayer(WebBrowserClient &client_) : client(client_) {}
    // Loads the address.
    virtual void navigate(const std::string &url) = 0;
    // Loads the shown page again completely.
    virtual void refresh() = 0;
    // Finds the text after (or before) the selection, wrapping round; true when found.
    virtual bool findText(const std::string &text, bool forward) = 0;
    // Runs an edit command; whether it is enabled now.
    virtual void execCommand(int command) = 0;
    virtual bool queryCommand(int command) = 0;
    // Whether the page shows scroll bars.
    virtual void setScrollbars(bool shown) = 0;

  protected:
    WebBrowserClient &client;
};

using WebBrowserFactory = std::function<std::unique_ptr<WebBrowserLayer>(WebBrowserClient &)>;

// A new layer reporting to the client: the browser's child process where the toolkit was built
// with it (WebKitGTK found), else a layer that shows no page and reports nothing.
std::unique_ptr<WebBrowserLayer> webbrowserlayer_make(WebBrowserClient &client);
// Replaces the factory (an empty one restores the program's own); for tests.
void webbrowserlayer_setfactory(WebBrowserFactory factory);
// Whether layers show real pages (the toolkit's browser is built in and no factory replaced it).
bool webbrowserlayer_isreal();

// The page title of an HTML text: the text of its first "title" element with white space
// collapsed and the five predefined entities decoded; empty when there is none.
std::string webbrowserlayer_htmltitle(const std::string &html);
