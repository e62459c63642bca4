// patcherview stand-ins: the box and patcher components hold what they show and nothing more;
// a view's current drawing context is kept in a table by view.
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patcherview.h"

#include <map>
#include <mutex>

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

PatcherComponent::PatcherComponent(t_object *edited)
    : patcher(edited), content(std::make_unique<PatcherContentComponent>(*this)) {
    addAndMakeVisible(*content);
}

PatcherComponent::~PatcherComponent() = default;

void PatcherComponent::resized() {
    content->setBounds(getLocalBounds());
}

t_object *PatcherComponent::getPatcher() const {
    return patcher;
}

PatcherContentComponent &PatcherComponent::getContent() const {
    return *content;
}

PatcherContentComponent::PatcherContentComponent(PatcherComponent &patchercomponent)
    : owner(patchercomponent) {}

PatcherContentComponent::~PatcherContentComponent() = default;

PatcherComponent &PatcherContentComponent::getPatcherComponent() const {
    return owner;
}
