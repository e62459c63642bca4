// jsonreader_internal.h: the JSON reader's record, its class set-up and the calls the storage code
// makes on it directly (the same as its messages).
#pragma once

#include <cstdint>
#include <vector>

#include "storage/storage_init.h"
#include "vek_json.h"

// One open value on the reader's stack: what it is (mode) and the atoms collected for it.
struct t_jsonreader_frame {
    t_atom_long mode;
    t_atom_long count;
    t_atom *atoms; // block of capacity atoms, kept for the next frame at this depth
    t_atom_long capacity;
};

// A reader's cache of the symbols of keys it has read has 2^kJsonKeySlotBits slots.
constexpr int kJsonKeySlotBits = 8;
constexpr t_atom_long kJsonKeySlots = t_atom_long{1} << kJsonKeySlotBits;

// A key read before: its symbol, found again by its first eight bytes, its length and, for a
// name of up to sixteen bytes, its last eight.
struct t_jsonreader_key {
    uint64_t head; // the first bytes of the name, zero past its end
    uint64_t tail; // the last eight bytes of a name longer than eight, else the head
    t_ptr_int length;
    t_symbol *symbol;
};

// A value's place in a text: its first byte and its length.
struct t_jsonspan {
    t_ptr_int start;
    t_ptr_int length;
};

// What a deferring parse leaves out of the values it builds: the entries of the arrays under
// keys in the dictionary under outer at the top of the text (a patcher file's boxes and cords)
// are checked as any value would be and their places kept, for the caller to read one at a time;
// the arrays are built empty. entries holds the places under each key, in the order of keys.
struct t_jsondeferral {
    t_symbol *outer = nullptr;
    std::vector<t_symbol *> keys;
    std::vector<std::vector<t_jsonspan>> entries;
    std::vector<bool> met;      // the key came in the outer dictionary
    std::vector<bool> deferred; // its value was an array, left out
    t_atom_long outers = 0;     // the times outer came as a key at the top
};

// A reader (class "jsonreader"); every field after the header is zero when made.
typedef struct jsonreader {
    t_object header;
    const char *text;          // the text being parsed, not owned
    t_ptr_int length;          // bytes to parse
    t_ptr_int position;        // byte being examined; after a failure, the failing byte
    t_atom_long state;         // state, or the action that followed a number
    t_symbol *key;             // the most recently completed key
    t_jsonreader_frame *stack; // frames, the top one last; exists only during a parse
    t_atom_long depth;         // frames in use
    t_atom_long stackcapacity; // frames allocated (their atom blocks included)
    t_atom_long error;         // result of the last parse: 0 or -1
    t_atom_long line;          // line counter
    t_ptr_int linestart;       // position of the last CR or LF
    t_atom_long character;     // character counter
    t_atom_long errormode;     // mode of the top frame when the last parse ended, or -1
    char *token;               // token buffer
    t_ptr_int tokenlength;     // bytes in the token buffer
    t_ptr_int tokencapacity;   // size of the token buffer
    t_atom_long tokenescaped;  // 1 when the current string began with a "\u" escape
    t_atom_long containers;    // objects and arrays open
    t_atom_long toodeep;       // 1 when the last parse stopped at the nesting limit
    t_atom *spare;             // the largest atom block of earlier parses, kept for the next
    t_atom_long sparecapacity; // its size in atoms
    t_jsonreader_key keys[kJsonKeySlots]; // keys read, by a hash of their text
    t_jsondeferral *deferral;             // during a deferring parse, what it leaves out; else null
    t_atom_long deferdepth; // frames in use while a deferred array is the top one, else 0
    t_atom_long deferkey;   // the index of that array's key in the deferral's keys
    t_atom_long skipdepth;  // frames in use while an entry of it is the top one, else 0
    t_ptr_int entrystart;   // the position of that entry's first byte
} t_jsonreader;

// Open objects and arrays at most: keeps the recursive freeing and writing of what was read
// far from the end of any thread's stack. Writers of JSON for this reader stay within it.
constexpr t_atom_long kJsonMaxNesting = 512;

// True when the no-break-space byte (160) at pos continues a UTF-8 sequence begun in the bytes
// before it; otherwise the reader takes it as white space, which a string may not hold raw.
bool jsonreader_byte160continues(const unsigned char *text, t_ptr_int pos);

// A new reader (free with object_free), or null.
t_jsonreader *jsonreader_new();
// Parse the text into *result (a new dictionary or atom array the caller frees); 0 or -1.
t_ptr_int jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result);
t_ptr_int jsonreader_parse_len(t_jsonreader *x, const char *text, t_ptr_int length, t_atom *result);
// As jsonreader_parse_len, but leaving out what the deferral names (whose places it fills): 0,
// or -1 with nothing built when the text is not one the straight reader takes whole (a syntax
// error, a byte it leaves to the state machine), the outer key comes twice at the top, a key of
// the deferral twice in it, or an array of the deferral holds a value that is not an object.
// Reading the text with jsonreader_parse_len then gives what it holds, or its error.
t_ptr_int jsonreader_parse_deferring(t_jsonreader *x, const char *text, t_ptr_int length,
                                     t_atom *result, t_jsondeferral *deferral);
// As jsonreader_parse_len, but with the state machine alone, byte by byte: what the straight
// reader of well-formed texts must agree with.
t_ptr_int jsonreader_parse_stepwise(t_jsonreader *x, const char *text, t_ptr_int length,
                                    t_atom *result);
// Describes the last parse's failure in out (JSONREADER_ERRORSTRING_SIZE bytes); 0.
t_ptr_int jsonreader_errorstring(t_jsonreader *x, const char *text, char *out);
