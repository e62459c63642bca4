// codeboxcomponent.h: what one patcher view shows of a code box: its own text editor inside a
// light grey frame with rounded top corners, the "CodeBox" label in the header band and the
// compile button in the footer band; everything scales with the view's zoom.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "ui/codeeditor/jedtexteditor.h"
#include "vek_types.h"

class CodeBoxComponent : public juce::Component, public JedCodeEditorComponent::JedListener {
  public:
    // A text editor for the box (its "syntax" chooses the tokeniser; its document sets the box's
    // "dirty").
    CodeBoxComponent(t_object *box, t_symbol *syntax);
    ~CodeBoxComponent() override;

    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void commandReturnPressed() override;

    // The zoom factor of the view: the frame and the editor's font scale with it.
    void setZoom(double z);
    // The view showing the component: each layout takes its "zoomfactor", so that a zoom the view
    // made without telling its boxes still scales the frame.
    void setView(t_object *patcherview) { view = patcherview; }
    double getZoom() const { return zoom; }
    void setMargin(int m);
    // The code editor takes clicks only while the view is unlocked.
    void setLocked(bool locked);
    // Whether the point lies on the compile button.
    bool isOnCompileButton(juce::Point<float> p) const;
    bool isHovering() const { return hover; }

    // The component's own compile icon ("compile.svg" on the search path), or null when the file
    // is not found (looked for again by the next component).
    static juce::Drawable *compileIcon();

    JedTextEditor textEditor;

  private:
    void sendCompile();
    void setHover(bool on);

    t_object *box;
    t_object *view = nullptr;
    int margin = 0;
    double zoom = 1.0;
    float baseFontHeight;
    bool hover = false;
    bool pressed = false;
};
