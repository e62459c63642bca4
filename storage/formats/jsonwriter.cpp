// JSON writer: renders dictionaries, atom arrays and atoms as the system's JSON layout (one
// entry per line, TAB indentation, CR LF line ends, arrays on one line).
#include "storage/formats/jsonwriter_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "runtime/host/sysmem.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"

namespace {

// Deeper levels are still written, with their indentation held at 511 tabs: a depth of 600 gives
// 511.
constexpr t_atom_long kMaxIndent = 511;
constexpr int kFloatDecimals = 6;
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

// Set once by jsonwriter_initclass. It stays null when class_new fails, and jsonwriter_new then
// returns null.
t_class *s_writer_class;

struct Symbols {
    t_symbol *dictionary, *atomarray, *string;
};

// The names are looked up on the first call and kept, so write_object can tell classes apart by
// comparing symbol pointers.
const Symbols &syms() {
    static const Symbols s{gensym("dictionary"), gensym("atomarray"), gensym("string")};
    return s;
}

// Appending keeps the text NUL-terminated; the handle grows to twice what is needed.
void append(t_jsonwriter *x, const char *s, size_t n) {
    // length leaves out the closing NUL, hence the extra byte in need. With 10 bytes held and 5 to
    // add, need is 16, and a smaller handle is resized to 32. When resizing fails the whole piece
    // is dropped, with length and terminator as they were. No caller is told, which is why
    // jsonwriter_text keeps a failure watch.
    if (!x->output || n == 0) return;
    auto need = static_cast<t_ptr_size>(x->length) + n + 1;
    if (sysmem_handlesize(x->output) < need && sysmem_resizehandle(x->output, need * 2) != 0)
        return;
    std::memcpy(x->output->h_data + x->length, s, n);
    x->length += static_cast<t_ptr_int>(n);
    x->output->h_data[x->length] = 0;
}

void append_text(t_jsonwriter *x, const char *s) {
    append(x, s, std::strlen(s));
}

void append_indent(t_jsonwriter *x) {
    t_atom_long tabs = std::clamp<t_atom_long>(x->depth, 0, kMaxIndent);
    constexpr t_atom_long chunk = sizeof kTabs - 1;
    for (; tabs > 0; tabs -= chunk)
        append(x, kTabs, static_cast<size_t>(std::min(tabs, chunk)));
}

void append_newline(t_jsonwriter *x) {
    append(x, "\r\n", 2);
}

const char *escape_of(char c) {
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case 8: return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return nullptr;
    }
}

// A control byte without a short escape, which the reader would skip when written raw.
void append_unicode_escape(t_jsonwriter *x, unsigned char c) {
    char text[8];
    snprintf(text, sizeof text, "\\u%.4x", c);
    append(x, text, 6);
}

// Every byte but the six escaped ones and the other control bytes goes out unchanged.
void append_escaped(t_jsonwriter *x, const char *s) {
    // run is the first byte not yet written, so plain stretches go out in one append. For a"b the
    // loop writes a, then the escaped quote, and leaves b for the append after the loop.
    const char *run = s;
    for (const char *p = s; *p; p++) {
        const char *escape = escape_of(*p);
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and UTF-8 text would be escaped as control bytes.
        if (!escape && static_cast<unsigned char>(*p) >= 0x20) continue;
        append(x, run, static_cast<size_t>(p - run));
        if (escape)
            append(x, escape, 2);
        else
            append_unicode_escape(x, static_cast<unsigned char>(*p));
        run = p + 1;
    }
    append_text(x, run);
}

void append_quoted(t_jsonwriter *x, const char *s) {
    append(x, "\"", 1);
    append_escaped(x, s);
    append(x, "\"", 1);
}

// Texts that the reader takes as separator or dollar atoms when they stand unescaped.
bool reads_as_special(const char *s) {
    if ((s[0] == ';' || s[0] == ',') && !s[1]) return true;
    return s[0] == '$' && s[1] >= '1' && s[1] <= '9' && !(s[2] >= '1' && s[2] <= '9');
}

// A string object's text: one that would read back as a separator or dollar atom has its first
// character escaped, so that it reads back as the same string. (Symbols keep their own rule.)
void append_string_value(t_jsonwriter *x, const char *s) {
    if (!reads_as_special(s)) {
        append_quoted(x, s);
        return;
    }
    append(x, "\"", 1);
    append_unicode_escape(x, static_cast<unsigned char>(s[0]));
    append_escaped(x, s + 1);
    append(x, "\"", 1);
}

