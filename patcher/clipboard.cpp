// clipboard: the class "clipboard", made for one operation and freed after it. It keeps nothing:
// all data stays on the system clipboard, text there as UTF-8.
#include "patcher/clipboard_internal.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/jclipboard.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/readatom.h"
#include "storage/formats/jsonreader_internal.h"
#include "storage/formats/jsonwriter_internal.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_charset.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_textforms.h"

namespace {

// Compares whole values, not bits: a combination such as 3 is no text kind, and neither is the
// image kind.
bool is_text_kind(t_atom_long kind) {
    return kind == kClipboardText || kind == kClipboardOldText || kind == kClipboardPatcher ||
           kind == kClipboardAttributes;
}

// Resizes the handle to fit and copies the bytes in. With terminate the handle grows by one for
// the zero, so "abc" makes 4 bytes. The data pointer is read after the resize, which may move the
// block.
bool fill_handle(t_handle *h, const char *data, size_t size, bool terminate) {
    if (!h || sysmem_resizehandle(h, size + (terminate ? 1 : 0)) != 0) return false;
    if (size) std::memcpy(h->h_data, data, size);
    if (terminate) h->h_data[size] = 0;
    return true;
}

// Bytes of the text as UTF-16 with its terminating zero, as the system keeps it.
t_atom_long unicode_size(const std::string &text) {
    // Empty text counts as 0 bytes, not as a lone terminator of 2. Otherwise "abc" is 3 units plus
    // the zero, giving 8 bytes; -1 means the conversion failed.
    if (text.empty()) return 0;
    t_atom_long units = 0;
    unsigned short *wide = charset_utf8tounicode(text.c_str(), &units);
    if (!wide) return -1;
    sysmem_freeptr(wide);
    return (units + 1) * 2;
}

t_atom_long put_text(std::string text) {
    // Text that is not valid UTF-8 is refused before the clipboard is touched, so its former
    // content stays.
    if (!charset_isvalidutf8(text.data(), static_cast<t_atom_long>(text.size()), nullptr))
        return -1;
    return jclipboard_settext(text) ? 0 : -1;
}

// Takes over the handle and frees it whether or not the text can be put, so callers must not use
// it afterwards. The text ends at the first zero or at the handle's end, whichever comes first,
// which keeps a terminator out of it.
t_atom_long put_handle(t_handle *h) {
    if (!h) return -1;
    std::string text(h->h_data, strnlen(h->h_data, static_cast<size_t>(sysmem_handlesize(h))));
    sysmem_freehandle(h);
    return put_text(std::move(text));
}

void report_parse_error(t_jsonreader *reader, const char *text) {
    char description[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader, text, description);
    error("clipboard JSON conversion");
    error("%s", description);
}

// The caller owns the dictionary returned. JSON whose top level is another object, such as an
// array, is freed here and yields null; a plain number or string yields null too.
t_dictionary *parse_dictionary(const std::string &json) {
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return nullptr;
    t_atom result = {};
    t_dictionary *d = nullptr;
    if (jsonreader_parse_len(reader, json.c_str(), static_cast<t_ptr_int>(json.size()), &result))
        report_parse_error(reader, json.c_str());
    else if (atomisdictionary(&result))
        d = reinterpret_cast<t_dictionary *>(result.a_value.w_obj);
    else if (result.a_type == ATOM_OBJ)
        object_free(result.a_value.w_obj);
    // The reader is freed last because the error description is drawn from it.
    object_free(reader);
    return d;
}

// The patcher JSON on the clipboard, the compressed form expanded; false with an error posted
// when it cannot be.
bool read_json(std::string *json) {
    std::string text;
    // A clipboard that cannot be read gives false without a message; the message below is for text
    // that was read but could not be expanded.
    if (!clipboard_readtext(&text)) return false;
    if (clipboardtext_expand(text, json)) return true;
    error("clipboard: the compressed patcher text cannot be read");
    return false;
}

// Holds just what the object system needs; with no data of its own, the free method has nothing to
// release.
struct t_clipboard {
    t_object ob;
    void *obex;
};

t_class *g_class = nullptr;

void *clipboard_new() {
    return object_alloc(g_class);
}

void clipboard_free(t_clipboard *) {}

} // namespace

