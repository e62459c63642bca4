// Markup text: any text is laid out into a markup component's hypertext or stops at a parsing
// error, keeping what it laid out before; the links cover tokens that exist, and the font stack,
// counters and buffers never take the layout past its input.
#include <juce_gui_basics/juce_gui_basics.h>

#include "fuzz/support/fuzz_support.h"
#include "ui/markup/markup.h"
#include "ui/markup/markupcomponent.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

MarkupComponent *g_component = nullptr;
t_hashtab *g_elements = nullptr;

} // namespace

void fuzz_target_setup() {
    juce::MessageManager::getInstance(); // components belong to the main thread
    markup_initclass();
    g_component = new MarkupComponent(nullptr, true);
    g_component->setSize(300, 200);
    g_elements = hashtab_new(0);
    const t_jrgba red = {1, 0, 0, 1};
    hashtab_storeflags(g_elements, gensym("obj"),
                       reinterpret_cast<t_object *>(markup_newelementdef(
                           nullptr, gensym("obj"), gensym("open %s"), 1, 0, 0, 0)),
                       OBJ_FLAG_DATA);
    hashtab_storeflags(g_elements, gensym("em"),
                       reinterpret_cast<t_object *>(markup_newelementdef(
                           &red, gensym("em"), gensym("%s %s %n"), 0, 1, 1, 1)),
                       OBJ_FLAG_DATA);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = fuzz_text(data, size);
    auto *layout = static_cast<t_object *>(object_new(gensym("nobox"), gensym("layout")));
    FUZZ_CHECK(layout != nullptr);
    const t_jrgba black = {0, 0, 0, 1}, blue = {0, 0, 1, 1};
    object_method(layout, gensym("setcomponent"), g_component);
    object_method(layout, gensym("setjustification"), static_cast<t_atom_long>(size % 3));
    object_method(layout, gensym("setinitialfont"), gensym("Arial"), static_cast<t_atom_long>(12),
                  &black);
    object_method(layout, gensym("setlinkstyle"), static_cast<t_atom_long>(0),
                  static_cast<t_atom_long>(1), &blue);
    object_method(layout, gensym("initparsing"), text.c_str(), g_elements);
    const auto status = reinterpret_cast<t_ptr_int>(object_method(layout, gensym("parse")));
    FUZZ_CHECK(status == 0 || status == 1);
    object_free(layout);
    const HypertextComponent &h = g_component->getHypertext();
    const auto tokens = static_cast<int>(h.getTokens().size());
    FUZZ_CHECK(tokens <= 2 * static_cast<int>(text.size()) + 4);
    for (const auto &link : h.getLinks())
        FUZZ_CHECK(link->firstToken >= 0 && link->lastToken < tokens &&
                   link->firstToken <= link->lastToken + 1);
    return 0;
}
