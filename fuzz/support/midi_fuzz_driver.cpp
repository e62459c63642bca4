// The MIDI fuzz targets' driver.
#include "fuzz/support/midi_fuzz_driver.h"

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

void ignore(t_object *) {}

// Serves both port messages; the message name s tells an input from an output. A call whose first
// argument is not a symbol makes no port.
void create(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (argc >= 1 && atom_gettype(argv) == ATOM_SYM)
        sysmidi_createport(sysmidi_uniqueid(), 0, atom_getsym(argv), x, s == gensym("createinport"),
                           MIDIPORT_ENABLED | MIDIPORT_RECREATE);
}

} // namespace

t_object *fuzz_mididriver() {
    // The static initialiser runs on the first call only, so the class is made once and later
    // calls return the same object. That first call must come after the runtime has started, since
    // it makes a class and symbols.
    static t_object *driver = [] {
        t_class *c =
            class_new("fuzz_mididriver", nullptr, nullptr, sizeof(t_mididriver), nullptr, 0);
        class_addmethod(c, as_method(ignore), "portenable", ATOM_CCALL, 0);
        class_addmethod(c, as_method(ignore), "saveprefs", ATOM_CCALL, 0);
        class_addmethod(c, as_method(create), "createinport", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(create), "createoutport", ATOM_LISTARGS, 0);
        auto *d = static_cast<t_mididriver *>(object_alloc(c));
        d->d_name = gensym("fuzzdriver");
        d->d_keep = 1;
        d->d_write = nullptr;
        d->d_inputdone = nullptr;
        return &d->d_ob;
    }();
    return driver;
}
