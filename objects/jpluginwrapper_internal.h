// jpluginwrapper_internal.h: the plug-in host wrapper's record, its listener and play head, its
// editor window, and what its files share.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

#include "vek_hashtab.h"
#include "vek_path.h"
#include "vek_pluginwrapper.h"
#include "vek_types.h"

struct jpluginwrapper;

// The preset files of a format: its bank and program extensions and file types.
struct t_pluginpresetkind {
    char hasbank;
    char flag1; // read by no one here
    char flag2;
    t_symbol *bankextension;
    t_symbol *presetextension;
    t_fourcc banktype;
    t_fourcc presettype;
};

// Told the hosted plug-in's parameter changes and asked its transport position for it.
class WrapperInterface : public juce::AudioProcessorListener, public juce::AudioPlayHead {
  public:
    explicit WrapperInterface(t_object *owner) : owner_(owner) {}
    ~WrapperInterface() override = default;

    void audioProcessorParameterChanged(juce::AudioProcessor *, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor *, const ChangeDetails &) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor *, int) override {}
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor *, int) override {}

    juce::Optional<juce::AudioPlayHead::PositionInfo> getPosition() const override;

  private:
    t_object *owner_;
};

// What an editor component that shows itself in a window of its own reports to that window.
class AudioEditorWindowListener {
  public:
    virtual ~AudioEditorWindowListener() = default;
    virtual void editorWindowBecameActive() = 0;
    virtual void editorWindowChanged() = 0;
    virtual void editorWindowCloseRequested() = 0;
};

// An editor with a window of its own: the window listens to it and asks it to move.
class OwnWindowEditor {
  public:
    virtual ~OwnWindowEditor() = default;
    virtual void addEditorWindowListener(AudioEditorWindowListener *l) = 0;
    virtual void moveEditorWindow(int left, int top) = 0;
};

// The window that holds a hosted plug-in's editor.
class PluginWindow : public juce::DocumentWindow, public AudioEditorWindowListener {
  public:
    PluginWindow(const juce::String &name, juce::Component *editor, jpluginwrapper *wrapper);
    ~PluginWindow() override;

    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;

    void editorWindowBecameActive() override;
    void editorWindowChanged() override {}
    void editorWindowCloseRequested() override;

    bool editorhasownwindow() const { return ownwindow_; }

  private:
    juce::Component *editor_;
    bool ownwindow_;
    jpluginwrapper *wrapper_;
};

struct jpluginwrapper {
    t_object ob;
    t_symbol *formatname;
    juce::AudioPluginFormat *format;
    t_object *owner;
    std::atomic<juce::AudioPluginInstance *> instance;
    WrapperInterface *iface;
    t_symbol *title;
    PluginWindow *window;
    juce::Component *editor;
    char dirty;
    char acceptsmidi;
    char producesmidi;
    char listwindow;
    char haseditor;
    char issynth;
    t_atom_long parametercount;
    t_atom_long programcount;
    t_atom_long uniqueid;
    t_atom_long initialdelay;
    t_hashtab *idtab;
    t_pluginpresetkind *presetkind;
    std::atomic<char> busy;
    char savesuserpresets;
    // Past the described record: the chosen plug-in's id, which preset files carry, and the
    // wrapper's own buffers (handed-out texts, a scratch audio buffer).
    t_atom_long pluginid;
    void *extras;
};

// Opens the editor in its window, or brings the open window to the front.
void jpluginwrapper_openeditor(jpluginwrapper *x, t_atom_long generic, t_atom_long left,
                               t_atom_long top);
// Closes the editor window when there is one and forgets window and editor.
void jpluginwrapper_closeeditor(jpluginwrapper *x);
// The owner's window notice: forgets window and editor, which the window deletes.
void jpluginwrapper_notifyclose(jpluginwrapper *x);
// Preset files.
void jpluginwrapper_presetfiletypes(jpluginwrapper *x, t_fourcc *types, t_symbol **extensions,
                                    short *count);
void jpluginwrapper_savepresetfile(jpluginwrapper *x, const char *name, short path,
                                   t_atom_long bank);
void jpluginwrapper_loadpresetfile(jpluginwrapper *x, const char *name, short path,
                                   t_atom_long bank);
// The preset kind of a format name, or null.
t_pluginpresetkind *jpluginwrapper_presetkind(t_symbol *formatname);
// The events of a "perform" input list into a toolkit MIDI buffer, and the buffer's events into
// an output list.
void jpluginwrapper_fillmidi(const t_pluginmidilist *in, juce::MidiBuffer *midi);
void jpluginwrapper_takemidi(const juce::MidiBuffer &midi, t_pluginmidilist *out);
