// patcherview stand-ins: the box component holds what it shows and nothing more; a view's
// current drawing context is kept in a table by view, and its components are asked of it by
// message.
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "vek_patcherview.h"

#include <map>
#include <mutex>

#include "vek_object.h"
#include "vek_symbol.h"

namespace {

std::mutex g_contextlock;
std::map<t_object *, t_jgraphics *> g_contexts;

} // namespace

t_jgraphics *patcherview_get_jgraphics(t_object *view) {
    std::lock_guard guard(g_contextlock);
    auto it = view ? g_contexts.find(view) : g_contexts.end();
    return it == g_contexts.end() ? nullptr : it->second;
}

t_errcode patcherview_set_jgraphics(t_object *view, t_jgraphics *g) {
    if (!view) return VEK_ERR_GENERIC;
    std::lock_guard guard(g_contextlock);
    if (g)
        g_contexts[view] = g;
    else
        g_contexts.erase(view);
    return VEK_ERR_NONE;
}

BoxComponent::BoxComponent(t_object *shown) : box(shown) {}

BoxComponent::~BoxComponent() = default;

t_object *BoxComponent::getBox() const {
    return box;
}

juce::Component *patcherview_boxcomponent(t_object *view, t_object *box) {
    BoxComponent *component = nullptr;
    object_method(view, gensym("boxcomponent"), box, &component);
    return component;
}

juce::Component *patcherview_contentcomponent(t_object *view) {
    PatcherContentComponent *component = nullptr;
    object_method(view, gensym("patchercontentcomponent"), &component);
    return component;
}
