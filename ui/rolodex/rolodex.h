// rolodex.h: the box class "rolodex", a strip of 28 alphabetical index tabs ("*", A to Z, "-")
// from which the user picks one; each patcher view gets a strip of its own, and the strip made
// last is the one the box selects in.
#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_jbox.h"

class RolodexComponent;

struct t_rolodex {
    t_jbox b;
    t_atom_long selectedtab;
    t_symbol *fontname;
    RolodexComponent *component; // the strip of the last view
    std::vector<std::unique_ptr<RolodexComponent>> *strips;
};

class RolodexComponent : public juce::Component {
  public:
    static constexpr const char *kLetters = "*ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
    static constexpr int kTabs = 28;

    explicit RolodexComponent(t_rolodex *box) : box_(box) {}

    // Selects tab n when it is not selected: the box's "selectedtab" is set through its setter
    // and the strip repainted.
    void select(int n);
    int selected() const { return selected_; }
    bool hovering() const { return hover_; }
    double tabwidth() const { return tabwidth_; }

    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent &e) override { selectat(e.x); }
    void mouseDrag(const juce::MouseEvent &e) override { selectat(e.x); }
    void mouseUp(const juce::MouseEvent &e) override { selectat(e.x); }
    void mouseEnter(const juce::MouseEvent &) override { sethover(true); }
    void mouseExit(const juce::MouseEvent &) override { sethover(false); }

  private:
    void selectat(int x);
    void sethover(bool hover);

    t_rolodex *box_;
    double tabwidth_ = 0;
    juce::Font font_{"Arial", 12.f, juce::Font::plain};
    int selected_ = 0;
    bool hover_ = false;
};

// Registers "rolodex" in "box"; once.
void rolodex_initclass();