bool clipboard_readtext(std::string *text) {
    return jclipboard_gettext(text);
}

// The flag works both ways. On entry nonzero asks for the frame around text without a version
// line; on return it tells whether the clipboard's own text had that line. Headerless text that
// was framed therefore still returns 0. A null flag means no frame and no answer.
t_atom_long clipboard_tobinbuf(t_object *, t_binbuf *b, short *flag) {
    std::string text;
    if (!b || !clipboard_readtext(&text) || text.empty()) return -1;
    bool versioned = text.find(kClipboardVersionLine) != std::string::npos;
    if (flag && *flag && !versioned) text = clipboardtext_framed(text);
    if (flag) *flag = versioned ? 1 : 0;
    char *chars = text.data();
    // File mode is shared by the whole program, so the former value is kept and put back after
    // parsing. Storing plain false instead would switch it off for a caller that had already
    // turned it on.
    bool mode = readatom_filemode.exchange(true);
    t_atom_long err = binbuf_text(b, &chars, text.size());
    readatom_filemode.store(mode);
    return err;
}

namespace {

t_atom_long clipboard_frombinbuf(t_object *, t_binbuf *b) {
    t_handle *h = b ? sysmem_newhandle(0) : nullptr;
    t_ptr_size length = 0;
    if (!h || binbuf_totext(b, h, &length) != 0) {
        sysmem_freehandle(h);
        return -1;
    }
    // The length reported by binbuf_totext bounds the copy, so the text does not depend on a
    // terminator in the handle.
    std::string text(h->h_data, length);
    sysmem_freehandle(h);
    return put_text(std::move(text));
}

} // namespace

// On success the caller owns the dictionary and must free it; on failure the out pointer is left
// untouched.
t_atom_long clipboard_todictionary(t_object *, t_dictionary **out) {
    std::string json;
    if (!out || !read_json(&json) || json.empty()) return -1;
    t_dictionary *d = parse_dictionary(json);
    if (!d) return -1;
    *out = d;
    return 0;
}

