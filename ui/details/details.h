// details.h: the box class "details", a short description of a selected item: a title line
// (with " - " and a digest for the default content), a description, and up to three link
// buttons whose clicks go to the box's clients as the notification "action" with the button's
// message. Each patcher view gets a DetailsComponent; the box talks to the latest one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "vek_jbox.h"
#include "vek_jgraphics.h"

struct t_details;

class DetailsComponent : public juce::Component, private juce::Button::Listener {
  public:
    explicit DetailsComponent(t_details *owner);
    ~DetailsComponent() override;

    // Shows the item (the empty symbol: the default content) and lays it out.
    void show(t_symbol *item);
    t_symbol *getTitle() const { return title; }
    bool isShowingDefaults() const { return showingdefaults; }
    const juce::String &getDescription() const { return description; }
    // The title line as laid out, and the link button n (0 to 2), or null.
    const juce::TextLayout *getLayout() const { return layout.get(); }
    juce::HyperlinkButton *getButton(int n) const { return buttons[static_cast<size_t>(n)].get(); }
    // The box is going: clicks from now on reach nobody.
    void forgetOwner() { owner = nullptr; }

    void resized() override;
    void paint(juce::Graphics &g) override;

  private:
    void buttonClicked(juce::Button *b) override;
    void rebuild();
    void makeButtons();

    t_details *owner;
    t_symbol *title;
    std::array<std::unique_ptr<juce::HyperlinkButton>, 3> buttons;
    std::array<t_symbol *, 3> messages{};
    std::unique_ptr<juce::TextLayout> layout;
    juce::AttributedString titleline;
    juce::String description;
    juce::Font linkfont;
    bool showingdefaults = true;
};

struct t_details {
    t_jbox b;
    juce::Component::SafePointer<DetailsComponent> *component; // the last one made; owned slot
    t_symbol *fontname;
    t_symbol *deftitle;
    t_symbol *defdigest;
    t_symbol *defdesc;
    t_atom button1[2];
    t_atom_long button1count;
    t_atom button2[2];
    t_atom_long button2count;
    t_atom button3[2];
    t_atom_long button3count;
    t_jrgba bgcolor;
    t_jrgba defaultbgcolor;
    t_jrgba titlecolor;
    t_jrgba defaulttitlecolor;
    t_jrgba textcolor;
    t_jrgba linkcolor;
};

// Registers "details" in "box"; once.
void details_initclass();

// The component of the latest view, or null when there is none or its view has gone.
DetailsComponent *details_component(t_details *x);
