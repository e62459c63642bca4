// fakeweblayer: a browser layer for tests that loads nothing: it records the requests it gets,
// asks its client about each navigation as a browser does, and reports a page finished (with the
// title of a local file's HTML) when the test says so.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/web/webbrowserlayer.h"

class FakeWebLayer : public WebBrowserLayer {
  public:
    explicit FakeWebLayer(WebBrowserClient &client);
    ~FakeWebLayer() override;

    // Every layer alive, oldest first.
    static std::vector<FakeWebLayer *> &all();
    // Makes the program's web boxes use fake layers from now until the guard goes.
    struct Install {
        Install();
        ~Install();
    };

    void navigate(const std::string &url) override;
    void refresh() override { ++refreshes; }
    bool findText(const std::string &text, bool forward) override;
    void execCommand(int command) override { commands.push_back(command); }
    bool queryCommand(int command) override { return command == kWebCommandCopy; }
    void setScrollbars(bool shown) override { scrollbars = shown; }

    // The page being loaded finishes: its title (read from a local file) then the page.
    void finish();
    // A click on a link: the client is asked first; an allowed link starts loading.
    void click(const std::string &url);
    // The navigation fails with the status.
    void fail(int status) { client.browserNavigationFailed(status); }

    std::vector<std::string> navigations; // every address asked for, in order
    std::string loading;                  // the address that finish() reports
    int refreshes = 0;
    bool scrollbars = true;
    std::vector<std::pair<std::string, bool>> finds;
    std::vector<int> commands;
};
