// plug device: a stand-in for a host's plug device that offers menu items for parameters.
#include "tests/support/plug_device.h"

#include <cstdio>
#include <utility>

#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Backs a PlugDevice with a runtime object whose two methods reach it through the owner pointer. A
// menu query is logged and answered from the items, and a choice is logged with its two numbers.
// attach() stores the object in a patcher's extras under a fixed name, and detach() takes that
// entry out again.
struct PlugDeviceObject {
    t_object ob;
    PlugDevice *owner;
};

void *plugdevice_items(PlugDeviceObject *x, t_atom_long index, t_atom_long *count, char **names,
                       char *enabled, t_atom_long max) {
    PlugDevice &d = *x->owner;
    d.log.push_back("items " + std::to_string(index) + " max " + std::to_string(max));
    t_atom_long n = 0;
    for (const std::string &item : d.items) {
        // Items beyond the caller's room are dropped: three items with a max of 2 give a count of
        // 2.
        if (n >= max) break;
        // "(Cut" goes out as "Cut" with enabled 0, while an empty item goes out enabled with an
        // empty name.
        const bool off = !item.empty() && item[0] == '(';
        // Each name buffer must hold 256 bytes; longer names are cut to 255 and the terminator.
        std::snprintf(names[n], 256, "%s", item.c_str() + (off ? 1 : 0));
        enabled[n] = off ? 0 : 1;
        ++n;
    }
    *count = n;
    return nullptr;
}

void *plugdevice_action(PlugDeviceObject *x, t_atom_long index, t_atom_long action) {
    x->owner->log.push_back("action " + std::to_string(index) + " " + std::to_string(action));
    return nullptr;
}

t_class *plugdevice_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("testplugdevice", nullptr, nullptr, sizeof(PlugDeviceObject), nullptr, 0);
        class_addmethod(k, as_method(plugdevice_items), "contextmenu_items", ATOM_CCALL, 0);
        class_addmethod(k, as_method(plugdevice_action), "contextmenu_action", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

PlugDevice::PlugDevice(std::vector<std::string> offered) : items(std::move(offered)) {
    auto *x = static_cast<PlugDeviceObject *>(object_alloc(plugdevice_class()));
    if (x) x->owner = this;
    object_ = x ? &x->ob : nullptr;
}

PlugDevice::~PlugDevice() {
    // Must come before the free, or the patcher's extras would keep a pointer to a dead object.
    detach();
    if (object_) object_free(object_);
}

void PlugDevice::attach(t_object *top) {
    // Leaves the former patcher first, so the device sits in one at a time; a null top therefore
    // just detaches. top_ is set only when the store succeeds.
    detach();
    if (top && object_ &&
        object_obex_storeflags(top, gensym("##plugdevice##"), object_, 2) == VEK_ERR_NONE)
        top_ = top;
}

void PlugDevice::detach() {
    if (top_) object_obex_chuck(top_, gensym("##plugdevice##"));
    top_ = nullptr;
}
