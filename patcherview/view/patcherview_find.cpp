// patcher view find: the view is the owner of its window's find bar. It runs the patcher's search
// for the bar's text, writes the counts into the bar, steps through the matches by selecting
// them and opens a subpatcher that has matches.
#include "patcherview/view/patcherview_find.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "patcher/jpatcher.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/view/patcherview_internal.h"
#include "runtime/host/nativecall.h"
#include "ui/findbar/findcomponent.h"
#include "ui/translation/translation.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpopupmenu.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Size of the menu item buffer in choose_subpatcher; a longer description is cut to 255 bytes plus
// the terminator.
constexpr size_t kLabelMax = 256;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Widens an integer to pointer size, both for method results and for arguments passed to
// object_method.
void *result(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

// Returns a string of its own, so a caller that takes c_str() must keep the result alive while
// using it.
std::string translated(const char *text) {
    juce::String out;
    string_fromtranslated(text, out);
    return out.toStdString();
}

// The view whose frame holds the window's find bar: the window's "assoc", else this view.
t_patcherview *root_of(t_patcherview *x) {
    t_object *root = nullptr;
    object_method(&x->ob, S("rootpatcherview"), &root);
    // The class is compared before the cast, so a root that is missing or is another kind of
    // object gives x itself.
    if (!root || object_classname(root) != S("patcherview")) return x;
    return reinterpret_cast<t_patcherview *>(root);
}

// Null while the root view has no frame. Every user of the bar has to expect that.
FindComponent *find_bar(t_patcherview *x) {
    t_patcherview *root = root_of(x);
    return root->frame ? &root->frame->getFindBar() : nullptr;
}

// The view owns both arrays. Pointers and counts are reset together, so a second call frees
// nothing and no count outlives its array. matchIndex is left to the caller.
void forget_result(t_patcherview *x) {
    if (x->matches) sysmem_freeptr(x->matches);
    if (x->subpatcherMatches) sysmem_freeptr(x->subpatcherMatches);
    x->matches = x->subpatcherMatches = nullptr;
    x->matchCount = x->subpatcherMatchCount = 0;
}

std::string count_label(t_atom_long count) {
    // 1 gives "1 match"; 0 and 2 give "0 matches" and "2 matches", each word translated.
    return std::to_string(count) + " " + translated(count == 1 ? "match" : "matches");
}

// The translated format with its "%ld" replaced by the count: a translation is outside text,
// never used as a format.
std::string with_count(const char *format, t_atom_long count) {
    std::string text = translated(format);
    // Only the first placeholder is replaced; a translation without one is returned unchanged.
    if (const size_t at = text.find("%ld"); at != std::string::npos)
        text.replace(at, 3, std::to_string(count));
    return text;
}

// subpatcherMatches holds pairs of atoms: the patcher's key, then its number of matches. One pair
// with 5 matches gives "(5 in a subpatcher)", while three pairs give "(3 subpatchers have
// matches)", which counts patchers and not matches.
std::string subpatcher_label(t_patcherview *x) {
    if (x->subpatcherMatchCount == 0) return "";
    if (x->subpatcherMatchCount == 1)
        return with_count("(%ld in a subpatcher)", atom_getlong(x->subpatcherMatches + 1));
    return with_count("(%ld subpatchers have matches)", x->subpatcherMatchCount);
}

void *search_task(t_patcherview *x) {
    FindComponent *bar = find_bar(x);
    // Leaving here keeps the previous result and its labels as they were.
    if (x->locked || !bar) return nullptr;
    const std::string text = bar->getSearchText().toStdString();
    // The old arrays must go before "find" writes new pointers into the same fields, or they would
    // be lost without being freed.
    forget_result(x);
    // -1 stands for "no match visited yet", so the first step forward lands on match 0.
    x->matchIndex = -1;
    // The patcher fills two counts and two arrays through these addresses. The arrays then belong
    // to the view, and forget_result releases them.
    object_method(x->patcher, S("find"), text.c_str(), static_cast<t_ptr_int>(bar->findFlags),
                  &x->matchCount, &x->matches, &x->subpatcherMatchCount, &x->subpatcherMatches);
    // Only matches in this patcher enable the buttons. If they all lie in subpatchers, the second
    // label shows them but the buttons stay off.
    patcherview_setfindenablement(x, x->matchCount != 0);
    patcherview_setfindresulttext(x, 1, count_label(x->matchCount).c_str());
    patcherview_setfindresulttext(x, 2, subpatcher_label(x).c_str());
    return nullptr;
}

// Only queues the search; search_task does the work later, so the counts are not yet updated on
// return.
void *updatefind_method(t_patcherview *x) {
    qelem_set(x->findQelem);
    return nullptr;
}

// Selects the matches from first, count of them, and brings them into view.
void select_matches(t_patcherview *x, t_atom_long first, t_atom_long count) {
    // The attribute takes count atoms starting at first, so the caller must keep first + count
    // within matchCount.
    object_attr_setvalueof(&x->ob, S("selectedboxes"), count, x->matches + first);
    if (zgetfn(&x->ob, S("scrollselectedobjectsintoview")))
        object_method(&x->ob, S("scrollselectedobjectsintoview"), result(1));
    // Moves the keyboard from the find bar to the patcher, and only when the component is on
    // screen.
    if (x->patcherComponent && x->patcherComponent->isShowing())
        x->patcherComponent->grabKeyboardFocus();
}

// Steps with wraparound. With 3 matches, going on from index 2 gives 3, which becomes 0, and going
// back from 0 gives -1, which becomes 2. From the fresh index -1, a step back gives -2 and also
// ends at 2.
void *step_match(t_patcherview *x, t_atom_long delta) {
    if (x->matchCount <= 0) return nullptr;
    t_atom_long i = x->matchIndex + delta;
    if (i >= x->matchCount) i = 0;
    if (i < 0) i = x->matchCount - 1;
    x->matchIndex = i;
    select_matches(x, i, 1);
    return nullptr;
}

void *findnext_method(t_patcherview *x) {
    return step_match(x, 1);
}

void *findprev_method(t_patcherview *x) {
    return step_match(x, -1);
}

void *findselectall_method(t_patcherview *x) {
    // matchIndex stays as it is, so stepping afterwards continues from the last match visited.
    if (x->matchCount > 0) select_matches(x, 0, x->matchCount);
    return nullptr;
}

// Each match gets a one-shot highlight of its own, without scrolling.
void *findreturnkey_method(t_patcherview *x) {
    // The new search is only queued, so the loop below highlights the matches of the search that
    // ran last.
    qelem_set(x->findQelem);
    if (!zgetfn(&x->ob, S("tinge"))) return nullptr;
    for (t_atom_long i = 0; i < x->matchCount; ++i)
        object_method(&x->ob, S("tinge"), result(1), x->matches + i, result(0), result(0),
                      result(1), result(0));
    return nullptr;
}

void *finddone_method(t_patcherview *x) {
    x->findBarShown = 0;
    // findBarShownForMaster is touched only in a locked view; an unlocked one leaves it as it was.
    if (x->locked) x->findBarShownForMaster = 0;
    if (t_patcherview *root = root_of(x); root->frame) root->frame->setFindBarVisible(false, false);
    return nullptr;
}

void *executefind_method(t_patcherview *x, const char *text) {
    // A locked view is refused outright, which is why findresults2_method unlocks the target view
    // first.
    if (x->locked) return nullptr;
    patcherview_showfindbar(x);
    if (FindComponent *bar = find_bar(x)) bar->getSearchField().setText(text ? text : "", false);
    // The search is queued here explicitly, whether or not the bar could be shown.
    qelem_set(x->findQelem);
    return nullptr;
}

// "rawfind" (atoms): the find bar shown as "executefind" shows it, in a locked view for the object
// that searches it ("findmaster"); the atoms, when there are any, become the search text (words
// joined by spaces) and the bar's owner hears of the change.
void *rawfind_method(t_patcherview *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    patcherview_showfindbar(x);
    FindComponent *bar = find_bar(x);
    // Showing the bar can be refused, so findBarShown is checked before the text is replaced.
    // Without atoms the message only shows the bar.
    if (!bar || !x->findBarShown || argc <= 0 || !argv) return nullptr;
    std::string text;
    // A space goes before every word but the first: "foo" and "bar" become "foo bar".
    for (t_atom_long i = 0; i < argc; ++i)
        text += (i ? " " : "") + std::string(atom_string(argv + i));
    bar->getSearchField().setText(juce::String::fromUTF8(text.c_str()), false);
    // The owner is this view or, in a locked view, its findmaster. For a view, "findtextchanged"
    // is the same as "updatefind" and queues a search.
    if (bar->owner) object_method(bar->owner, S("findtextchanged"));
    return nullptr;
}

// The view's answer when patcherview_showfindbar asks its client whether to select the whole text;
// any nonzero result means yes.
void *enableselectall_method(t_patcherview *) {
    return result(1);
}

// Hands the caller a new block, to be released with sysmem_freeptr. Without a bar the text is
// empty but still allocated.
void *getfindtext_method(t_patcherview *x, char **out) {
    if (!out) return nullptr;
    FindComponent *bar = find_bar(x);
    const std::string text = bar ? bar->getSearchText().toStdString() : "";
    *out = static_cast<char *>(sysmem_newptr(text.size() + 1));
    // Copies the terminator too; if the allocation failed, the caller receives null.
    if (*out) std::memcpy(*out, text.c_str(), text.size() + 1);
    return nullptr;
}

// Only changes the field. Unlike executefind it queues no search, so the old matches and counts
// remain.
void *setfindtext_method(t_patcherview *x, const char *text) {
    if (FindComponent *bar = find_bar(x)) bar->getSearchField().setText(text ? text : "", false);
    return nullptr;
}

void *getfindflags_method(t_patcherview *x, t_atom_long *out) {
    FindComponent *bar = find_bar(x);
    // Without a bar the output is not written, so the caller should set it beforehand.
    if (out && bar) *out = bar->findFlags;
    return nullptr;
}

void *setfindflags_method(t_patcherview *x, t_ptr_int flags) {
    // The flags take effect at the next search; setting them doesn't start one.
    if (FindComponent *bar = find_bar(x)) bar->findFlags = static_cast<t_atom_long>(flags);
    return nullptr;
}

void *setresult1_method(t_patcherview *x, const char *text) {
    patcherview_setfindresulttext(x, 1, text);
    return nullptr;
}

void *setresult2_method(t_patcherview *x, const char *text) {
    patcherview_setfindresulttext(x, 2, text);
    return nullptr;
}

void *setenablement_method(t_patcherview *x, t_ptr_int on) {
    patcherview_setfindenablement(x, on != 0);
    return nullptr;
}

// The text that names a subpatcher: its box's text, else its title.
std::string subpatcher_description(t_object *patcher) {
    t_object *box = object_attr_getobj(patcher, S("box"));
    t_object *tf = box ? jbox_get_textfield(box) : nullptr;
    const char *text = tf ? static_cast<const char *>(object_method(tf, S("getptr"))) : nullptr;
    // An empty box text counts as none, so the title is used instead.
    if (text && *text) return text;
    t_symbol *title = object_attr_getsym(patcher, S("title"));
    return title ? title->s_name : "";
}

// The index of the subpatcher pair the user picks from a menu at the screen point, or -1.
t_atom_long choose_subpatcher(t_patcherview *x, double sx, double sy) {
    // A single subpatcher needs no menu; the caller has already excluded a count of 0.
    if (x->subpatcherMatchCount == 1) return 0;
    t_jpopupmenu *menu = jpopupmenu_create();
    for (t_atom_long i = 0; i < x->subpatcherMatchCount; ++i) {
        // The result stores keys, not pointers, so a patcher that has closed since the search is
        // simply not found and its item has no name.
        t_object *p = jpatcher_findbykey(atom_getsym(x->subpatcherMatches + 2 * i));
        const t_atom_long n = atom_getlong(x->subpatcherMatches + 2 * i + 1);
        char item[kLabelMax];
        std::snprintf(item, sizeof item, "%s (%ld match%s)",
                      p ? subpatcher_description(p).c_str() : "", static_cast<long>(n),
                      n == 1 ? "" : "es");
        // Item ids start at 1 because a popup result of 0 means that nothing was picked. Choosing
        // id 3 gives index 2 below, and 0 gives -1.
        jpopupmenu_additem(menu, i + 1, item, nullptr, 0, 0, nullptr);
    }
    const t_atom_long chosen = jpopupmenu_popup(menu, t_pt{sx, sy}, 0);
    jpopupmenu_destroy(menu);
    return chosen > 0 ? chosen - 1 : -1;
}

void *findresults2_method(t_patcherview *x, double sx, double sy) {
    if (x->subpatcherMatchCount == 0) return nullptr;
    const t_atom_long i = choose_subpatcher(x, sx, sy);
    if (i < 0) return nullptr;
    // Looked up again after the menu, since the patcher may have gone while it was open.
    t_object *sub = jpatcher_findbykey(atom_getsym(x->subpatcherMatches + 2 * i));
    if (!sub) return nullptr;
    // The patcher is made visible before its first view is asked for; if there is still no view,
    // the search isn't carried over.
    object_method(sub, S("vis"));
    t_object *view = jpatcher_get_firstview(sub);
    if (!view) return nullptr;
    // Must come before "executefind", which does nothing in a locked view.
    object_attr_setlong(view, S("locked"), 0);
    FindComponent *bar = find_bar(x);
    // Copies the text out of this window's bar, so it stays valid while the other view fills its
    // own.
    const std::string text = bar ? bar->getSearchText().toStdString() : "";
    object_method(view, S("executefind"), text.c_str());
    return nullptr;
}

} // namespace