void write_long(t_jsonwriter *x, t_atom_long v) {
    char text[16];
    auto r = std::to_chars(text, text + sizeof text, v);
    append(x, text, static_cast<size_t>(r.ptr - text));
}

// Six decimals, then the trailing zeros cut as long as one digit stays after the point.
void write_float(t_jsonwriter *x, double v) {
    if (!std::isfinite(v)) {
        object_warn(nullptr, "detected out-of-range float value (inf or nan) when writing JSON "
                             "file, replacing with 0");
        append_text(x, "0.");
        return;
    }
    char text[64];
    char *end =
        std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, kFloatDecimals).ptr;
    // to_chars ignores the locale, so the point to look for is a full stop.
    const char *point = static_cast<const char *>(std::memchr(text, '.', end - text));
    // The bound of 2 covers the point and one digit: 1.500000 becomes 1.5 and 2.000000 becomes
    // 2.0, which keeps its point and so still looks like a float.
    while (point && end - point > 2 && end[-1] == '0')
        end--;
    append(x, text, static_cast<size_t>(end - text));
}

// The rule for symbols differs from reads_as_special: a lone "$" counts here, while "$1" does not
// and is written as plain quoted text.
bool single_special(const char *name) {
    return (name[0] == ';' || name[0] == ',' || name[0] == '$') && !name[1];
}

void write_symbol(t_jsonwriter *x, const t_symbol *s) {
    if (!s) {
        append_quoted(x, "");
    } else if (single_special(s->s_name)) {
        char text[16];
        snprintf(text, sizeof text, "\"\\u%.4x\"", static_cast<unsigned char>(s->s_name[0]));
        append_text(x, text);
    } else {
        append_quoted(x, s->s_name);
    }
}

// An object of another kind has no JSON form: it is written as null so the text stays valid.
t_ptr_int write_object(t_jsonwriter *x, t_object *o) {
    t_symbol *name = o ? object_classname(o) : nullptr;
    if (name && name == syms().dictionary)
        jsonwriter_writedictionary(x, reinterpret_cast<t_dictionary *>(o));
    else if (name && name == syms().atomarray)
        jsonwriter_writeatomarray(x, reinterpret_cast<t_atomarray *>(o));
    else if (name && name == syms().string) {
        const char *text = string_getptr(reinterpret_cast<t_string *>(o));
        append_string_value(x, text ? text : "");
    } else {
        append_text(x, "null");
        return -1;
    }
    return 0;
}

void write_dollar(t_jsonwriter *x, t_atom_long n) {
    char text[16];
    snprintf(text, sizeof text, "$%ld", static_cast<long>(n));
    append_quoted(x, text);
}

void write_dollsym(t_jsonwriter *x, const t_symbol *s) {
    if (!s) {
        append_quoted(x, "");
        return;
    }
    append(x, "\"$", 2);
    append_escaped(x, s->s_name);
    append(x, "\"", 1);
}

// Called by dictionary_funall for the entries of one dictionary. The comma goes before an entry,
// not after it, so the last one is not followed by a stray comma.
void entry_write(t_dictionary_entry *e, t_jsonwriter *x) {
    if (x->separate) {
        append(x, ",", 1);
        append_newline(x);
    } else {
        x->separate = 1;
    }
    append_indent(x);
    append_quoted(x, dictionary_entry_getkey(e) ? dictionary_entry_getkey(e)->s_name : "");
    append(x, " : ", 3);
    t_atom value;
    dictionary_entry_getvalue(e, &value);
    jsonwriter_writeatom(x, &value);
}

// Run by object_free. A detached output belongs to the caller, so detaching has to come before the
// writer is freed.
void jsonwriter_free(t_jsonwriter *x) {
    if (!x->detached) sysmem_freehandle(x->output);
    x->output = nullptr;
}

struct MethodEntry {
    const char *name;
    method fun;
};

void jsonwriter_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"writedictionary", as_method(jsonwriter_writedictionary)},
        {"writeatomarray", as_method(jsonwriter_writeatomarray)},
        {"writeatom", as_method(jsonwriter_writeatom)},
        {"getoutput", as_method(jsonwriter_getoutput)},
        {"detachoutput", as_method(jsonwriter_detachoutput)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

} // namespace

void jsonwriter_initclass() {
    static std::once_flag once;
    // A failed class_new is not tried again: the lambda returns normally, which uses up the flag.
    std::call_once(once, [] {
        t_class *c = class_new("jsonwriter", as_method(jsonwriter_new), as_method(jsonwriter_free),
                               sizeof(t_jsonwriter), nullptr, ATOM_CCALL, 0);
        if (!c) return;
        jsonwriter_addmethods(c);
        class_register(gensym("nobox"), c);
        s_writer_class = c;
    });
}

