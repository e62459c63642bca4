// JSON reader: a table-driven push-down parser that turns JSON text into dictionaries, atom
// arrays, string objects and number atoms.
#include "storage/formats/jsonreader_internal.h"

#include <emmintrin.h>

#include <array>
#include <charconv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "runtime/host/dictionary.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/stringobj.h"
#include "runtime/host/sysmem.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_ptr_int kTokenStartSize = 8192;
constexpr t_ptr_int kTokenSlack = 8; // room kept for a UTF-8 sequence and the terminator
constexpr t_atom_long kFrameStartAtoms = 4;
constexpr t_atom_long kStackStartFrames = 16;
// A frame's atom block of this many atoms or more is a block of its own, not carved: the largest
// one is kept by the reader after a parse, so that a reader reading large arrays again grows no
// block and touches no fresh pages.
constexpr t_atom_long kSpareAtoms = 4096;
constexpr t_atom_long kMaxNesting = kJsonMaxNesting;
constexpr t_ptr_int kWindowBefore = 64;
constexpr size_t kDescriptionSize = 256;

t_class *s_reader_class;

// Frame modes.
enum : t_atom_long {
    MODE_UNKNOWN,
    MODE_DONE,
    MODE_DICTIONARY,
    MODE_KEY,
    MODE_STRING,
    MODE_DICTVALUE,
    MODE_VALUE,
    MODE_NUMBER,
    MODE_STRING2,
    MODE_ARRAY
};

constexpr const char *kModeNames[] = {"unknown",   "done",  "dictionary", "key",    "string",
                                      "dictvalue", "value", "number",     "string", "array"};

// Character classes.
enum : signed char {
    C_IGNORED = -1,
    C_SPACE,
    C_WHITE,
    C_LCURB,
    C_RCURB,
    C_LSQRB,
    C_RSQRB,
    C_COLON,
    C_COMMA,
    C_QUOTE,
    C_BACKS,
    C_SLASH,
    C_PLUS,
    C_MINUS,
    C_POINT,
    C_ZERO,
    C_DIGIT,
    C_LOW_A,
    C_LOW_B,
    C_LOW_C,
    C_LOW_D,
    C_LOW_E,
    C_LOW_F,
    C_LOW_L,
    C_LOW_N,
    C_LOW_R,
    C_LOW_S,
    C_LOW_T,
    C_LOW_U,
    C_ABCDF,
    C_E,
    C_ETC,
    NR_CLASSES
};

// States.
enum : signed char {
    S_GO,
    S_OBJECT,
    S_ARRAY,
    S_STRING,
    S_ESCAPE,
    S_U1,
    S_U2,
    S_U3,
    S_U4,
    S_OK,
    S_T1,
    S_T2,
    S_T3,
    S_F1,
    S_F2,
    S_F3,
    S_F4,
    S_N1,
    S_N2,
    S_N3,
    S_MINUS,
    S_ZERO,
    S_INT,
    S_FRAC,
    S_E,
    S_ESIGN,
    S_EXP,
    S_COLON,
    S_VALUE,
    S_KEY,
    NR_STATES
};

// Actions.
enum : signed char {
    A_ERROR = -1,
    A_COLON = -2,
    A_COMMA = -3,
    A_QUOTE = -4,
    A_CLOSEARRAY = -5,
    A_OPENARRAY = -6,
    A_CLOSEOBJECT = -7,
    A_OPENOBJECT = -8,
    A_CLOSEEMPTY = -9
};

using ClassTable = std::array<signed char, 256>;
using StateTable = std::array<std::array<signed char, NR_CLASSES>, NR_STATES>;

constexpr ClassTable make_class_table() {
    ClassTable t{};
    for (int b = 0; b < 256; b++)
        t[b] = b < 32 ? C_IGNORED : C_ETC;
    t[9] = t[10] = t[13] = C_WHITE;
    t[' '] = C_SPACE;
    t['{'] = C_LCURB;
    t['}'] = C_RCURB;
    t['['] = C_LSQRB;
    t[']'] = C_RSQRB;
    t[':'] = C_COLON;
    t[','] = C_COMMA;
    t['"'] = C_QUOTE;
    t['\\'] = C_BACKS;
    t['/'] = C_SLASH;
    t['+'] = C_PLUS;
    t['-'] = C_MINUS;
    t['.'] = C_POINT;
    t['0'] = C_ZERO;
    for (int b = '1'; b <= '9'; b++)
        t[b] = C_DIGIT;
    for (int b = 'a'; b <= 'f'; b++)
        t[b] = static_cast<signed char>(C_LOW_A + (b - 'a'));
    t['l'] = C_LOW_L;
    t['n'] = C_LOW_N;
    t['r'] = C_LOW_R;
    t['s'] = C_LOW_S;
    t['t'] = C_LOW_T;
    t['u'] = C_LOW_U;
    t['A'] = t['B'] = t['C'] = t['D'] = t['F'] = C_ABCDF;
    t['E'] = C_E;
    return t;
}

constexpr void set_number_end(StateTable &t, int s) {
    t[s][C_SPACE] = t[s][C_WHITE] = S_OK;
    t[s][C_RCURB] = A_CLOSEOBJECT;
    t[s][C_RSQRB] = A_CLOSEARRAY;
    t[s][C_COMMA] = A_COMMA;
}

constexpr void set_value_start(StateTable &t, int s) {
    t[s][C_LCURB] = A_OPENOBJECT;
    t[s][C_LSQRB] = A_OPENARRAY;
    t[s][C_QUOTE] = S_STRING;
    t[s][C_MINUS] = S_MINUS;
    t[s][C_ZERO] = S_ZERO;
    t[s][C_DIGIT] = S_INT;
    t[s][C_LOW_F] = S_F1;
    t[s][C_LOW_N] = S_N1;
    t[s][C_LOW_T] = S_T1;
}

constexpr void set_hex(StateTable &t, int s, signed char next) {
    for (int c :
         {C_ZERO, C_DIGIT, C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D, C_LOW_E, C_LOW_F, C_ABCDF, C_E})
        t[s][c] = next;
}

constexpr void set_digits(StateTable &t, int s, signed char next) {
    t[s][C_ZERO] = t[s][C_DIGIT] = next;
}

constexpr void set_blank(StateTable &t, int s, signed char next) {
    t[s][C_SPACE] = t[s][C_WHITE] = next;
}

constexpr void set_words(StateTable &t) {
    t[S_T1][C_LOW_R] = S_T2;
    t[S_T2][C_LOW_U] = S_T3;
    t[S_T3][C_LOW_E] = S_OK;
    t[S_F1][C_LOW_A] = S_F2;
    t[S_F2][C_LOW_L] = S_F3;
    t[S_F3][C_LOW_S] = S_F4;
    t[S_F4][C_LOW_E] = S_OK;
    t[S_N1][C_LOW_U] = S_N2;
    t[S_N2][C_LOW_L] = S_N3;
    t[S_N3][C_LOW_L] = S_OK;
}

constexpr void set_strings(StateTable &t) {
    for (int c = 0; c < NR_CLASSES; c++)
        t[S_STRING][c] = S_STRING;
    t[S_STRING][C_WHITE] = A_ERROR;
    t[S_STRING][C_QUOTE] = A_QUOTE;
    t[S_STRING][C_BACKS] = S_ESCAPE;
    for (int c : {C_QUOTE, C_BACKS, C_SLASH, C_LOW_B, C_LOW_F, C_LOW_N, C_LOW_R, C_LOW_T})
        t[S_ESCAPE][c] = S_STRING;
    t[S_ESCAPE][C_LOW_U] = S_U1;
    set_hex(t, S_U1, S_U2);
    set_hex(t, S_U2, S_U3);
    set_hex(t, S_U3, S_U4);
    set_hex(t, S_U4, S_STRING);
}

constexpr void set_numbers(StateTable &t) {
    t[S_MINUS][C_ZERO] = S_ZERO;
    t[S_MINUS][C_DIGIT] = S_INT;
    set_number_end(t, S_ZERO);
    t[S_ZERO][C_POINT] = S_FRAC;
    t[S_ZERO][C_LOW_E] = t[S_ZERO][C_E] = S_E;
    set_number_end(t, S_INT);
    t[S_INT][C_POINT] = S_FRAC;
    set_digits(t, S_INT, S_INT);
    t[S_INT][C_LOW_E] = t[S_INT][C_E] = S_E;
    set_number_end(t, S_FRAC);
    set_digits(t, S_FRAC, S_FRAC);
    t[S_FRAC][C_LOW_E] = t[S_FRAC][C_E] = S_E;
    t[S_E][C_PLUS] = t[S_E][C_MINUS] = S_ESIGN;
    set_digits(t, S_E, S_EXP);
    set_digits(t, S_ESIGN, S_EXP);
    set_number_end(t, S_EXP);
    set_digits(t, S_EXP, S_EXP);
}