// Must run before anything queues a search, as the other functions use findQelem without testing
// it. The view is the task's argument, so search_task receives it.
void patcherview_findinit(t_patcherview *x) {
    x->findQelem = qelem_new(x, as_method(search_task));
    x->matchIndex = -1;
}

void patcherview_findfree(t_patcherview *x) {
    // Freed before the result, so that no queued search runs on a view being taken down.
    if (x->findQelem) qelem_free(x->findQelem);
    x->findQelem = nullptr;
    forget_result(x);
}

void patcherview_findboxchanged(t_patcherview *x, t_symbol *event) {
    // Only added and removed objects cause a new search; other events leave the result alone.
    if (event == S("newobject") || event == S("free")) qelem_set(x->findQelem);
}

// Shows the bar in the root view's frame and decides who receives its messages. An unlocked view
// is its own client; a locked one needs a findmaster that agrees to the search.
void patcherview_showfindbar(t_patcherview *x) {
    t_patcherview *root = root_of(x);
    if (!root->frame) return;
    t_object *client = &x->ob;
    if (x->locked) {
        if (!x->findmaster) return;
        // Starts at 0, so a findmaster that writes nothing counts as a refusal.
        t_atom_long shown = 0;
        object_method(x->findmaster, S("showfind"), &shown);
        if (!shown) return;
        client = x->findmaster;
    }
    const bool selectAll = object_method(client, S("find_enableselectall")) != nullptr;
    root->frame->setFindBarVisible(true, selectAll);
    x->findBarShown = 1;
    if (x->locked) x->findBarShownForMaster = 1;
    // The bar belongs to the window and has one owner at a time: the client that showed it last
    // gets the button and text messages.
    root->frame->getFindBar().owner = client;
}

