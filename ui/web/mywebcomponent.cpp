// my web component: the browser layer of one view of a web box, made on the first navigation,
// and the reports it passes on to the box.
#include "ui/web/mywebcomponent.h"

#include "ui/web/jweb.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

// Ties one patcher view to a browser layer and to the box. The first navigate() makes the layer,
// whose reports then come back through the private client methods and go on to the box. A null box
// works as the off switch: once forgetBox() has run, place() does nothing and reports end here.
MyWebComponent::MyWebComponent(t_jweb *box_, t_object *view_)
    : box(box_), lasturl(gensym("")), view(view_) {
    setName("jweb");
}

MyWebComponent::~MyWebComponent() {
    if (topview && box) object_detach_byptr(box, topview);
    // The layer keeps a reference to this object as its client, so it goes while this object is
    // still whole.
    browser.reset();
}

void MyWebComponent::forgetBox() {
    if (topview && box) object_detach_byptr(box, topview);
    topview = nullptr;
    box = nullptr;
}

void MyWebComponent::createBrowser() {
    browser = webbrowserlayer_make(*this);
    if (box) browser->setScrollbars(box->scrollbars != 0);
    addAndMakeVisible(*browser);
    // Being added gives the layer no bounds, so it takes the current ones now instead of at the
    // next resize.
    resized();
    place();
}

void MyWebComponent::navigate(t_symbol *url) {
    if (!url) return;
    if (!browser) createBrowser();
    lasturl = url;
    browser->navigate(url->s_name);
}

void MyWebComponent::refresh() {
    if (browser) browser->refresh();
}

bool MyWebComponent::findText(const std::string &text, bool forward) {
    return browser && browser->findText(text, forward);
}

void MyWebComponent::execCommand(int command) {
    if (browser) browser->execCommand(command);
}

bool MyWebComponent::queryCommand(int command) {
    return browser && browser->queryCommand(command);
}

void MyWebComponent::setScrollbars(bool shown) {
    if (browser) browser->setScrollbars(shown);
}

void MyWebComponent::place() {
    if (!view || !box) return;
    t_object *top = patcherview_get_topview(view);
    if (!top) top = view;
    // Attaches only on a change, so repeated calls add no second registration, and the old top
    // view is let go first.
    if (top != topview) {
        if (topview) object_detach_byptr(box, topview);
        topview = top;
        object_attach_byptr_register(box, topview, gensym("nobox"));
    }
    setVisible(patcherview_get_locked(topview) != 0);
}

void MyWebComponent::resized() {
    if (browser) browser->setBounds(getLocalBounds());
}

bool MyWebComponent::browserWillNavigate(const std::string &url) {
    // A true answer from jweb_willnavigate cancels the navigation; without a box it goes ahead.
    return !box || !jweb_willnavigate(box, url);
}

void MyWebComponent::browserPageFinished(const std::string &url) {
    if (box) jweb_pagefinished(box, this, url);
}

void MyWebComponent::browserTitleChanged(const std::string &title) {
    if (box) jweb_settitle(box, title);
}

void MyWebComponent::browserNavigationFailed(int status) {
    if (box) jweb_navigationfailed(box, status);
}