namespace {

// The dictionary stays with the caller. If the writer returns no text, put_handle turns the null
// into -1.
t_atom_long clipboard_fromdictionary(t_object *, t_dictionary *d) {
    return d ? put_handle(jsonwriter_text(d)) : -1;
}

t_atom_long clipboard_fromdictionary_compress(t_object *, t_dictionary *d) {
    t_handle *json = d ? jsonwriter_text(d) : nullptr;
    if (!json) return -1;
    t_handle *marked = sysmem_newhandle(0);
    auto length =
        static_cast<t_ptr_int>(strnlen(json->h_data, static_cast<size_t>(sysmem_handlesize(json))));
    // The plain JSON is no longer needed once compression has run, so it is freed before the
    // result is examined. The marked handle is freed here on failure and handed to put_handle on
    // success.
    bool done = marked && compression_compressjson_marked(json->h_data, length, marked) == 0;
    sysmem_freehandle(json);
    if (!done) {
        sysmem_freehandle(marked);
        return -1;
    }
    return put_handle(marked);
}

// The handle filled includes a terminating zero. Text that carries no such message gives -1, the
// same as a clipboard that cannot be read.
t_atom_long clipboard_getcopytext(t_object *, t_handle *out) {
    std::string text;
    if (!out || !clipboard_readtext(&text)) return -1;
    std::optional<std::string> copy = clipboardtext_copytext(text);
    return copy && fill_handle(out, copy->data(), copy->size(), true) ? 0 : -1;
}

t_atom_long clipboard_objectcount(t_object *) {
    std::string text;
    return clipboard_readtext(&text) ? clipboardtext_objectcount(text) : 0;
}

t_atom_long clipboard_clear(t_object *) {
    return jclipboard_empty() ? 0 : -1;
}

t_atom_long clipboard_hasdatatype(t_object *, t_atom_long kind) {
    std::string text;
    // The image is asked for separately, before any text is read, because a clipboard holding a
    // bitmap may have no text at all.
    if (kind == kClipboardImage) {
        std::vector<unsigned char> bitmap;
        return jclipboard_getbitmap(&bitmap) && !bitmap.empty();
    }
    if (!is_text_kind(kind) || !clipboard_readtext(&text) || text.empty()) return 0;
    switch (kind) {
    case kClipboardOldText: return clipboardtext_isold(text);
    case kClipboardPatcher: return clipboardtext_ispatcher(text);
    case kClipboardAttributes: return clipboardtext_isattributes(text);
    // Remaining here is plain text, already known to be non-empty.
    default: return 1;
    }
}

// An unknown kind has size 0, while a clipboard that cannot be read gives -1. Text is measured in
// its UTF-16 form, so "abc" gives 8 here, whereas getdata fills 4 bytes of UTF-8 with the zero.
t_atom_long clipboard_getdatasize(t_object *, t_atom_long kind) {
    if (kind == kClipboardImage) {
        std::vector<unsigned char> bitmap;
        return jclipboard_getbitmap(&bitmap) ? static_cast<t_atom_long>(bitmap.size()) : -1;
    }
    std::string text;
    if (!is_text_kind(kind)) return 0;
    return clipboard_readtext(&text) ? unicode_size(text) : -1;
}

t_atom_long clipboard_getdata(t_object *, t_handle *out, t_atom_long kind) {
    if (!out) return -1;
    if (kind == kClipboardImage) {
        std::vector<unsigned char> bitmap;
        if (!jclipboard_getbitmap(&bitmap) || bitmap.empty()) return -1;
        // Bitmap bytes are copied without a terminator, so the handle's size is exactly the
        // bitmap's.
        return fill_handle(out, reinterpret_cast<const char *>(bitmap.data()), bitmap.size(), false)
                   ? 0
                   : -1;
    }
    std::string text;
    if (!is_text_kind(kind) || !clipboard_readtext(&text) || text.empty()) return -1;
    return fill_handle(out, text.data(), text.size(), true) ? 0 : -1;
}

t_atom_long clipboard_setdata(t_object *, t_atom_long kind, t_atom_long length, const char *data) {
    // Null data is accepted with length 0, which stands for empty content.
    if (length < 0 || (length > 0 && !data)) return -1;
    auto size = static_cast<size_t>(length);
    if (kind == kClipboardImage) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(data);
        return jclipboard_setbitmap(std::vector<unsigned char>(bytes, bytes + size)) ? 0 : -1;
    }
    if (!is_text_kind(kind)) return -1;
    // The length is an upper limit for text: 4 bytes holding "ab", a zero and "c" store just "ab".
    // A bitmap keeps its zeros and its full length.
    return put_text(std::string(data ? data : "", size ? strnlen(data, size) : 0));
}

} // namespace

void clipboard_initclass() {
    // A second call returns at once. The class pointer is set after registration, and
    // clipboard_new depends on it.
    if (g_class) return;
    t_class *c = class_new("clipboard", as_method(clipboard_new), as_method(clipboard_free),
                           sizeof(t_clipboard), nullptr, 0);
    class_obexoffset_set(c, offsetof(t_clipboard, obex));
    class_addmethod(c, as_method(clipboard_newfrom), "newfrom", 0);
    class_addmethod(c, as_method(clipboard_objectcount), "objectcount", 0);
    struct Entry {
        const char *name;
        method fn;
    };
    // These take C arguments, some of them pointers to fill, so they are registered for calls from
    // code. The two above need just the object and go without ATOM_CCALL.
    const Entry code_only[] = {
        {"tobinbuf", as_method(clipboard_tobinbuf)},
        {"frombinbuf", as_method(clipboard_frombinbuf)},
        {"todictionary", as_method(clipboard_todictionary)},
        {"fromdictionary", as_method(clipboard_fromdictionary)},
        {"fromdictionary_compress", as_method(clipboard_fromdictionary_compress)},
        {"getcopytext", as_method(clipboard_getcopytext)},
        {"clear", as_method(clipboard_clear)},
        {"hasdatatype", as_method(clipboard_hasdatatype)},
        {"getdatasize", as_method(clipboard_getdatasize)},
        {"getdata", as_method(clipboard_getdata)},
        {"setdata", as_method(clipboard_setdata)},
        {"getimage", as_method(clipboard_getimage)},
    };
    for (const Entry &e : code_only)
        class_addmethod(c, e.fn, e.name, ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}
