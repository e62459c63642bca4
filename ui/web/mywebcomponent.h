// mywebcomponent.h: what a web box shows in one patcher view: the browser layer over the box,
// made on the first navigation, whose reports it hands to the box (finished pages, titles, errors
// and the links of the program's own schemes, which never reach the browser).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "ui/web/webbrowserlayer.h"
#include "vek_types.h"

struct t_jweb;

class MyWebComponent : public juce::Component, private WebBrowserClient {
  public:
    // Nothing is made yet: the browser comes with the first navigation.
    MyWebComponent(t_jweb *box, t_object *view);
    ~MyWebComponent() override;

    // Loads the address, making the browser first when there is none.
    void navigate(t_symbol *url);
    // Loads the page again completely; nothing without a browser.
    void refresh();
    bool findText(const std::string &text, bool forward);
    void execCommand(int command);
    bool queryCommand(int command);
    // The box's "scrollbars" goes to the browser.
    void setScrollbars(bool shown);

    // Follows the view's top view: the box listens to it and the browser shows only while it is
    // locked.
    void place();
    // The box is going: it stops listening to the top view, and reports from now on reach
    // nobody.
    void forgetBox();

    WebBrowserLayer *getBrowser() { return browser.get(); }
    t_object *getView() const { return view; }
    t_symbol *getLastUrl() const { return lasturl; }

    void resized() override;

  private:
    bool browserWillNavigate(const std::string &url) override;
    void browserPageFinished(const std::string &url) override;
    void browserTitleChanged(const std::string &title) override;
    void browserNavigationFailed(int status) override;
    void createBrowser();

    std::unique_ptr<WebBrowserLayer> browser;
    t_jweb *box;
    t_symbol *lasturl;
    t_object *view;
    t_object *topview = nullptr;
};
