// Clipboard contents, as any other program may leave them: the text's kinds, its box count, its
// copy text, its old-format lines with and without the frame, and its dictionary are read
// without fault, and agree with each other; the bytes as a bitmap give an image or an error.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "graphics/jclipboard.h"
#include "patcher/clipboard_internal.h"
#include "vek_binbuf.h"
#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_object *g_clipboard = nullptr;

t_atom_long call(const char *selector, void *a = nullptr, void *b = nullptr) {
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(g_clipboard, gensym(selector), a, b)));
}

t_atom_long kind_arg(t_atom_long kind, const char *selector) {
    return call(selector, reinterpret_cast<void *>(static_cast<t_ptr_int>(kind)));
}

void read_text(const std::string &text) {
    FUZZ_CHECK(jclipboard_settext(text));
    const t_atom_long count = call("objectcount");
    FUZZ_CHECK(count >= 0 && count <= 2);
    const bool old = kind_arg(kClipboardOldText, "hasdatatype");
    const bool patcher = kind_arg(kClipboardPatcher, "hasdatatype");
    FUZZ_CHECK(count == 0 || old || patcher);
    kind_arg(kClipboardAttributes, "hasdatatype");

    t_handle *h = sysmem_newhandle(0);
    FUZZ_CHECK(h);
    if (call("getcopytext", h) == 0) {
        FUZZ_CHECK(old);
        std::string copy(h->h_data);
        FUZZ_CHECK(copy.size() < text.size());
    }
    sysmem_freehandle(h);

    for (short ask : {0, 1}) {
        t_binbuf *b = binbuf_new();
        short flag = ask;
        FUZZ_CHECK(b);
        call("tobinbuf", b, &flag);
        FUZZ_CHECK(flag == 0 || flag == 1);
        object_free(b);
    }
    t_dictionary *d = nullptr;
    if (call("todictionary", &d) == 0) {
        FUZZ_CHECK(d);
        object_free(d);
    }
}

void read_bitmap(const uint8_t *data, size_t size) {
    FUZZ_CHECK(jclipboard_setbitmap(std::vector<unsigned char>(data, data + size)));
    t_jsurface *s = nullptr;
    if (call("getimage", &s) == 0) {
        FUZZ_CHECK(s && jgraphics_image_surface_get_width(s) > 0 &&
                   jgraphics_image_surface_get_height(s) > 0);
        jgraphics_surface_destroy(s);
    }
}

} // namespace

void fuzz_target_setup() {
    g_clipboard = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    FUZZ_CHECK(g_clipboard);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    read_text(fuzz_text(data, size));
    read_bitmap(data, size);
    return 0;
}