constexpr void set_structure(StateTable &t) {
    set_blank(t, S_GO, S_GO);
    t[S_GO][C_LCURB] = A_OPENOBJECT;
    t[S_GO][C_LSQRB] = A_OPENARRAY;
    set_blank(t, S_OBJECT, S_OBJECT);
    t[S_OBJECT][C_RCURB] = A_CLOSEEMPTY;
    t[S_OBJECT][C_QUOTE] = S_STRING;
    set_blank(t, S_ARRAY, S_ARRAY);
    set_value_start(t, S_ARRAY);
    t[S_ARRAY][C_RSQRB] = A_CLOSEARRAY;
    set_blank(t, S_OK, S_OK);
    t[S_OK][C_RCURB] = A_CLOSEOBJECT;
    t[S_OK][C_RSQRB] = A_CLOSEARRAY;
    t[S_OK][C_COMMA] = A_COMMA;
    set_blank(t, S_COLON, S_COLON);
    t[S_COLON][C_COLON] = A_COLON;
    set_blank(t, S_VALUE, S_VALUE);
    set_value_start(t, S_VALUE);
    set_blank(t, S_KEY, S_KEY);
    t[S_KEY][C_QUOTE] = S_STRING;
}

constexpr StateTable make_state_table() {
    StateTable t{};
    for (auto &row : t)
        row.fill(A_ERROR);
    set_structure(t);
    set_strings(t);
    set_words(t);
    set_numbers(t);
    return t;
}

constexpr ClassTable kClasses = make_class_table();
constexpr StateTable kStates = make_state_table();
constexpr unsigned char kNoBreakSpace = 160;

using ByteTable = std::array<bool, 256>;

// Bytes a string takes as they are: not its end, an escape, a byte the string may not hold raw,
// a dropped one, or the no-break space (which depends on the bytes before it).
constexpr ByteTable make_string_bytes() {
    ByteTable t{};
    for (int b = 0; b < 256; b++) {
        signed char c = kClasses[b];
        t[b] = c != C_IGNORED && c != C_WHITE && c != C_QUOTE && c != C_BACKS && b != kNoBreakSpace;
    }
    return t;
}

constexpr ByteTable kStringBytes = make_string_bytes();

bool is_number_state(t_atom_long s) {
    return s >= S_MINUS && s <= S_EXP;
}

bool is_lead(unsigned char b) {
    return (b & 0xE0) == 0xC0 || (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0;
}

bool is_long_lead(unsigned char b) {
    return (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0;
}

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Atoms made whole, in registers.
t_atom word_atom(short type, word value) {
    t_atom a;
    a.a_type = type;
    a.a_value = value;
    return a;
}

t_atom sym_atom(t_symbol *s) {
    return word_atom(ATOM_SYM, word{.w_sym = s});
}

t_atom obj_atom(void *o) {
    return word_atom(ATOM_OBJ, word{.w_obj = static_cast<t_object *>(o)});
}

t_atom long_atom(t_atom_long v) {
    return word_atom(ATOM_LONG, word{.w_long = v});
}

t_atom float_atom(float v) {
    return word_atom(ATOM_FLOAT, word{.w_float = v});
}

// Byte 160 continues a UTF-8 sequence, or else it is a no-break space and counts as white.
signed char nbsp_class(const unsigned char *text, t_ptr_int pos) {
    return jsonreader_byte160continues(text, pos) ? C_ETC : C_WHITE;
}

// Frames.

t_jsonreader_frame *top_frame(t_jsonreader *x) {
    return x->depth > 0 ? &x->stack[x->depth - 1] : nullptr;
}

t_jsonreader_frame *frame_below(t_jsonreader *x) {
    return x->depth > 1 ? &x->stack[x->depth - 2] : nullptr;
}

// Takes the reader's spare block for f when it is larger than f's, moving f's atoms over.
bool frame_takespare(t_jsonreader *x, t_jsonreader_frame *f) {
    if (!x->spare || x->sparecapacity <= f->capacity) return false;
    std::memcpy(x->spare, f->atoms, sizeof(t_atom) * f->count);
    sysmem_freeptr(f->atoms);
    f->atoms = std::exchange(x->spare, nullptr);
    f->capacity = std::exchange(x->sparecapacity, 0);
    return true;
}

t_errcode frame_grow(t_jsonreader *x, t_jsonreader_frame *f) {
    t_atom_long capacity = f->capacity * 2;
    if (capacity >= kSpareAtoms && frame_takespare(x, f)) return VEK_ERR_NONE;
    auto *atoms = static_cast<t_atom *>(sysmem_growptr(f->atoms, sizeof(t_atom) * capacity));
    if (!atoms) return VEK_ERR_GENERIC;
    f->atoms = atoms;
    f->capacity = capacity;
    return VEK_ERR_NONE;
}

// The atom comes by value: one just made is stored from registers, never read back from the
// narrower stores that made it (which the processor cannot forward to a whole-atom load).
[[gnu::always_inline]] inline t_errcode frame_add(t_jsonreader *x, t_jsonreader_frame *f,
                                                  t_atom a) {
    if (f->count == f->capacity && frame_grow(x, f) != 0) return VEK_ERR_GENERIC;
    f->atoms[f->count++] = a;
    return VEK_ERR_NONE;
}

// Frees the objects that the frame still holds (those not handed to the frame below).
void frame_release(t_jsonreader_frame *f) {
    for (t_atom_long i = 0; i < f->count; i++)
        if (f->atoms[i].a_type == ATOM_OBJ && f->atoms[i].a_value.w_obj)
            freeobject(f->atoms[i].a_value.w_obj);
    f->count = 0;
}

bool stack_grow(t_jsonreader *x) {
    t_atom_long capacity = x->stackcapacity ? x->stackcapacity * 2 : kStackStartFrames;
    auto *stack = static_cast<t_jsonreader_frame *>(
        sysmem_growptr(x->stack, sizeof(t_jsonreader_frame) * capacity));
    if (!stack) return false;
    std::fill(stack + x->stackcapacity, stack + capacity, t_jsonreader_frame{});
    x->stack = stack;
    x->stackcapacity = capacity;
    return true;
}

// A frame of the mode on top of the stack; its atom block is reused from an earlier frame at
// the same depth, so a parse allocates per nesting level, not per value.
t_jsonreader_frame *frame_push(t_jsonreader *x, t_atom_long mode) {
    if (x->depth == x->stackcapacity && !stack_grow(x)) return nullptr;
    t_jsonreader_frame *f = &x->stack[x->depth];
    if (!f->atoms) {
        f->atoms = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * kFrameStartAtoms));
        if (!f->atoms) return nullptr;
        f->capacity = kFrameStartAtoms;
    }
    f->mode = mode;
    f->count = 0;
    x->depth++;
    return f;
}

// Keeps the block for the reader's next parse when it is the largest yet, else frees it.
void keep_or_free(t_jsonreader *x, t_atom *atoms, t_atom_long capacity) {
    if (atoms && capacity >= kSpareAtoms && capacity > x->sparecapacity) {
        sysmem_freeptr(x->spare);
        x->spare = atoms;
        x->sparecapacity = capacity;
        return;
    }
    sysmem_freeptr(atoms);
}

void stack_free(t_jsonreader *x) {
    for (t_atom_long i = 0; i < x->depth; i++)
        frame_release(&x->stack[i]);
    for (t_atom_long i = 0; i < x->stackcapacity; i++)
        keep_or_free(x, x->stack[i].atoms, x->stack[i].capacity);
    sysmem_freeptr(x->stack);
    x->stack = nullptr;
    x->depth = 0;
    x->stackcapacity = 0;
}

bool opens_container(t_atom_long mode) {
    return mode == MODE_DICTIONARY || mode == MODE_ARRAY;
}

t_errcode push(t_jsonreader *x, t_atom_long mode) {
    if (opens_container(mode) && x->containers >= kMaxNesting) {
        x->toodeep = 1;
        return VEK_ERR_GENERIC;
    }
    t_jsonreader_frame *f = frame_push(x, mode);
    if (!f) return VEK_ERR_GENERIC;
    if (opens_container(mode)) x->containers++;
    if (mode == MODE_DICTVALUE) {
        return frame_add(x, f, sym_atom(x->key));
    }
    return VEK_ERR_NONE;
}

