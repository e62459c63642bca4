// string object: a growable zero-terminated text held as an object; a string without a block
// reads as the empty text.
#include "runtime/containers/string_internal.h"
#include "runtime/containers/once_internal.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "runtime/core/nativecall_internal.h"
#include "runtime/host/class.h"
#include "runtime/core/object_internal.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Room added beyond what an append needs, so that runs of appends seldom resize.
constexpr t_atom_long kStringAppendSlack = 512;

// Null until string_initclass has run, and afterwards too if class_new failed. string_newbytes
// also compares a new object's class with it, to decide whether the text may sit behind the
// record.
t_class *string_class;

const char *string_text(const t_string *x) {
    return x->text ? x->text : "";
}

// Counts up to the first zero, not to x->size, which is the capacity of the block: a block of 600
// bytes holding "abc" has length 3. Each call walks the text again.
t_atom_long string_length(const t_string *x) {
    return static_cast<t_atom_long>(std::strlen(string_text(x)));
}

// A string made with its text (string_new) holds it after its record, in the same allocation,
// until the text is replaced or outgrows it.
char *inline_text(t_string *x) {
    // x + 1 steps over one whole t_string, so this is only usable memory if the object was
    // allocated with room behind it.
    return reinterpret_cast<char *>(x + 1);
}

// Comparing addresses saves keeping a flag: as soon as x->text points elsewhere, the string counts
// as having a block of its own.
bool text_inline(t_string *x) {
    return x->text && x->text == inline_text(x);
}

// Frees the text's block unless the text sits in the record.
void text_free(t_string *x) {
    if (!text_inline(x)) sysmem_freeptr(x->text);
}

// std::less orders pointers into unrelated blocks, for which the built-in comparison promises
// nothing. The end is excluded: with a size of 8, text + 7 is inside and text + 8 is not.
bool string_holds(const t_string *x, const char *p) {
    return x->text && std::less_equal<const char *>()(x->text, p) &&
           std::less<const char *>()(p, x->text + x->size);
}

// Replaces the text with a copy (null: no block); the old block goes last, as text may lie in it.
void string_settext(t_string *x, const char *text) {
    char *copy = nullptr;
    t_atom_long size = 0;
    if (text) {
        size = static_cast<t_atom_long>(std::strlen(text)) + 1;
        copy = static_cast<char *>(sysmem_newptr(size));
        if (copy) std::memcpy(copy, text, size);
    }
    // Also reached when the copy could not be allocated: the old text goes all the same and the
    // string is left without a block, its size 0.
    text_free(x);
    x->text = copy;
    x->size = copy ? size : 0;
}

// A failed resize has freed the old block, leaving the string without one.
void string_grow(t_string *x, t_atom_long size) {
    bool fresh = !x->text;
    // Text behind the record is not a block of its own and must not reach sysmem_resizeptr, so it
    // moves to a new block. Both callers ask for more than x->size, so the copy takes in all the
    // old bytes, the closing zero included.
    if (text_inline(x)) {
        auto *block = static_cast<char *>(sysmem_newptr(size));
        if (block) std::memcpy(block, x->text, std::min(x->size, size));
        x->text = block;
        x->size = block ? size : 0;
        return;
    }
    x->text = static_cast<char *>(sysmem_resizeptr(x->text, size));
    x->size = x->text ? size : 0;
    // A block made from nothing holds no text yet; without this zero, string_length and the append
    // that follows would read uninitialised bytes.
    if (x->text && fresh) x->text[0] = '\0';
}

void string_free(t_string *x) {
    text_free(x);
}

// The string takes the block over and later releases it with sysmem_freeptr, so it must come from
// sysmem and the caller must not free it. Passing the present block returns early, since freeing
// it would leave x->text dangling.
void string_setptr(t_string *x, char *block) {
    if (!x || block == x->text) return;
    text_free(x);
    x->text = block;
    x->size = static_cast<t_atom_long>(sysmem_ptrsize(block));
}

