/* vek_json.h: JSON text to dictionaries and atom arrays and back, through the "jsonreader" and
   "jsonwriter" classes, and the length of an object at the start of a JSON text.
   Threads: any thread, one thread at a time for each reader or writer. */
#ifndef VEK_JSON_H
#define VEK_JSON_H

#include "vek_types.h"
#include "vek_dictionary.h"
#include "vek_path.h"

VEK_BEGIN_C

/* Both classes live in the "nobox" namespace and are driven from code through object_method:
   make one with object_new(gensym("nobox"), gensym("jsonreader")) (or "jsonwriter") and free it
   with object_free. Word arguments are pointer-sized: pass lengths and flags as t_ptr_int. The
   results come back as pointer-sized words holding 0 or -1.

   "jsonreader" messages:
   - "parse" (const char *text, t_atom *result): "parse_len" with the text's length; -1 when an
     argument is null.
   - "parse_len" (const char *text, t_ptr_int length, t_atom *result): 0 or -1. On success with
     a complete value the result atom holds a new "dictionary" (JSON object) or "atomarray"
     (JSON array) that the caller frees; a text that ends inside a value (an empty text among
     them) gives 0 and leaves the result atom untouched.
   - "errorstring" (const char *text, char *out): describes the last parse's failure in out,
     which holds JSONREADER_ERRORSTRING_SIZE bytes; text is the text that was parsed. 0.

   "jsonwriter" messages (the output is one NUL-terminated text, TAB-indented, CR LF lines):
   - "writedictionary" (t_dictionary *d), "writeatomarray" (t_atomarray *a): append; 0.
   - "writeatom" (t_atom *a): appends one value; 0 for numbers, symbols, strings, dictionaries,
     arrays and null, -1 for the other atom types.
   - "getoutput" (t_handle **h): the output handle, sized to the text plus its terminator; the
     writer keeps owning it.
   - "detachoutput" (t_ptr_int detached): nonzero hands the output to the caller, who then
     frees it with sysmem_freehandle. */

/* Bytes that "errorstring" writes at most, the terminator included. */
#define JSONREADER_ERRORSTRING_SIZE 512

/* The byte after the "}" that closes the object with which text begins; null when text is
   null, does not begin with "{" or ends before the braces balance. Points into text. */
VEK_EXPORT const char *jsontext_objectlength(const char *text);

/* Reads the JSON file into *d, a new dictionary the caller frees; *d stays null on failure. 0,
   the open error, -1 when the file holds no complete dictionary or no reader can be made; a
   parse error also goes to the debugger output. */
VEK_EXPORT t_errcode dictionary_read(const char *filename, t_pathid path, t_dictionary **d);
/* Writes the dictionary as a JSON file (CR LF lines), replacing the file; 0, the create error
   (posted), or -1 when writing fails. */
VEK_EXPORT t_errcode dictionary_write(t_dictionary *d, const char *filename, t_pathid path);

VEK_END_C

#endif