// A dictionary's frame gathers its keys and values in pairs; the dictionary is made when it
// closes, with a table sized for its entries. While it is filled it is the reader's alone, so
// its containers take no locks; then it is shared, and its regions appear once it is used.
t_dictionary *make_dictionary(t_jsonreader_frame *f) {
    t_dictionary *d = dictionary_newreadonly(f->count / 2);
    if (!d) return nullptr;
    if (dictionary_appendpairs(d, f->count / 2, f->atoms) != 0) {
        object_free(d);
        return nullptr;
    }
    f->count = 0; // the values are the dictionary's now, and keys are symbols
    dictionary_share(d);
    return d;
}

t_errcode pop_dictionary(t_jsonreader *x, t_jsonreader_frame *f) {
    t_jsonreader_frame *below = frame_below(x);
    if (!below) return VEK_ERR_GENERIC;
    t_dictionary *d = make_dictionary(f);
    if (!d) return VEK_ERR_GENERIC;
    if (frame_add(x, below, obj_atom(d)) == 0) return VEK_ERR_NONE;
    object_free(d);
    return VEK_ERR_GENERIC;
}

t_errcode pop_key(t_jsonreader *x, t_jsonreader_frame *f) {
    x->key = f->count > 0 && f->atoms[0].a_type == ATOM_SYM ? f->atoms[0].a_value.w_sym : nullptr;
    return VEK_ERR_NONE;
}

t_errcode pop_dictvalue(t_jsonreader *x, t_jsonreader_frame *f) {
    t_jsonreader_frame *below = frame_below(x);
    if (!below || below->mode != MODE_DICTIONARY) {
        post("jsonreader_pop: MODE_OBJECT: e1 is not an obj!");
        return VEK_ERR_GENERIC;
    }
    if (f->count < 1 || f->atoms[0].a_type != ATOM_SYM) return VEK_ERR_GENERIC;
    t_atom none = {};
    const t_atom *value = f->count > 1 ? &f->atoms[1] : &none;
    // The key first: should the value not fit, it stays with this frame, which frees it.
    if (frame_add(x, below, f->atoms[0]) != 0) return VEK_ERR_GENERIC;
    if (frame_add(x, below, *value) != 0) {
        below->count--;
        return VEK_ERR_GENERIC;
    }
    if (f->count > 1) f->atoms[1].a_type = ATOM_NONE; // handed over
    return VEK_ERR_NONE;
}

t_errcode pop_array(t_jsonreader *x, t_jsonreader_frame *f) {
    t_jsonreader_frame *below = frame_below(x);
    if (!below) return VEK_ERR_GENERIC;
    t_atomarray *array = atomarray_new(f->count, f->atoms);
    if (!array) return VEK_ERR_GENERIC;
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    if (frame_add(x, below, obj_atom(array)) == 0) return VEK_ERR_NONE;
    atomarray_flags(array, 0); // the atoms stay with this frame, which frees them
    object_free(array);
    return VEK_ERR_GENERIC;
}

t_errcode pop(t_jsonreader *x, t_atom_long mode) {
    t_jsonreader_frame *f = top_frame(x);
    if (!f || f->mode != mode) return VEK_ERR_GENERIC;
    t_errcode result = 0;
    switch (mode) {
    case MODE_DICTIONARY: result = pop_dictionary(x, f); break;
    case MODE_KEY: result = pop_key(x, f); break;
    case MODE_DICTVALUE: result = pop_dictvalue(x, f); break;
    case MODE_ARRAY: result = pop_array(x, f); break;
    default: break;
    }
    if (result != 0) return VEK_ERR_GENERIC;
    f->count = 0;
    x->depth--;
    if (opens_container(mode)) x->containers--;
    return VEK_ERR_NONE;
}

// Tokens.

// Room for count more bytes, the slack kept.
bool token_reserve(t_jsonreader *x, t_ptr_int count) {
    if (x->tokenlength + count <= x->tokencapacity - kTokenSlack) return true;
    t_ptr_int capacity = x->tokencapacity * 2;
    while (x->tokenlength + count > capacity - kTokenSlack)
        capacity *= 2;
    auto *token = static_cast<char *>(sysmem_growptr(x->token, capacity));
    if (!token) return false;
    x->token = token;
    x->tokencapacity = capacity;
    return true;
}