// Works in two ways. With *size 0 or *text null it allocates a block for the whole text, which the
// caller then owns, and sets *size to its bytes. Otherwise it fills the caller's buffer, cutting
// the text to fit: "hello" into 4 bytes gives "hel", and *size stays 4.
t_errcode string_getvaluetext(t_string *x, t_atom_long *size, char **text) {
    if (!x || !size || !text) return VEK_ERR_GENERIC;
    if (*size < 0 && *text) {
        object_error(&x->ob, "getvaluetext: negative size %d", *size);
        return VEK_ERR_GENERIC;
    }
    t_atom_long length = string_length(x);
    if (*size == 0 || !*text) {
        *text = static_cast<char *>(sysmem_newptr(length + 1));
        if (!*text) return VEK_ERR_GENERIC;
        *size = length + 1;
    }
    t_atom_long n = std::min(length, *size - 1);
    // memmove, because the caller's buffer may overlap the string's own text.
    std::memmove(*text, string_text(x), n);
    (*text)[n] = '\0';
    return VEK_ERR_NONE;
}

void string_setvaluetext(t_string *x, const char *text) {
    if (x) string_settext(x, text);
}

// Replaces the text with the text of the atoms.
t_errcode string_setvalueof(t_string *x, t_atom_long argc, t_atom *argv) {
    if (!x) return VEK_ERR_GENERIC;
    t_atom_long size = 0;
    char *text = nullptr;
    t_errcode err = atom_gettext(argc, argv, &size, &text, 0);
    // string_settext makes its own copy, so the temporary text is released whatever the outcome.
    // On an error the old text stays.
    if (err == VEK_ERR_NONE) string_settext(x, text);
    sysmem_freeptr(text);
    return err;
}

// The text as atoms.
t_errcode string_getvalueof(t_string *x, t_atom_long *argc, t_atom **argv) {
    if (!x) return VEK_ERR_GENERIC;
    return atom_setparse(argc, argv, string_getptr(x));
}

// Allocates from the class of x, so a subclass clones to its own kind. The copy has a separate
// block, even where x has none: it then holds an empty text.
t_string *string_clone(t_string *x) {
    if (!x) return nullptr;
    auto *copy = static_cast<t_string *>(object_alloc(object_class(x)));
    if (copy) string_settext(copy, string_text(x));
    return copy;
}

t_errcode string_serializeblob(t_string *x, t_handle **out) {
    if (!x || !out) return VEK_ERR_GENERIC;
    // Only the text and its closing zero are written, not the spare capacity: "abc" takes 4 bytes
    // however large its block is.
    t_atom_long size = string_length(x) + 1;
    t_handle *h = sysmem_newhandle(size);
    if (!h) return VEK_ERR_GENERIC;
    std::memcpy(h->h_data, string_text(x), size);
    *out = h;
    return VEK_ERR_NONE;
}

// size counts the closing zero, as string_serializeblob writes it: 4 bytes for "abc". The new
// block is filled before the old text is freed, so data may point into that text. If the
// allocation fails, the old text is lost as well and an error is returned.
t_errcode string_deserializeblob(t_string *x, t_atom_long size, const char *data) {
    if (!x) return VEK_ERR_GENERIC;
    if (size < 0) {
        object_error(&x->ob, "deserializeblob: negative size %d", size);
        return VEK_ERR_GENERIC;
    }
    auto *block = static_cast<char *>(sysmem_newptr(size));
    if (block) strncpy_zero(block, data ? data : "", size);
    text_free(x);
    x->text = block;
    x->size = block ? size : 0;
    return block ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

struct MethodEntry {
    const char *name;
    method fun;
};

void string_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"getptr", as_method(string_getptr)},
        {"setptr", as_method(string_setptr)},
        {"reserve", as_method(string_reserve)},
        {"append", as_method(string_append)},
        {"chop", as_method(string_chop)},
        {"getvaluetext", as_method(string_getvaluetext)},
        {"setvaluetext", as_method(string_setvaluetext)},
        {"getvalueof", as_method(string_getvalueof)},
        {"setvalueof", as_method(string_setvalueof)},
        {"object_clone", as_method(string_clone)},
        {"serializeblob", as_method(string_serializeblob)},
        {"deserializeblob", as_method(string_deserializeblob)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

} // namespace