t_jsonwriter *jsonwriter_new() {
    jsonwriter_initclass();
    auto *x = s_writer_class ? static_cast<t_jsonwriter *>(object_alloc(s_writer_class)) : nullptr;
    if (!x) return nullptr;
    // One cleared byte is the terminator of an empty text, so the output is a valid string before
    // anything is appended.
    x->output = sysmem_newhandleclear(1);
    if (!x->output) {
        object_free(x);
        return nullptr;
    }
    return x;
}

// At depth 0, one entry a with value 1 gives "{", CR LF, a TAB, "a" : 1, CR LF, "}", CR LF.
t_ptr_int jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d) {
    if (!x || !d) return -1;
    append_indent(x);
    append(x, "{", 1);
    append_newline(x);
    // Nested dictionaries share this field, so the outer value is saved and put back. Otherwise an
    // empty inner dictionary would leave it 0 and the next outer entry would lose its comma.
    t_atom_long separate = x->separate;
    x->depth++;
    x->separate = 0;
    dictionary_funall(d, as_method(entry_write), x);
    x->depth--;
    x->separate = separate;
    append_newline(x);
    append_indent(x);
    append(x, "}", 1);
    append_newline(x);
    return 0;
}

t_ptr_int jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *a) {
    if (!x || !a) return -1;
    append(x, "[ ", 2);
    // The array itself stays on its line; the added depth shows in the indentation of dictionaries
    // inside it.
    x->depth++;
    t_atom_long count = atomarray_getsize(a);
    for (t_atom_long i = 0; i < count; i++) {
        t_atom atom;
        if (atomarray_getindex(a, i, &atom) != 0) continue;
        if (i > 0) append(x, ", ", 2);
        jsonwriter_writeatom(x, &atom);
    }
    x->depth--;
    append(x, " ]", 2);
    return 0;
}

// A result of -1 does not mean that nothing was written. Unless an argument is null, a refused
// atom still leaves a string or null in the text, so the surrounding array or dictionary keeps its
// form.
t_ptr_int jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a) {
    if (!x || !a) return -1;
    switch (a->a_type) {
    case ATOM_NONE: append_text(x, "null"); return 0;
    case ATOM_LONG: write_long(x, a->a_value.w_long); return 0;
    case ATOM_FLOAT: write_float(x, a->a_value.w_float); return 0;
    case ATOM_SYM: write_symbol(x, a->a_value.w_sym); return 0;
    case ATOM_OBJ: return write_object(x, a->a_value.w_obj);
    case ATOM_SEMI: append_quoted(x, ";"); return -1;
    case ATOM_COMMA: append_quoted(x, ","); return -1;
    case ATOM_DOLLAR: write_dollar(x, a->a_value.w_long); return -1;
    case ATOM_DOLLSYM: write_dollsym(x, a->a_value.w_sym); return -1;
    default: break;
    }
    post("jsonwriter_writeatom: unsupported atom type: %d", a->a_type);
    append_text(x, "null");
    return -1;
}

t_ptr_int jsonwriter_getoutput(t_jsonwriter *x, t_handle **h) {
    if (!x || !h) return -1;
    // Cuts off the room append left for growth, so that the handle's size is the text plus its
    // NUL. Later writes can still grow it again.
    if (x->output) sysmem_resizehandle(x->output, static_cast<t_ptr_size>(x->length) + 1);
    *h = x->output;
    return 0;
}

t_handle *jsonwriter_text(t_dictionary *d) {
    // Stands before the writer is made, so that it covers the writer's own allocation as well as
    // the appends.
    SysmemFailureWatch watch;
    t_jsonwriter *x = d ? jsonwriter_new() : nullptr;
    if (!x) return nullptr;
    t_handle *text = nullptr;
    // On failure only the local pointer is cleared. The handle is not detached, so object_free
    // below releases it with the writer.
    if (jsonwriter_writedictionary(x, d) != 0 || jsonwriter_getoutput(x, &text) != 0 || !text ||
        watch.failed())
        text = nullptr;
    else
        jsonwriter_detachoutput(x, 1);
    object_free(x);
    return text;
}

// This changes ownership alone: the writer keeps its pointer to the output, and passing 0 makes
// the writer responsible for freeing it again.
t_ptr_int jsonwriter_detachoutput(t_jsonwriter *x, t_ptr_int detached) {
    if (!x) return -1;
    x->detached = static_cast<char>(detached != 0);
    return 0;
}