void token_add(t_jsonreader *x, char c) {
    x->token[x->tokenlength++] = c;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the character of a "\u" escape, UTF-8 encoded by itself (surrogates are not paired).
void token_add_code(t_jsonreader *x, unsigned code) {
    // Only a leading escape keeps a string from reading as a separator or dollar atom: the
    // writers escape the first character for that, and write other control bytes escaped too.
    if (x->tokenlength == 0) x->tokenescaped = 1;
    if (code < 0x80) {
        token_add(x, static_cast<char>(code));
    } else if (code < 0x800) {
        token_add(x, static_cast<char>(0xC0 | (code >> 6)));
        token_add(x, static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        token_add(x, static_cast<char>(0xE0 | (code >> 12)));
        token_add(x, static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        token_add(x, static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Appends the character of the "\u" escape whose last hex digit is at pos. The four bytes
// there are read as hex up to the first other byte (an ignored control byte may stand among
// the digits).
void token_add_escape(t_jsonreader *x, t_ptr_int pos) {
    unsigned code = 0;
    for (t_ptr_int i = pos - 3; i <= pos && hex_value(x->text[i]) >= 0; i++)
        code = code * 16 + static_cast<unsigned>(hex_value(x->text[i]));
    token_add_code(x, code);
}

char escaped_byte(char c) {
    switch (c) {
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    default: return c;
    }
}

// Adds the byte at pos to the current string or number token.
bool token_take(t_jsonreader *x, t_ptr_int pos, char c) {
    if (!token_reserve(x, 1)) return false;
    if (x->state == S_U4)
        token_add_escape(x, pos);
    else if (x->state == S_ESCAPE)
        token_add(x, escaped_byte(c));
    else if (x->state == S_STRING || is_number_state(x->state))
        token_add(x, c);
    else {
        x->tokenlength = 0;
        x->tokenescaped = 0;
        if (c != '"') token_add(x, c);
    }
    return true;
}

// Decimal exponent of the leading digit of a number text ("120" 2, "0.05" -2, "1e9" 9), used
// to tell an overflow from an underflow.
long long number_magnitude(const char *s) {
    long long magnitude = 0;
    bool seen = false, fraction = false;
    const char *p = s + (*s == '-');
    for (; *p && *p != 'e' && *p != 'E'; p++) {
        if (*p == '.') {
            fraction = true;
        } else if (!seen && *p != '0') {
            seen = true;
            magnitude = fraction ? magnitude - 1 : 0;
        } else if (!seen && fraction) {
            magnitude--;
        } else if (seen && !fraction) {
            magnitude++;
        }
    }
    if (*p) {
        long long exponent = 0;
        bool negative = p[1] == '-';
        for (p += 1 + (p[1] == '-' || p[1] == '+'); *p >= '0' && *p <= '9'; p++)
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1LL << 40);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

// Numbers beyond the 32-bit range are clamped to it; a float too small for its type is 0.
t_atom number_atom(const char *s, t_ptr_int length, bool integer) {
    bool negative = *s == '-';
    if (integer) {
        int32_t v = 0;
        if (std::from_chars(s, s + length, v).ec == std::errc::result_out_of_range)
            v = negative ? std::numeric_limits<int32_t>::min()
                         : std::numeric_limits<int32_t>::max();
        return long_atom(v);
    }
    float v = 0;
    if (std::from_chars(s, s + length, v).ec == std::errc::result_out_of_range) {
        float limit = number_magnitude(s) >= 0 ? FLT_MAX : 0.0f;
        v = negative ? -limit : limit;
    }
    return float_atom(v);
}

t_errcode end_number(t_jsonreader *x) {
    x->token[x->tokenlength] = 0;
    t_atom a = number_atom(x->token, x->tokenlength, x->state == S_ZERO || x->state == S_INT);
    t_jsonreader_frame *f = top_frame(x);
    return f ? frame_add(x, f, a) : VEK_ERR_GENERIC;
}

// A string's bytes: in the text when it holds nothing to decode, else in the token (ended with a
// 0 byte there).
struct Span {
    const char *bytes;
    t_ptr_int length;
};

Span token_span(const t_jsonreader *x) {
    return Span{x->token, x->tokenlength};
}

// Moves the span's bytes into the token, ended with a 0 byte, unless they are there already;
// false without memory.
bool span_intoken(t_jsonreader *x, Span *text) {
    if (text->bytes == x->token) return true;
    x->tokenlength = 0;
    if (!token_reserve(x, text->length)) return false;
    std::memcpy(x->token, text->bytes, static_cast<size_t>(text->length));
    x->tokenlength = text->length;
    x->token[text->length] = 0;
    *text = token_span(x);
    return true;
}

// The separator or dollar atom a string token outside a key stands for, or an atom of type 0.
t_atom special_atom(const char *s) {
    if (s[0] == ';' && !s[1]) return word_atom(ATOM_SEMI, word{.w_long = 0});
    if (s[0] == ',' && !s[1]) return word_atom(ATOM_COMMA, word{.w_long = 0});
    if (s[0] != '$' || s[1] < '1' || s[1] > '9') return t_atom{};
    if (!s[2]) return word_atom(ATOM_DOLLAR, word{.w_long = s[1] - '0'});
    if (s[2] >= '1' && s[2] <= '9') return t_atom{};
    return word_atom(ATOM_DOLLSYM, word{.w_sym = gensym(s + 1)});
}

bool may_be_special(Span text) {
    return text.length > 0 &&
           (text.bytes[0] == ';' || text.bytes[0] == ',' || text.bytes[0] == '$');
}

// The atom of a finished string outside a key: a separator or dollar atom, or a new string
// object (of the text up to its first 0 byte); type 0 without memory.
t_atom string_atom(t_jsonreader *x, Span text) {
    if (!x->tokenescaped && may_be_special(text)) {
        if (!span_intoken(x, &text)) return t_atom{};
        if (t_atom special = special_atom(x->token); special.a_type != ATOM_NONE) return special;
    }
    t_string *s = text.bytes == x->token
                      ? string_new(x->token)
                      : string_newbytes(text.bytes, static_cast<size_t>(text.length));
    return s ? obj_atom(s) : t_atom{};
}

// The first eight bytes of a name of the given length, zero past its end (eight bytes from name
// on can be read).
uint64_t name_head(const char *name, t_ptr_int length) {
    uint64_t head = 0;
    std::memcpy(&head, name, sizeof head);
    if (length < 8) head &= (uint64_t{1} << (8 * length)) - 1;
    return head;
}

uint64_t word_at(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The last eight bytes of a name of more than eight bytes, else its head: a name of up to
// sixteen bytes is known by its head, its tail and its length. Keys of many lengths come mixed,
// so the length picks the word by selects, never a branch.
uint64_t name_tail(const char *name, t_ptr_int length, uint64_t head) {
    uint64_t last = word_at(length > 8 ? name + length - 8 : name);
    return length > 8 ? last : head;
}

// A name of more than sixteen bytes compares its bytes after the head with the symbol's.
bool key_matches(const t_jsonreader_key &k, const char *name, t_ptr_int length, uint64_t head) {
    if (k.head != head || k.length != length || !k.symbol) return false;
    if (length > 16)
        return std::memcmp(k.symbol->s_name + 8, name + 8, static_cast<size_t>(length - 8)) == 0;
    return k.tail == name_tail(name, length, head);
}

t_jsonreader_key &key_slot(t_jsonreader *x, uint64_t head, t_ptr_int length) {
    uint64_t hash = (head ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15u;
    return x->keys[hash >> (64 - kJsonKeySlotBits)];
}

// A key not in its slot: its symbol, kept in the slot unless the symbol table changed the name
// (the context dashes, a name cut to its longest). Null without memory.
[[gnu::noinline]] t_symbol *key_symbol_new(t_jsonreader *x, Span name) {
    t_ptr_int length = name.length;
    bool dashes = length >= 3 && std::memcmp(name.bytes, "---", 3) == 0;
    if (!span_intoken(x, &name)) return nullptr;
    t_symbol *s = gensym(x->token);
    auto bytes = static_cast<size_t>(length);
    if (!dashes && s && std::strlen(s->s_name) == bytes &&
        std::memcmp(s->s_name, x->token, bytes) == 0) {
        uint64_t head = name_head(name.bytes, length);
        key_slot(x, head, length) = {head, name_tail(name.bytes, length, head), length, s};
    }
    return s;
}

// The symbol of the key whose bytes are name (eight bytes from its start on can be read); a key
// read before is found without copying it to the token. Symbols live as long as the program, so
// a reader keeps those of the keys it met. Null without memory.
t_symbol *key_symbol(t_jsonreader *x, Span name) {
    t_ptr_int length = name.length;
    uint64_t head = name_head(name.bytes, length);
    if (const t_jsonreader_key &k = key_slot(x, head, length);
        key_matches(k, name.bytes, length, head))
        return k.symbol;
    return key_symbol_new(x, name);
}

t_errcode close_string(t_jsonreader *x) {
    t_jsonreader_frame *f = top_frame(x);
    if (!f) return VEK_ERR_GENERIC;
    x->token[x->tokenlength] = 0;
    t_atom a;
    // Keys are always symbols of their text, also ";", "," and the dollar forms, so that no
    // null key reaches a dictionary.
    if (f->mode == MODE_KEY)
        a = sym_atom(key_symbol(x, token_span(x)));
    else if (a = string_atom(x, token_span(x)); a.a_type == ATOM_NONE)
        return VEK_ERR_GENERIC;
    if (frame_add(x, f, a) != 0) {
        if (a.a_type == ATOM_OBJ) object_free(a.a_value.w_obj);
        return VEK_ERR_GENERIC;
    }
    if (f->mode == MODE_KEY)
        x->state = S_COLON;
    else if (f->mode == MODE_DICTVALUE || f->mode == MODE_ARRAY)
        x->state = S_OK;
    else
        return VEK_ERR_GENERIC;
    return VEK_ERR_NONE;
}

t_errcode comma(t_jsonreader *x) {
    t_jsonreader_frame *f = top_frame(x);
    if (f && f->mode == MODE_DICTVALUE) {
        if (pop(x, MODE_DICTVALUE) || push(x, MODE_KEY)) return VEK_ERR_GENERIC;
        x->state = S_KEY;
        return VEK_ERR_NONE;
    }
    if (f && f->mode == MODE_ARRAY) {
        x->state = S_VALUE;
        return VEK_ERR_NONE;
    }
    return VEK_ERR_GENERIC;
}

t_errcode run_action(t_jsonreader *x, t_atom_long action) {
    t_errcode result = 0;
    t_atom_long next = S_OK;
    switch (action) {
    case A_OPENOBJECT:
        result = push(x, MODE_DICTIONARY) || push(x, MODE_KEY);
        next = S_OBJECT;
        break;
    case A_CLOSEEMPTY: result = pop(x, MODE_KEY) || pop(x, MODE_DICTIONARY); break;
    case A_CLOSEOBJECT: result = pop(x, MODE_DICTVALUE) || pop(x, MODE_DICTIONARY); break;
    case A_OPENARRAY:
        result = push(x, MODE_ARRAY);
        next = S_ARRAY;
        break;
    case A_CLOSEARRAY: result = pop(x, MODE_ARRAY); break;
    case A_COLON:
        result = pop(x, MODE_KEY) || push(x, MODE_DICTVALUE);
        next = S_VALUE;
        break;
    case A_COMMA: return comma(x);
    case A_QUOTE: return close_string(x);
    default: return VEK_ERR_GENERIC;
    }
    if (result) return VEK_ERR_GENERIC;
    x->state = next;
    return VEK_ERR_NONE;
}

void count_line(t_jsonreader *x, t_ptr_int pos, unsigned char b) {
    if (b == '\r') {
        x->linestart = pos;
        x->line++;
        x->character = 1;
    } else if (b == '\n') {
        x->linestart = pos;
        x->character = 1;
        if (pos == 0 || x->text[pos - 1] != '\r') x->line++;
    }
}

// Examines the byte at the current position; false when the parse fails there.
bool step(t_jsonreader *x, unsigned char b) {
    t_ptr_int pos = x->position;
    signed char cls = kClasses[b];
    if (b == kNoBreakSpace) cls = nbsp_class(reinterpret_cast<const unsigned char *>(x->text), pos);
    if (cls == C_IGNORED) return true;
    if (b == '\r' || b == '\n') count_line(x, pos, b);
    t_atom_long next = kStates[x->state][cls];
    if (is_number_state(x->state) && !is_number_state(next)) {
        if (end_number(x) != 0) return false;
        x->state = next;
    }
    if (next < 0) return run_action(x, next) == 0;
    if (next == S_STRING || is_number_state(next)) {
        if (!token_take(x, pos, static_cast<char>(b))) return false;
    }
    x->state = next;
    return true;
}

// The fields a parse starts from; a frame of mode done at the bottom of the stack.
t_errcode parse_reset(t_jsonreader *x) {
    x->error = 0;
    x->position = 0;
    x->toodeep = 0;
    x->containers = 0;
    x->key = nullptr;
    x->tokenlength = 0;
    x->tokenescaped = 0;
    x->line = 1;
    x->character = 1;
    x->linestart = 0;
    x->state = S_GO;
    return push(x, MODE_DONE);
}

t_errcode parse_begin(t_jsonreader *x, const char *text, t_ptr_int length) {
    x->text = text;
    x->length = length;
    x->token = static_cast<char *>(sysmem_newptr(kTokenStartSize));
    x->tokencapacity = x->token ? kTokenStartSize : 0;
    t_errcode r = parse_reset(x);
    return x->token ? r : VEK_ERR_GENERIC;
}

t_errcode parse_loop(t_jsonreader *x) {
    for (; x->position < x->length; x->position++) {
        x->character++;
        auto b = static_cast<unsigned char>(x->text[x->position]);
        if (b == 0) break;
        if (!step(x, b)) return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

// The straight reader: reads a well-formed text into the same values as the state machine, a
// run of bytes at a time, and gives up at anything else (a syntax error, a text that ends early,
// a dropped control byte or a no-break space between values, nesting too deep), which the state
// machine then reads from the start to report as it does.

// Line ends stand only in the blanks between values: they are counted as blanks are skipped.
struct LineEnds {
    t_atom_long lines = 0;
    const char *lastend = nullptr; // the last carriage return or line feed skipped
};

// The scan's position lives where the scan is (the hot steps are inlined into one loop and the
// others take the position and give the next one back), never in memory that a call could change.
struct Scan {
    t_jsonreader *x;
    const char *p;   // next byte
    const char *end; // end of the text
    LineEnds *ends;
};

// The next byte, or 0 at the end of the text.
[[gnu::always_inline]] inline char scan_peek(const Scan &s) {
    return s.p < s.end ? *s.p : 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Sixteen bytes from p on, at any alignment.
__m128i load16(const char *p) {
    __m128i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first byte from p on that is neither a space nor a tab, or end; sixteen bytes are
// looked at together while sixteen remain.
const char *skip_spaces(const char *p, const char *end) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; end - p >= 16; p += 16) {
        __m128i v = load16(p);
        auto blank = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))));
        if (blank != 0xFFFF) return p + __builtin_ctz(~blank);
    }
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    return p;
}

// A carriage return ends a line, and so does a line feed no carriage return comes just before.
bool ends_line(const char *text, const char *p) {
    return *p == '\r' || p == text || p[-1] != '\r';
}

// Blanks come as runs of spaces and tabs between line ends; the byte after them, or end.
const char *skip_blank_lines(const char *p, const char *end, const char *text, LineEnds &e) {
    while ((p = skip_spaces(p, end)) < end && (*p == '\r' || *p == '\n')) {
        e.lines += ends_line(text, p);
        e.lastend = p++;
    }
    return p;
}

// The bits set in a 16-bit mask (the baseline instruction set has no population count).
int bits_set16(unsigned m) {
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return static_cast<int>((m + (m >> 8)) & 0x1Fu);
}

unsigned byte_mask(__m128i v, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

// The byte after the run of blanks at p. A run that ends within the sixteen bytes from p on (a
// line end and its indentation, in the system's layout) is skipped from one load; longer runs,
// and those near the end of the text, by skip_blank_lines.
[[gnu::noinline]] const char *scan_blank_run(const char *p, const char *end, const char *text,
                                             LineEnds &e) {
    if (end - p < 16) return skip_blank_lines(p, end, text, e);
    __m128i v = load16(p);
    unsigned cr = byte_mask(v, '\r'), lf = byte_mask(v, '\n');
    unsigned blank = cr | lf | byte_mask(v, ' ') | byte_mask(v, '\t');
    if (blank == 0xFFFF) return skip_blank_lines(p, end, text, e);
    int run = __builtin_ctz(~blank);
    if (unsigned ends = (cr | lf) & ((1u << run) - 1)) {
        // Mostly one line end and its indentation.
        unsigned counted = cr | (lf & ~(cr << 1));
        if (lf & 1) counted = (counted & ~1u) | static_cast<unsigned>(ends_line(text, p));
        counted &= ends;
        e.lines += (counted & (counted - 1)) == 0 ? counted != 0 : bits_set16(counted);
        e.lastend = p + (31 - __builtin_clz(ends));
    }
    return p + run;
}

constexpr uint64_t kEightTabs = 0x0909090909090909u;

// The blanks before an entry in the system's layout: a carriage return and a line feed, or the
// space after an array's comma, then fewer than eight tabs and no other blank. Skipped from one
// load of the tabs where the scan is, a line end counted; false, with nothing skipped, for any
// other run.
[[gnu::always_inline]] inline bool scan_line_indent(Scan &s) {
    const char *p = s.p;
    bool line_end = p[0] == '\r' && s.end - p > 1 && p[1] == '\n';
    const char *tabs = p + (line_end ? 2 : p[0] == ' ');
    if (tabs == p || s.end - tabs < 9) return false;
    uint64_t other = word_at(tabs) ^ kEightTabs;
    if (other == 0) return false;
    const char *next = tabs + __builtin_ctzll(other) / 8;
    if (is_blank(*next)) return false;
    if (line_end) {
        s.ends->lines++; // the carriage return; the line feed after it ends no other line
        s.ends->lastend = p + 1;
    }
    s.p = next;
    return true;
}

// Most values and keys follow one another with no blank between them, or one space: those
// cases are decided where the scan is.
[[gnu::always_inline]] inline void scan_blanks(Scan &s) {
    if (s.p == s.end || !is_blank(*s.p)) return;
    if (*s.p == ' ' && s.end - s.p > 1 && !is_blank(s.p[1])) {
        s.p++;
        return;
    }
    if (scan_line_indent(s)) return;
    s.p = scan_blank_run(s.p, s.end, s.x->text, *s.ends);
}

bool token_append(t_jsonreader *x, const char *bytes, t_ptr_int count) {
    if (!token_reserve(x, count)) return false;
    std::memcpy(x->token + x->tokenlength, bytes, static_cast<size_t>(count));
    x->tokenlength += count;
    return true;
}

// The escape whose backslash is at p, added to the token; the byte after it, or null.
const char *scan_escape(t_jsonreader *x, const char *p, const char *end) {
    if (end - p < 2 || !token_reserve(x, 3)) return nullptr;
    char c = p[1];
    if (c != 'u') {
        if (c != '"' && c != '\\' && c != '/' && escaped_byte(c) == c) return nullptr;
        token_add(x, escaped_byte(c));
        return p + 2;
    }
    if (end - p < 6) return nullptr;
    unsigned code = 0;
    for (int i = 2; i < 6; i++) {
        int digit = hex_value(p[i]);
        if (digit < 0) return nullptr;
        code = code * 16 + static_cast<unsigned>(digit);
    }
    token_add_code(x, code);
    return p + 6;
}

// The first byte from p on that a string does not take as it is (see kStringBytes), or end;
// sixteen bytes are looked at together while sixteen remain.
// The bits of the sixteen bytes at p that a string does not take as they are.
[[gnu::always_inline]] inline unsigned string_stops(const char *p) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i nbsp = _mm_set1_epi8(static_cast<char>(kNoBreakSpace));
    const __m128i control = _mm_set1_epi8(0x1F);
    __m128i v = load16(p);
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
    __m128i odd =
        _mm_or_si128(_mm_cmpeq_epi8(v, nbsp), _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ends, odd)));
}

const char *string_run(const char *p, const char *end) {
    for (; end - p >= 16; p += 16)
        if (unsigned stop = string_stops(p)) return p + __builtin_ctz(stop);
    while (p < end && kStringBytes[static_cast<unsigned char>(*p)])
        p++;
    return p;
}

// The string whose opening quote is at quote: its bytes where they are in the text when it
// holds no escape and no byte 160, else decoded into the token. The byte after its closing
// quote, or null.
const char *string_at(t_jsonreader *x, const char *quote, const char *end, Span *out) {
    const auto *text = reinterpret_cast<const unsigned char *>(x->text);
    x->tokenescaped = 0;
    const char *p = string_run(quote + 1, end);
    if (p < end && *p == '"') {
        *out = Span{quote + 1, p - (quote + 1)};
        return p + 1;
    }
    x->tokenlength = 0;
    for (const char *run = quote + 1;; run = p, p = string_run(p, end)) {
        if (!token_append(x, run, p - run) || p == end) return nullptr;
        auto c = static_cast<unsigned char>(*p);
        if (c == '"') break;
        if (c == '\\')
            p = scan_escape(x, p, end);
        else if (c == kNoBreakSpace && jsonreader_byte160continues(text, p - x->text))
            p = token_append(x, p, 1) ? p + 1 : nullptr;
        else
            return nullptr;
        if (!p) return nullptr;
    }
    x->token[x->tokenlength] = 0;
    *out = token_span(x);
    return p + 1;
}

// The string whose opening quote is next. One that ends within the sixteen bytes after its
// quote with nothing to decode (most keys and short texts) is found where the scan is.
[[gnu::always_inline]] inline bool scan_string(Scan &s, Span *out) {
    const char *first = s.p + 1;
    if (s.end - first >= 16) {
        unsigned stop = string_stops(first);
        const char *p = stop ? first + __builtin_ctz(stop) : nullptr;
        if (p && *p == '"') {
            s.x->tokenescaped = 0;
            *out = Span{first, p - first};
            s.p = p + 1;
            return true;
        }
    }
    const char *next = string_at(s.x, s.p, s.end, out);
    if (!next) return false;
    s.p = next;
    return true;
}

// Decimals of at most this many digits, with no exponent, are read by one division.
constexpr int kSimpleDigits = 9;
// Powers of ten that a float holds exactly.
constexpr float kTenPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int kMaxSimpleDecimals = 10;
constexpr uint32_t kFloatExact = 1u << 24; // integers up to here are exact floats

// The digits of a number as they are scanned: the first kSimpleDigits of them as an integer.
struct Digits {
    uint32_t value = 0;
    int count = 0;
};

[[gnu::always_inline]] inline bool scan_digits(Scan &s, Digits *d) {
    const char *from = s.p;
    for (; s.p < s.end && is_digit(*s.p); s.p++)
        if (++d->count <= kSimpleDigits)
            d->value = d->value * 10 + static_cast<uint32_t>(*s.p - '0');
    return s.p != from;
}

// Integers of up to nine digits, and decimals with no exponent whose digits make an integer of
// at most 2^24 with at most ten of them after the point: that integer and the power of ten are
// exact floats, so the one division rounds as the full conversion does.
t_atom simple_number(bool negative, const Digits &d, int decimals, bool exponent) {
    if (d.count > kSimpleDigits || exponent) return t_atom{};
    if (decimals < 0) {
        auto v = static_cast<int32_t>(d.value);
        return long_atom(negative ? -v : v);
    }
    if (d.value > kFloatExact || decimals > kMaxSimpleDecimals) return t_atom{};
    float v = static_cast<float>(d.value) / kTenPowers[decimals];
    return float_atom(negative ? -v : v);
}

// The number next, or an atom of type 0.
[[gnu::always_inline]] inline t_atom scan_number(Scan &s) {
    const char *start = s.p;
    bool negative = *s.p == '-';
    s.p += negative;
    Digits d;
    char first = scan_peek(s);
    if (first == '0')
        s.p++;
    else if (first < '1' || first > '9' || !scan_digits(s, &d))
        return t_atom{};
    int decimals = -1; // no point
    if (scan_peek(s) == '.') {
        s.p++;
        int before = d.count;
        scan_digits(s, &d);
        decimals = d.count - before;
    }
    bool exponent = scan_peek(s) == 'e' || scan_peek(s) == 'E';
    if (exponent) {
        s.p++;
        if (scan_peek(s) == '+' || scan_peek(s) == '-') s.p++;
        Digits e;
        if (!scan_digits(s, &e)) return t_atom{};
    }
    if (t_atom a = simple_number(negative, d, decimals, exponent); a.a_type != ATOM_NONE) return a;
    t_ptr_int length = s.p - start;
    t_jsonreader *x = s.x;
    x->tokenlength = 0;
    if (!token_append(x, start, length)) return t_atom{};
    x->token[length] = 0;
    return number_atom(x->token, length, decimals < 0 && !exponent);
}

// "true", "false" or "null" next: skipped.
bool scan_word(Scan &s) {
    const char *word = *s.p == 't' ? "true" : *s.p == 'f' ? "false" : "null";
    auto length = static_cast<t_ptr_int>(std::strlen(word));
    if (s.end - s.p < length || std::memcmp(s.p, word, static_cast<size_t>(length)) != 0)
        return false;
    s.p += length;
    return true;
}

[[gnu::always_inline]] inline bool scan_add(Scan &s, const t_atom &a) {
    if (frame_add(s.x, top_frame(s.x), a) == 0) return true;
    if (a.a_type == ATOM_OBJ) object_free(a.a_value.w_obj);
    return false;
}

// What the straight reader expects next.
enum Want { WANT_FIRSTKEY, WANT_KEY, WANT_FIRSTVALUE, WANT_VALUE, WANT_AFTER };

// Deferring parses. Frames in use: the bottom one, the top dictionary's, the outer one's.
constexpr t_atom_long kDeferOuterDepth = 2;
constexpr t_atom_long kDeferInnerDepth = 3;

// The key whose value the dictionary frame at depth (frames in use) is reading, or null.
t_symbol *deferral_pendingkey(t_jsonreader *x, t_atom_long depth) {
    if (x->depth < depth) return nullptr;
    const t_jsonreader_frame &f = x->stack[depth - 1];
    if (f.mode != MODE_DICTIONARY || f.count % 2 == 0) return nullptr;
    const t_atom &key = f.atoms[f.count - 1];
    return key.a_type == ATOM_SYM ? key.a_value.w_sym : nullptr;
}

// The index of key among the deferral's keys, or -1.
t_atom_long deferral_keyindex(const t_jsondeferral *d, t_symbol *key) {
    auto at = std::find(d->keys.begin(), d->keys.end(), key);
    return at == d->keys.end() ? -1 : static_cast<t_atom_long>(at - d->keys.begin());
}

// A key read outside the deferred entries: false when it makes the text one to read whole (the
// outer key twice at the top, a deferral key twice in the outer dictionary).
[[gnu::noinline]] bool deferral_key(t_jsonreader *x, t_symbol *key) {
    t_jsondeferral *d = x->deferral;
    if (x->depth == kDeferOuterDepth) return key != d->outer || ++d->outers == 1;
    if (x->depth != kDeferInnerDepth || deferral_pendingkey(x, kDeferOuterDepth) != d->outer)
        return true;
    t_atom_long k = deferral_keyindex(d, key);
    if (k < 0) return true;
    if (d->met[static_cast<size_t>(k)]) return false;
    d->met[static_cast<size_t>(k)] = true;
    return true;
}

// Before a container opens at pos: an entry of the deferred array starts being skipped, or the
// array under a deferral key of the outer dictionary is deferred; false for an entry that is not
// an object.
[[gnu::noinline]] bool deferral_open(t_jsonreader *x, bool object, t_ptr_int pos) {
    if (x->skipdepth) return true;
    if (x->deferdepth) {
        x->skipdepth = x->depth + 1;
        x->entrystart = pos;
        return object;
    }
    if (object || x->depth != kDeferInnerDepth ||
        deferral_pendingkey(x, kDeferOuterDepth) != x->deferral->outer)
        return true;
    t_symbol *key = deferral_pendingkey(x, kDeferInnerDepth);
    t_atom_long k = key ? deferral_keyindex(x->deferral, key) : -1;
    if (k >= 0) {
        x->deferdepth = x->depth + 1;
        x->deferkey = k;
        x->deferral->deferred[static_cast<size_t>(k)] = true;
    }
    return true;
}

// A value that is not a container, in the deferred array: checked and dropped inside an entry,
// refused as an entry.
[[gnu::noinline]] bool deferral_scalar(Scan &s, char c);

// The container of the mode closes at end: a skipped one is dropped (an entry has its place
// kept), the deferred array is made empty.
[[gnu::noinline]] bool deferral_close(t_jsonreader *x, t_atom_long mode, t_ptr_int end) {
    if (!x->skipdepth) {
        x->deferdepth = 0;
        return pop(x, mode) == 0;
    }
    t_jsonreader_frame *f = top_frame(x);
    if (!f || f->mode != mode) return false;
    if (x->depth == x->skipdepth) {
        x->deferral->entries[static_cast<size_t>(x->deferkey)].push_back(
            t_jsonspan{x->entrystart, end - x->entrystart});
        x->skipdepth = 0;
    }
    x->depth--;
    x->containers--;
    return true;
}

[[gnu::always_inline]] inline bool scan_open(Scan &s, Want *want) {
    bool object = *s.p++ == '{';
    *want = object ? WANT_FIRSTKEY : WANT_FIRSTVALUE;
    t_jsonreader *x = s.x;
    if (x->deferral && !deferral_open(x, object, s.p - 1 - x->text)) return false;
    return push(x, object ? MODE_DICTIONARY : MODE_ARRAY) == 0;
}

[[gnu::always_inline]] inline bool scan_key(Scan &s) {
    Span name;
    if (scan_peek(s) != '"' || !scan_string(s, &name)) return false;
    t_jsonreader *x = s.x;
    if (x->skipdepth) return true;
    // Eight bytes are read from a name's start: the token has the room, the text may not.
    if (s.end - name.bytes < 8 && !span_intoken(x, &name)) return false;
    t_symbol *key = x->key = key_symbol(x, name);
    if (key && x->deferral && !deferral_key(x, key)) return false;
    return key && scan_add(s, sym_atom(key));
}

// A value that is not a container, added to the open one (a word only to a dictionary, where
// it leaves its key with no value).
[[gnu::always_inline]] inline bool scan_scalar(Scan &s, char c) {
    if (s.x->deferdepth) return deferral_scalar(s, c);
    t_atom a{};
    if (c == '"') {
        Span text;
        if (!scan_string(s, &text) || (a = string_atom(s.x, text)).a_type == ATOM_NONE)
            return false;
    } else if (c == '-' || is_digit(c)) {
        if ((a = scan_number(s)).a_type == ATOM_NONE) return false;
    } else if (c == 't' || c == 'f' || c == 'n') {
        if (!scan_word(s)) return false;
        if (top_frame(s.x)->mode != MODE_DICTIONARY) return true;
    } else {
        return false;
    }
    return scan_add(s, a);
}

[[gnu::always_inline]] inline bool scan_close(Scan &s, t_atom_long mode) {
    s.p++;
    if (s.x->deferdepth) return deferral_close(s.x, mode, s.p - s.x->text);
    return pop(s.x, mode) == 0;
}

bool deferral_scalar(Scan &s, char c) {
    if (!s.x->skipdepth) return false;
    Span text;
    if (c == '"') return scan_string(s, &text);
    if (c == '-' || is_digit(c)) return scan_number(s).a_type != ATOM_NONE;
    return (c == 't' || c == 'f' || c == 'n') && scan_word(s);
}

// After a value that is not a container: the comma before the next one (true), or else the end
// of the open container, read (false, with *closed telling whether it was read).
[[gnu::always_inline]] inline bool scan_next(Scan &s, char end, t_atom_long mode, Want *want,
                                             bool *closed) {
    scan_blanks(s);
    char c = scan_peek(s);
    if (c == ',') {
        s.p++;
        return true;
    }
    *want = WANT_AFTER;
    *closed = c == end && scan_close(s, mode);
    return false;
}

// The members of the open object from its start or a comma on, each a key, a colon and a value,
// until a value opens a container (*want: its first entry) or the object ends (*want: what
// follows it).
[[gnu::always_inline]] inline bool scan_members(Scan &s, Want *want) {
    for (bool closed = false;;) {
        scan_blanks(s);
        if (!scan_key(s)) return false;
        scan_blanks(s);
        if (scan_peek(s) != ':') return false;
        s.p++;
        scan_blanks(s);
        char c = scan_peek(s);
        if (c == '{' || c == '[') return scan_open(s, want);
        if (!scan_scalar(s, c)) return false;
        if (!scan_next(s, '}', MODE_DICTIONARY, want, &closed)) return closed;
    }
}

// The elements of the open array from its start or a comma on, until one opens a container
// (*want: its first entry) or the array ends (*want: what follows it).
[[gnu::always_inline]] inline bool scan_elements(Scan &s, Want *want) {
    for (bool closed = false;;) {
        scan_blanks(s);
        char c = scan_peek(s);
        if (c == '{' || c == '[') return scan_open(s, want);
        if (!scan_scalar(s, c)) return false;
        if (!scan_next(s, ']', MODE_ARRAY, want, &closed)) return closed;
    }
}

// After a value: a comma, the end of the open container or, at the top, the end of the text.
[[gnu::always_inline]] inline bool scan_after(Scan &s, char c, Want *want, bool *done) {
    t_atom_long mode = top_frame(s.x)->mode;
    if (mode == MODE_DONE) return (*done = c == 0);
    if (c == ',') {
        s.p++;
        *want = mode == MODE_DICTIONARY ? WANT_KEY : WANT_VALUE;
        return true;
    }
    bool closes = (c == '}' && mode == MODE_DICTIONARY) || (c == ']' && mode == MODE_ARRAY);
    return closes && scan_close(s, mode);
}

[[gnu::always_inline]] inline bool scan_step(Scan &s, Want *want, bool *done) {
    char c = scan_peek(s);
    switch (*want) {
    case WANT_FIRSTKEY:
        if (c == '}') {
            *want = WANT_AFTER;
            s.x->key = nullptr; // as the state machine's empty key frame leaves it
            return scan_close(s, MODE_DICTIONARY);
        }
        [[fallthrough]];
    case WANT_KEY: return scan_members(s, want);
    case WANT_FIRSTVALUE:
        if (c == ']') {
            *want = WANT_AFTER;
            return scan_close(s, MODE_ARRAY);
        }
        [[fallthrough]];
    case WANT_VALUE: return scan_elements(s, want);
    case WANT_AFTER: return scan_after(s, c, want, done);
    }
    return false;
}

// The counters as the state machine leaves them after reading the whole text: each byte
// examined (the 0 byte that ends a text too) counted, the count starting again at a line end.
// The straight reader meets line ends only between values, where it counts them as it skips.
void scan_finish(Scan &s) {
    t_jsonreader *x = s.x;
    x->position = s.p - x->text;
    t_ptr_int examined = x->position + (x->position < x->length);
    t_ptr_int last = s.ends->lastend ? s.ends->lastend - x->text : -1;
    x->line = 1 + s.ends->lines;
    x->linestart = last >= 0 ? last : 0;
    x->character = static_cast<t_atom_long>(last >= 0 ? examined - last : examined + 1);
    x->state = S_OK;
}

bool scan_text(t_jsonreader *x) {
    LineEnds ends;
    Scan s{x, x->text, x->text + x->length, &ends};
    scan_blanks(s);
    char c = scan_peek(s);
    Want want = WANT_AFTER;
    if ((c != '{' && c != '[') || !scan_open(s, &want)) return false;
    for (bool done = false; !done;) {
        scan_blanks(s);
        if (!scan_step(s, &want, &done)) return false;
    }
    scan_finish(s);
    return true;
}

t_errcode parse_finish(t_jsonreader *x, t_errcode result, t_atom *out) {
    if (result != 0 || x->state != S_OK) return result;
    t_jsonreader_frame *f = top_frame(x);
    if (!f || f->mode != MODE_DONE) return VEK_ERR_GENERIC;
    if (f->count == 1) {
        *out = f->atoms[0];
        f->count = 0;
    } else {
        post("jsonreader_parse: done but e->s_argc != 1");
    }
    x->depth--;
    return VEK_ERR_NONE;
}

void parse_end(t_jsonreader *x, t_errcode result) {
    x->error = result;
    t_jsonreader_frame *f = top_frame(x);
    x->errormode = f ? f->mode : -1;
    // Also after a text that ends inside a value: what was built is freed, never leaked.
    stack_free(x);
    sysmem_freeptr(x->token);
    x->token = nullptr;
    x->tokenlength = 0;
    x->tokencapacity = 0;
    x->tokenescaped = 0;
}

void jsonreader_free(t_jsonreader *x) {
    stack_free(x);
    sysmem_freeptr(x->spare);
    x->spare = nullptr;
    x->sparecapacity = 0;
    sysmem_freeptr(x->token);
    x->token = nullptr;
}

// Error descriptions.

const char *mode_name(t_atom_long mode) {
    return mode >= 0 && mode <= MODE_ARRAY ? kModeNames[mode] : kModeNames[MODE_UNKNOWN];
}

void describe_after_value(const t_jsonreader *x, const char *key, char *d) {
    if (x->errormode == MODE_DICTVALUE)
        snprintf(d, kDescriptionSize, "',' or '}' character expected after value for key '%s'",
                 key);
    else if (x->errormode == MODE_ARRAY)
        snprintf(d, kDescriptionSize, "',' or ']' character expected in array");
    else
        snprintf(d, kDescriptionSize, "',' or ']' or '}' character expected");
}

void describe_value(const t_jsonreader *x, const char *key, char *d) {
    if (x->errormode == MODE_DICTVALUE)
        snprintf(d, kDescriptionSize, "value expected for key '%s'", key);
    else if (x->errormode == MODE_ARRAY)
        snprintf(d, kDescriptionSize,
                 "value expected in array, possible extra comma or missing ']'");
    else
        snprintf(d, kDescriptionSize, "value expected, possible extra comma");
}

void describe_syntax(const t_jsonreader *x, const char *key, char *d) {
    if (x->errormode == MODE_DICTVALUE)
        snprintf(d, kDescriptionSize, "syntax error in value for key '%s'", key);
    else
        snprintf(d, kDescriptionSize, "syntax error in %s", mode_name(x->errormode));
}

const char *describe_fixed(t_atom_long state, t_atom_long mode) {
    switch (state) {
    case S_GO: return "parsing object, possible missing initial '{' character";
    case S_OBJECT: return "parsing object";
    case S_ARRAY: return "parsing array";
    case S_STRING:
    case S_ESCAPE:
        return mode == MODE_KEY ? "parsing key, possible missing quote"
                                : "parsing string, possible missing quote";
    case S_U1:
    case S_U2:
    case S_U3:
    case S_U4: return "parsing unicode escape";
    case S_COLON:
        return mode == MODE_KEY || mode == MODE_DICTVALUE ? "':' character expected after key"
                                                          : "':' character expected";
    case S_KEY: return "key expected, possible extra comma or missing '}'";
    case A_CLOSEOBJECT: return "'}' character unexpected";
    case A_CLOSEARRAY: return "']' character unexpected";
    case A_COMMA: return "',' character unexpected";
    default: break;
    }
    if (state >= S_T1 && state <= S_F4) return "parsing boolean";
    if (state >= S_N1 && state <= S_N3) return "parsing null";
    if (is_number_state(state)) return "parsing number";
    return nullptr;
}

void describe(const t_jsonreader *x, char *d) {
    const char *key = x->key ? x->key->s_name : "<unknown>";
    if (x->toodeep)
        snprintf(d, kDescriptionSize, "nesting deeper than %d levels", kMaxNesting);
    else if (const char *fixed = describe_fixed(x->state, x->errormode))
        snprintf(d, kDescriptionSize, "%s", fixed);
    else if (x->state == S_OK)
        describe_after_value(x, key, d);
    else if (x->state == S_VALUE)
        describe_value(x, key, d);
    else if (x->state == A_ERROR)
        describe_syntax(x, key, d);
    else
        snprintf(d, kDescriptionSize, "state=%d", x->state);
}

// The text before and at the failing byte, each run of blanks as one space.
void error_window(const t_jsonreader *x, const char *text, char *w) {
    t_ptr_int end = x->position < x->length ? x->position + 1 : x->length;
    t_ptr_int from = x->position > kWindowBefore ? x->position - kWindowBefore : 0;
    size_t n = 0;
    bool inrun = false;
    for (t_ptr_int i = from; text && i < end && text[i]; i++) {
        bool blank = is_blank(text[i]);
        if (!blank || !inrun) w[n++] = blank ? ' ' : text[i];
        inrun = blank;
    }
    w[n] = 0;
}

struct MethodEntry {
    const char *name;
    method fun;
};

void jsonreader_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"parse", as_method(jsonreader_parse)},
        {"parse_len", as_method(jsonreader_parse_len)},
        {"errorstring", as_method(jsonreader_errorstring)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

// Readies the deferral for a parse: no key met, no place kept.
void deferral_reset(t_jsondeferral *d) {
    d->entries.assign(d->keys.size(), {});
    d->met.assign(d->keys.size(), false);
    d->deferred.assign(d->keys.size(), false);
    d->outers = 0;
}

// The straight reader alone over the text, leaving out what the deferral names.
t_errcode scan_deferring(t_jsonreader *x, t_jsondeferral *deferral) {
    deferral_reset(deferral);
    x->deferral = deferral;
    x->deferdepth = 0;
    x->skipdepth = 0;
    bool read = scan_text(x);
    x->deferral = nullptr;
    x->deferdepth = 0;
    x->skipdepth = 0;
    if (!read) deferral_reset(deferral);
    return read ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_ptr_int parse_text(t_jsonreader *x, const char *text, t_ptr_int length, t_atom *result,
                     bool straight, t_jsondeferral *deferral = nullptr) {
    if (!x || !text || !result) return -1;
    if (length > 0 && text[length - 1] == 0) length--;
    stack_free(x);
    // What a document is read into is built and freed together: its pieces are carved.
    SysmemCarveScope carving;
    t_errcode r = parse_begin(x, text, length < 0 ? 0 : length);
    if (r == 0 && deferral) {
        r = scan_deferring(x, deferral);
    } else if (r == 0 && !(straight && scan_text(x))) {
        stack_free(x); // what the straight reader built, read again below
        r = parse_reset(x);
        if (r == 0) r = parse_loop(x);
    }
    r = parse_finish(x, r, result);
    parse_end(x, r);
    return r;
}

} // namespace

bool jsonreader_byte160continues(const unsigned char *text, t_ptr_int pos) {
    unsigned char p1 = pos >= 1 ? text[pos - 1] : 0;
    unsigned char p2 = pos >= 2 ? text[pos - 2] : 0;
    unsigned char p3 = pos >= 3 ? text[pos - 3] : 0;
    return is_lead(p1) || (is_continuation(p1) && is_long_lead(p2)) ||
           (is_continuation(p1) && is_continuation(p2) && (p3 & 0xF8) == 0xF0);
}

void jsonreader_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("jsonreader", as_method(jsonreader_new), as_method(jsonreader_free),
                               sizeof(t_jsonreader), nullptr, ATOM_CCALL, 0);
        if (!c) return;
        jsonreader_addmethods(c);
        class_register(gensym("nobox"), c);
        s_reader_class = c;
    });
}

t_jsonreader *jsonreader_new() {
    jsonreader_initclass();
    return s_reader_class ? static_cast<t_jsonreader *>(object_alloc(s_reader_class)) : nullptr;
}

t_ptr_int jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result) {
    if (!x || !text || !result) return -1;
    return jsonreader_parse_len(x, text, static_cast<t_ptr_int>(std::strlen(text)), result);
}

t_ptr_int jsonreader_parse_len(t_jsonreader *x, const char *text, t_ptr_int length,
                               t_atom *result) {
    return parse_text(x, text, length, result, true);
}

t_ptr_int jsonreader_parse_deferring(t_jsonreader *x, const char *text, t_ptr_int length,
                                     t_atom *result, t_jsondeferral *deferral) {
    if (!deferral) return -1;
    t_ptr_int r = parse_text(x, text, length, result, true, deferral);
    if (r != 0) deferral_reset(deferral);
    return r;
}

t_ptr_int jsonreader_parse_stepwise(t_jsonreader *x, const char *text, t_ptr_int length,
                                    t_atom *result) {
    return parse_text(x, text, length, result, false);
}

t_ptr_int jsonreader_errorstring(t_jsonreader *x, const char *text, char *out) {
    if (!x || !out) return -1;
    if (x->error == 0) {
        snprintf(out, JSONREADER_ERRORSTRING_SIZE, "error: none");
        return 0;
    }
    char description[kDescriptionSize];
    char window[kWindowBefore + 2];
    describe(x, description);
    error_window(x, text, window);
    snprintf(out, JSONREADER_ERRORSTRING_SIZE, "%s: line=%ld, char=%ld, text='...%s'", description,
             static_cast<long>(x->line), static_cast<long>(x->character), window);
    return 0;
}

const char *jsontext_objectlength(const char *text) {
    if (!text || *text != '{') return nullptr;
    t_atom_long open = 0;
    bool quoted = false;
    for (const char *p = text; *p; p++) {
        if (*p == '"')
            quoted = !quoted;
        else if (!quoted && *p == '{')
            open++;
        else if (!quoted && *p == '}' && --open == 0)
            return p + 1;
    }
    return nullptr;
}
