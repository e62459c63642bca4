// palette test support: the quick-lookup table of the palette tests, their filter and client,
// and the messages both palettes answer.
#include "tests/ui/palette_test_support.h"

#include <cstdio>
#include <cstring>

#include "runtime/host/nativecall.h"
#include "storage/qlookup/qlookup.h"

// Builds the input for the palette tests and turns a palette's answers into plain C++ values. The
// JSON from fixture_table goes to disk and into the lookup table through palette_readtable, while
// the palette helpers send named messages to a box and convert what comes back. A listener keeps
// just a pointer to the caller's vector, so that vector must outlive it.
t_symbol *S(const char *s) {
    return gensym(s);
}

std::string fixture_table() {
    std::string json = R"({"print": {"digest": "Shows messages", "category": ["Basic"]},
        "pack": {"digest": "Combines items", "category": ["Lists"]},
        "unpack": {"category": ["Lists"]},
        "zl": {"category": ["basic"]},
        "toggle": {"category": ["Ignored"], "palette": {"category": ["Interface"]}})";
    // Adds "m00" to "m24". Each entry brings its own leading comma, and the object stays open
    // until the return adds the last brace.
    for (int i = 0; i < 25; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "m%02d", i);
        json += std::string(",\n\"") + name + "\": {\"category\": [\"Many\"]}";
    }
    return json + "}";
}

// With prefix "m0" and reject "m03", "m00" passes, "m03" fails on the second test and "m10" on the
// first.
t_atom_long filter_accepts(void *data, t_symbol *name, t_symbol *, t_atom_long, t_symbol *) {
    auto *f = static_cast<Filter *>(data);
    return std::strncmp(name->s_name, f->prefix, std::strlen(f->prefix)) == 0 &&
           std::strcmp(name->s_name, f->reject) != 0;
}

namespace {

struct Listener {
    t_object ob;
    std::vector<std::string> *heard;
};

void *listener_notify(Listener *x, t_symbol *, t_symbol *msg, void *, void *data) {
    std::string line = msg->s_name;
    // Only these messages have their data read as a symbol; for others the pointer is left alone.
    if (msg == S("iconaltclicked") || msg == S("action") || msg == S("searchtext"))
        line += std::string(" ") + static_cast<t_symbol *>(data)->s_name;
    x->heard->push_back(line);
    return nullptr;
}

} // namespace

t_object *listener_new(std::vector<std::string> *heard) {
    // The static initialiser registers the class once, on the first call.
    static t_class *c = [] {
        t_class *k =
            class_new("palette_test_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(k, as_method(listener_notify), "notify", ATOM_CCALL, 0);
        return k;
    }();
    auto *x = static_cast<Listener *>(object_alloc(c));
    x->heard = heard;
    return &x->ob;
}

t_errcode palette_readtable(const TempFolder &folder, const std::string &json) {
    folder.write("obj-qlookup.json", json);
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    if (path_frompathname(folder.full("obj-qlookup.json").c_str(), &path, name) != 0)
        return VEK_ERR_GENERIC;
    return qlookup_readfile(kQlookupFile, path);
}

void palette_filter(void *box, Filter f) {
    object_method(box, S("performfilter"), filter_accepts, &f, static_cast<t_atom_long>(0),
                  static_cast<t_atom_long>(0), nullptr);
}

std::vector<std::string> palette_categories(void *box) {
    // If the message goes unanswered, -1 keeps the loop from running and the result is empty.
    t_atom_long count = -1;
    t_symbol **names = nullptr;
    object_method(box, S("getcategories"), &count, &names);
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < count; ++i)
        out.push_back(names[i]->s_name);
    // The array is the caller's to free; the symbols in it are not.
    if (names) sysmem_freeptr(names);
    return out;
}

t_atom_long palette_count(void *box) {
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(object_method(box, S("count"))));
}

void palette_click(juce::Component &c, juce::Point<float> at, juce::ModifierKeys mods,
                   juce::int64 when) {
    juce::ModifierKeys::currentModifiers = mods;
    // The first pass carries the left button flag and is the press; the second lacks it and is the
    // release.
    for (juce::ModifierKeys m : {mods.withFlags(juce::ModifierKeys::leftButtonModifier), mods})
        c.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, m,
                                      juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation, when);
    juce::ModifierKeys::currentModifiers = {};
}
