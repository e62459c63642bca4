// patcher view, mouse listeners: any object can ask the view for the mouse messages of its
// patcher component (and everything inside it), each with the position on the canvas.
#include "patcherview/view/patcherview_internal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "graphics/jkeyboard.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_object.h"
#include "vek_symbol.h"

// Hears the patcher component and its children for one client.
class PatcherviewMouseListener : public juce::MouseListener {
  public:
    PatcherviewMouseListener(t_patcherview *v, t_object *c)
        : view(v), client(c), component(v->patcherComponent) {
        // The true asks for the events of nested child components as well. The component must
        // exist here, which mouselisteners_add checks first.
        component->addMouseListener(this, true);
    }
    ~PatcherviewMouseListener() override {
        // The component may be gone before its listener; the safe pointer is then null and there
        // is nothing left to unregister from.
        if (PatcherComponent *pc = component.getComponent()) pc->removeMouseListener(this);
    }
    // The component keeps this object's address, so a copy would be unregistered, yet its
    // destructor would remove a listener.
    PatcherviewMouseListener(const PatcherviewMouseListener &) = delete;
    PatcherviewMouseListener &operator=(const PatcherviewMouseListener &) = delete;

    t_object *getClient() const { return client; }

    void mouseMove(const juce::MouseEvent &e) override { forward("mousemove", e, 0, 0); }
    void mouseEnter(const juce::MouseEvent &e) override { forward("mouseenter", e, 0, 0); }
    void mouseExit(const juce::MouseEvent &e) override { forward("mouseleave", e, 0, 0); }
    void mouseDown(const juce::MouseEvent &e) override { forward("mousedown", e, 0, 0); }
    void mouseDrag(const juce::MouseEvent &e) override { forward("mousedrag", e, 0, 0); }
    void mouseUp(const juce::MouseEvent &e) override { forward("mouseup", e, 0, 0); }
    void mouseDoubleClick(const juce::MouseEvent &e) override {
        forward("mousedoubleclick", e, 0, 0);
    }
    // The wheel deltas travel only with this message; the other handlers pass 0 for both.
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override {
        forward("mousewheel", e, w.deltaX, w.deltaY);
    }

  private:
    using mouselistener_fn = void *(*)(t_object *, t_object *, double, double, t_atom_long, double,
                                       double);

    void forward(const char *selector, const juce::MouseEvent &e, double wheelX, double wheelY) {
        PatcherComponent *pc = component.getComponent();
        if (!pc) return;
        // The method is looked up at each event, so a client implements just the messages it wants
        // and the others are dropped here.
        method m = zgetfn(client, gensym(selector));
        if (!m) return;
        // An event from a child carries the child's coordinates. With a child at 30, 40 inside the
        // patcher component, a point 5, 6 becomes 35, 46 here, and only then is it turned into a
        // canvas position.
        const juce::MouseEvent rel = e.getEventRelativeTo(pc);
        const juce::Point<double> canvas = pc->componentToCanvas(rel.getPosition(), *pc);
        // The cast fixes the argument types, so a client's method must take exactly these: the
        // view, two doubles, the modifiers as an integer, two doubles.
        method_as<mouselistener_fn>(m)(client, &view->ob, canvas.x, canvas.y,
                                       jkeyboard_convertmodifiers(e.mods, 0), wheelX, wheelY);
    }

    t_patcherview *view;
    // Not owned: the pointer is used at each event, so a client must stay alive until its
    // listeners are removed.
    t_object *client;
    juce::Component::SafePointer<PatcherComponent> component;
};

struct PatcherviewMouseListeners {
    std::vector<std::unique_ptr<PatcherviewMouseListener>> items;
};

namespace {

// Adding the same client twice makes two listeners, and it then gets each message twice.
t_atom_long mouselisteners_add(t_patcherview *x, t_object *client) {
    if (!x->patcherComponent || !client) return -1;
    if (!x->mouseListeners) x->mouseListeners = new PatcherviewMouseListeners;
    x->mouseListeners->items.push_back(std::make_unique<PatcherviewMouseListener>(x, client));
    return 0;
}

// Only the given client's listeners go; the others keep hearing the view.
t_atom_long mouselisteners_remove(t_patcherview *x, t_object *client) {
    if (!client || !x->mouseListeners) return -1;
    auto &items = x->mouseListeners->items;
    const size_t before = items.size();
    std::erase_if(items, [client](const auto &l) { return l->getClient() == client; });
    // Success means that something was erased: with three listeners, two of them the client's, the
    // size falls from 3 to 1 and the answer is 0; for an unknown client it stays 3 and the answer
    // is -1.
    return items.size() < before ? 0 : -1;
}

} // namespace

void patcherview_addmouselistenermessages(t_class *c) {
    class_addmethod(c, as_method(mouselisteners_add), "addmouselistener", ATOM_CCALL, 0);
    class_addmethod(c, as_method(mouselisteners_remove), "removemouselistener", ATOM_CCALL, 0);
}

void patcherview_freemouselisteners(t_patcherview *x) {
    // Deleting the list destroys each listener, which unregisters itself. The null afterwards
    // makes a second call harmless.
    delete x->mouseListeners;
    x->mouseListeners = nullptr;
}
