// fake web layer: requests recorded, navigations asked about, pages finished on request.
#include "tests/web/fakeweblayer.h"

#include <algorithm>
#include <fstream>
#include <iterator>

FakeWebLayer::FakeWebLayer(WebBrowserClient &c) : WebBrowserLayer(c) {
    all().push_back(this);
}

FakeWebLayer::~FakeWebLayer() {
    // Removing itself here keeps dead pointers out of all(), whose emptiness several tests check.
    std::erase(all(), this);
}

std::vector<FakeWebLayer *> &FakeWebLayer::all() {
    static std::vector<FakeWebLayer *> layers;
    return layers;
}

FakeWebLayer::Install::Install() {
    webbrowserlayer_setfactory(
        [](WebBrowserClient &c) { return std::make_unique<FakeWebLayer>(c); });
}

FakeWebLayer::Install::~Install() {
    webbrowserlayer_setfactory(nullptr);
}

void FakeWebLayer::navigate(const std::string &url) {
    navigations.push_back(url);
    // The request is recorded even when the client refuses it; only an allowed one replaces the
    // address that finish() will report.
    if (client.browserWillNavigate(url)) loading = url;
}

bool FakeWebLayer::findText(const std::string &text, bool forward) {
    finds.emplace_back(text, forward);
    return true;
}

void FakeWebLayer::click(const std::string &url) {
    // Unlike navigate(), a click is not added to navigations, which holds only what the box itself
    // asked for.
    if (client.browserWillNavigate(url)) loading = url;
}

void FakeWebLayer::finish() {
    if (loading.rfind("file://", 0) == 0) {
        std::ifstream in(loading.substr(7), std::ios::binary);
        const std::string html(std::istreambuf_iterator<char>(in), {});
        const std::string title = webbrowserlayer_htmltitle(html);
        if (!title.empty()) client.browserTitleChanged(title);
    }
    client.browserPageFinished(loading);
}