void string_initclass() {
    static MadeOnce once;
    made_once(once, [] {
        t_class *c = class_new("string", as_method(string_new), as_method(string_free),
                               sizeof(t_string), nullptr, ATOM_CCALL, 0);
        // Without a class string_class stays null and no later call tries again; string_newbytes
        // then returns null.
        if (!c) return;
        string_addmethods(c);
        class_register(gensym("nobox"), c);
        string_class = c;
    });
}

// Null gives a string without a block, while "" goes through string_newbytes and gets a one-byte
// text holding the zero.
t_string *string_new(const char *text) {
    string_initclass();
    if (!text) return static_cast<t_string *>(object_alloc(string_class));
    return string_newbytes(text, std::strlen(text));
}

// text needs no closing zero, as exactly length bytes are copied and the zero is added here. The
// length check keeps length + 1 within t_atom_long, the type of x->size.
t_string *string_newbytes(const char *text, size_t length) {
    string_initclass();
    if (!string_class || length >= static_cast<size_t>(std::numeric_limits<t_atom_long>::max()))
        return nullptr;
    auto *x = static_cast<t_string *>(object_alloc_withroom(string_class, length + 1));
    if (!x) return nullptr;
    char *block = inline_text(x);
    // Made for a subclass (whose record is longer), the text takes a block of its own.
    if (class_of(&x->ob) != string_class) block = static_cast<char *>(sysmem_newptr(length + 1));
    if (!block) {
        object_free(x);
        return nullptr;
    }
    std::memcpy(block, text, length);
    block[length] = '\0';
    x->text = block;
    x->size = static_cast<t_atom_long>(length + 1);
    return x;
}

// Null for a string without a block, unlike string_text. The pointer holds only until the text is
// replaced or grows into another block.
const char *string_getptr(t_string *x) {
    return x ? x->text : nullptr;
}

// Never shrinks the block. The count includes the closing zero, so room for 10 characters takes 11
// bytes.
void string_reserve(t_string *x, t_atom_long numbytes) {
    if (x && numbytes > x->size) string_grow(x, numbytes);
}

void string_append(t_string *x, const char *s) {
    if (!x || !s) return;
    if (string_holds(x, s)) {
        // The text to append lies in the block that may move: append a copy.
        std::string own(s);
        string_append(x, own.c_str());
        return;
    }
    t_atom_long added = static_cast<t_atom_long>(std::strlen(s));
    // The 1 is for the closing zero. Appending " you" to "hello" in a block of 6 needs 5 + 4 + 1 =
    // 10 bytes, so the block grows to 6 + 4 + 512 = 522.
    if (string_length(x) + added + 1 > x->size)
        string_grow(x, x->size + added + kStringAppendSlack);
    // After a failed resize there is no block left, and nothing is appended.
    if (x->text) strncat_zero(x->text, s, x->size);
}

// Returns the length that remains: chopping 2 from "hello" leaves "hel" and returns 3, and a count
// of 5 or more empties it. The block keeps its size, so later appends can use the room.
t_atom_long string_chop(t_string *x, t_atom_long numchars) {
    if (!x) return 0;
    t_atom_long length = string_length(x);
    if (numchars < 0) {
        object_error(&x->ob, "string_chop: negative count %d", numchars);
        return length;
    }
    t_atom_long kept = numchars >= length ? 0 : length - numchars;
    if (x->text) x->text[kept] = '\0';
    return kept;
}
