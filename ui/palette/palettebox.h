// palettebox.h: what the two palette boxes do alike with their records: starting as boxes that
// are their own objects, handing a list to each view, and going with the list no view took and
// their sections.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/palette/palettesection.h"
#include "ui/querylist/listfamily.h"
#include "vek_jbox.h"

// Starts the box: flags 0x43, the box its own object, the attributes of its box dictionary.
void palettebox_init(t_jbox *b, t_atom_long argc, t_atom *argv);
// A new box class of the name, made from its box dictionary, with the box methods; the caller
// adds its own and registers it.
t_class *palettebox_class(const char *name, method mnew, method mfree, t_atom_long size);
// The attributes both palettes have ("selectedname", "dragrole", "fontname", "scrollpos"), at
// their offsets in the box record, and the default "patching_rect" 0 0 100 100.
struct PaletteBoxFields {
    t_ptr_int selectedname, dragrole, fontname, scrollpos;
};
void palettebox_addattrs(t_class *c, const PaletteBoxFields &at);
// The C-call messages both palettes answer; "patcherview_vis" and "patcherview_invis" do nothing.
struct PaletteBoxMethods {
    method newpatcherview, freepatcherview, getname, getcategories, scrolltocategory,
        disclosecategory, performfilter, count;
};
void palettebox_addmethods(t_class *c, const PaletteBoxMethods &m);
// Hands the component to the view ("setcontainedcomponent"); without a view nothing.
void palettebox_handover(t_jbox *b, juce::Component *component, t_object *view);

// Makes the box's list for a view; a list no view took goes first.
template <class List, class Box> void palettebox_show(Box *x, t_object *view) {
    if (x->component && !x->component->getParentComponent()) delete x->component;
    x->component = new List(x);
    x->component->setVisible(true);
    palettebox_handover(&x->b, x->component, view);
}

// The box goes: its list forgets it (and goes too when no view took it), then its sections.
template <class Box> void palettebox_free(Box *x) {
    listfamily_freedrag(x->drag);
    if (auto *c = x->component) {
        c->forgetbox();
        if (!c->getParentComponent()) delete c;
    }
    x->component = nullptr;
    palettesection_free(x->sections, x->count);
    x->sections = nullptr;
    x->count = 0;
    jbox_free(&x->b);
}