void patcherview_setfindresulttext(t_patcherview *x, int which, const char *text) {
    FindComponent *bar = find_bar(x);
    if (!bar) return;
    // 1 means the label for this patcher's matches; any other value means the one for subpatchers.
    auto &label = which == 1 ? bar->getTopResults() : bar->getSubpatcherResults();
    label.setText(juce::String::fromUTF8(text ? text : ""), juce::dontSendNotification);
    // The new text can change the width a label needs, so the bar lays itself out again.
    bar->resized();
}

void patcherview_setfindenablement(t_patcherview *x, bool enabled) {
    FindComponent *bar = find_bar(x);
    if (!bar) return;
    for (int which : {FindComponent::kSelectAll, FindComponent::kNext, FindComponent::kPrev})
        bar->getButton(which).setEnabled(enabled);
}

// The selectors ending in "clicked" or "pressed" come from the bar, which sends them to its owner.
// Renaming one here would cut off that control.
void patcherview_addfindmethods(t_class *c) {
    for (const char *sel : {"updatefind", "findtextchanged"})
        class_addmethod(c, as_method(updatefind_method), sel, 0);
    class_addmethod(c, as_method(findreturnkey_method), "findreturnkeypressed", 0);
    class_addmethod(c, as_method(findnext_method), "findnextclicked", 0);
    class_addmethod(c, as_method(findprev_method), "findprevclicked", 0);
    class_addmethod(c, as_method(findselectall_method), "findselectallclicked", 0);
    // The two floats are the screen point at which the subpatcher menu opens.
    class_addmethod(c, as_method(findresults2_method), "findresults2clicked", ATOM_FLOAT,
                    ATOM_FLOAT, 0);
    class_addmethod(c, as_method(finddone_method), "finddoneclicked", 0);
    class_addmethod(c, as_method(executefind_method), "executefind", ATOM_CCALL, 0);
    class_addmethod(c, as_method(rawfind_method), "rawfind", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(enableselectall_method), "find_enableselectall", 0);
    class_addmethod(c, as_method(getfindtext_method), "getfindtext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setfindtext_method), "setfindtext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(getfindflags_method), "getfindflags", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setfindflags_method), "setfindflags", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setresult1_method), "setfindresult1text", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setresult2_method), "setfindresult2text", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setenablement_method), "setfindenablement", ATOM_CCALL, 0);
}
