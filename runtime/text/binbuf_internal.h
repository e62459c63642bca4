// binbuf_internal.h: the message buffer's operations that other parts of the program call but
// plug-ins do not: emptying, parsing, evaluation entry points, symbol text forms, the atom-text
// writer shared with the atom buffer, and the atomic file replacement of the writers.
#pragma once

#include <string>

#include "runtime/host/binbuf.h"
#include "runtime/text/binbuf_store_internal.h"
#include "vek_atombuf.h"
#include "vek_binbuf.h"
#include "vek_sysfile.h"

// Atoms a parse or an evaluation holds in its scratch vector, and binbuf_insert takes at most.
constexpr t_atom_long kBinbufScratch = 4096;
// Characters the text of one atom holds at most.
constexpr size_t kAtomTextMax = 32767;

// Empties the buffer; its storage keeps 4 bytes.
void binbuf_clear(t_binbuf *x);
// Parses length bytes of text, replacing the content (replace) or appending with separators as
// the symbols ";" and ",". 0, or 1 when the storage cannot grow (the buffer is then empty).
t_atom_long binbuf_parsetext(t_binbuf *x, const char *text, t_ptr_size length, bool replace);
// Reads the next atom; when it is a long, *value receives it and the result is 0, else 1.
t_atom_long binbuf_getlong(t_binbuf *x, t_atom_long *typeindex, t_ptr_int *valueoffset,
                           t_atom_long *value);
// Evaluates with nine atoms of argv as $1 .. $9 and a scratch vector sized to the buffer.
void *binbuf_eval_alloc(t_binbuf *x, t_atom *argv, void *receiver);
// The body of binbuf_write: 0, or 1 with the error posted.
t_errcode binbuf_writefile(const char *name, t_binbuf *x, t_pathid path, t_atom_long binary);
// Applies the set-and-append conversion to one atom: ";" and "," symbols become separators,
// "$" forms dollar atoms, and other symbols lose their escaping backslashes.
void binbuf_convertsym(t_atom *a);

// Symbol text forms. Escaping puts a backslash before ";" (unless READATOM_KEEPSEMI), ","
// (unless READATOM_KEEPCOMMA), backslash and double quote, and one before a leading "$" and
// digit; the whole name is kept, since the tokeniser counts a token's characters unescaped.
std::string binbuf_escapesym(const char *name, t_atom_long flags);
// True when binbuf_escapesym changes the name.
bool binbuf_needsescape(const char *name, t_atom_long flags);
// The name without escaping backslashes, each escaped character kept.
t_symbol *binbuf_unescapesym(t_symbol *s);
// Wraps an escaped text in double quotes when it is empty, holds white space or reads as a
// number (hexadecimal forms too); at most 32766 of its characters go inside the quotes.
std::string binbuf_quotesym(const std::string &escaped);
// The savable form of an atom: separators and dollar forms as symbols, symbols escaped; false
// (the out atom untouched) for other types.
bool binbuf_saveatom(const t_atom &a, t_atom *out);

// The text of atoms in the message-text form: pieces joined by spaces, a semicolon ending a line
// with CR LF; symbols escaped with the tokeniser flags.
class AtomTextWriter {
  public:
    explicit AtomTextWriter(t_atom_long flags) : flags_(flags) {}
    void add(const t_atom &a);
    const std::string &text() const { return text_; }

  private:
    t_atom_long flags_;
    std::string text_;
    bool after_line_ = true;
};
// Stores text in the handle; 0, or 1 (the handle then holds 1 byte and *length is 0).
t_atom_long binbuf_texttohandle(const std::string &text, t_handle *h, t_ptr_size *length);
