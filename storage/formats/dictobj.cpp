// named dictionaries: registration in the namespace "dictionary", dictionaries passed between
// objects by name, and the plain key-colon syntax of dictionaries as text and atoms.
#include "storage/formats/dictobj_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host/narrow.h"
#include "storage/formats/jsonreader_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_json.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Bytes of the token buffer of the key-colon text, terminator included.
constexpr size_t kTokenBufferSize = 2048;
// Atoms reserved per key when dictobj_dictionarytoatoms makes the vector.
constexpr t_atom_long kAtomsPerKey = 4;

// The members are filled by position in syms(), so their order here and the order of the
// initialisers there must change together.
struct Symbols {
    t_symbol *dictionary, *empty, *object_clone, *colon, *open, *close, *star, *list, *msg_int,
        *msg_float;
};

// The symbols are made on the first call rather than during static initialisation.
const Symbols &syms() {
    static const Symbols s{
        gensym("dictionary"), gensym(""),  gensym("object_clone"), gensym(":"),   gensym("{"),
        gensym("}"),          gensym("*"), gensym("list"),         gensym("int"), gensym("float")};
    return s;
}

// Gives the text that stands in for an object in a message: a dictionary registered as foo becomes
// (dictionary:foo), and one without a name gets a fixed text.
t_symbol *printable_symbol(const t_atom *a) {
    if (atomisdictionary(a)) {
        t_symbol *name = dictobj_namefromptr(reinterpret_cast<t_dictionary *>(a->a_value.w_obj));
        if (!name) return gensym("<dictionary-object>");
        return gensym(("(dictionary:" + std::string(name->s_name) + ")").c_str());
    }
    if (atomisatomarray(a)) return gensym("<atomarray-object>");
    if (atomisstring(a)) return gensym("<string-object>");
    return gensym("<other-object>");
}

void outlet_send(struct outlet *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    // The outlet call counts its atoms in a short. A count of 40000 would wrap to a negative
    // number if simply cast, so such a message is reported and dropped whole.
    if (std::optional<short> count = narrow_checked<short>(argc))
        outlet_anything(x, s, *count, argv);
    else
        error("outlet_send: %s: message too long", s ? s->s_name : "");
}

// Atoms as one message: numbers alone or first as int, float or list; a symbol first as the
// selector; any other first atom sends nothing.
void outlet_sendatoms(struct outlet *x, t_atom_long argc, t_atom *argv) {
    if (argc < 1) return;
    short type = argv[0].a_type;
    if (argc == 1 && type == ATOM_LONG) return outlet_send(x, syms().msg_int, 1, argv);
    if (argc == 1 && type == ATOM_FLOAT) return outlet_send(x, syms().msg_float, 1, argv);
    if (type == ATOM_LONG || type == ATOM_FLOAT) return outlet_send(x, syms().list, argc, argv);
    // The selector is not one of the arguments, so the count drops by one, and a symbol alone is
    // sent with a null argument pointer.
    if (type == ATOM_SYM && argv[0].a_value.w_sym)
        outlet_send(x, argv[0].a_value.w_sym, argc - 1, argc > 1 ? argv + 1 : nullptr);
}

// A null or empty selector leaves it to the atoms to choose the message.
void send_plain(struct outlet *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (s && s != syms().empty)
        outlet_send(x, s, argc, argv);
    else
        outlet_sendatoms(x, argc, argv);
}

// A dictionary goes out as its name, registering it under a new name when it has none.
void send_dictionary(struct outlet *x, t_symbol *s, t_dictionary *d) {
    // Receivers run inside the outlet call and may release the dictionary. This reference keeps it
    // alive until the send is over, and the release at the end gives it back.
    object_retain(&d->d_ob);
    t_symbol *name = dictobj_namefromptr(d);
    if (!name) {
        name = symbol_unique();
        object_register(syms().dictionary, name, d);
    }
    t_atom out[2];
    atom_setsym(&out[0], syms().dictionary);
    atom_setsym(&out[1], name);
    // With no selector the message is "dictionary name". With the selector set it is "set
    // dictionary name".
    send_plain(x, s, 2, out);
    dictobj_release(d);
}

bool has_object(t_atom_long argc, const t_atom *argv) {
    for (t_atom_long i = 0; i < argc; i++)
        if (argv[i].a_type == ATOM_OBJ) return true;
    return false;
}

// Key-colon text to JSON.

std::string bounded_token(const char *from, size_t n) {
    // The longest token is 2047 bytes. If byte 2047 is the second byte of a character that began
    // at 2046, the loop steps back and the token ends after 2046 bytes.
    if (n >= kTokenBufferSize) {
        n = kTokenBufferSize - 1;
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80)
            n--; // cut before the character that would be split
    }
    return std::string(from, n);
}

bool is_delimiter(char c) {
    return c == ' ' || c == ':' || c == '{' || c == '}' || c == '"';
}

// Splits the text at the delimiters, keeping colons and braces as tokens and dropping spaces and
// quotes. The text a : { b : 1 } gives a, :, {, b, :, 1 and }.
std::vector<std::string> tokenise(const char *text) {
    std::vector<std::string> tokens;
    size_t length = std::strlen(text), start = 0;
    bool quoted = false;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (quoted) {
            // Inside quotes the other delimiters are plain text, so a quoted token may contain
            // spaces.
            if (c != '"') continue;
            // Unlike the unquoted case there is no length test, so a pair of quotes with nothing
            // between them gives an empty token.
            tokens.push_back(bounded_token(text + start, i - start));
            quoted = false;
            start = i + 1;
            continue;
        }
        if (!is_delimiter(c)) continue;
        if (i > start) tokens.push_back(bounded_token(text + start, i - start));
        if (c == ':') tokens.emplace_back(":");
        quoted = c == '"';
        start = c == '{' || c == '}' ? i : i + 1; // a brace begins the next token
    }
    // Pushes what follows the last delimiter, including a final brace or the text after a quote
    // that was never closed.
    if (length > start) tokens.push_back(bounded_token(text + start, length - start));
    return tokens;
}

// An empty range counts as all digits, which is why is_plain_number accepts "5." with nothing
// after the point.
bool all_digits(const std::string &t, size_t from, size_t to) {
    for (size_t i = from; i < to; i++)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// Returns from itself when no digit stands there, and is_json_number uses that to detect a missing
// integer part or exponent.
size_t digits_end(const std::string &t, size_t from) {
    while (from < t.size() && t[from] >= '0' && t[from] <= '9')
        from++;
    return from;
}

// Digits with at most one point, in a form the JSON reader accepts as a number.
bool is_plain_number(const std::string &t) {
    size_t point = t.find('.');
    size_t whole = point == std::string::npos ? t.size() : point;
    // An empty integer part and leading zeros are refused, so 0.5 passes while .5 and 007 do not.
    // A sign is no digit, so -3 fails here although is_json_number takes it.
    if (whole == 0 || (t[0] == '0' && whole > 1) || !all_digits(t, 0, whole)) return false;
    return point == std::string::npos || all_digits(t, point + 1, t.size());
}

// A number as the JSON reader reads one: sign, integer part, optional fraction and exponent.
bool is_json_number(const std::string &t) {
    // For -1.5e+3, i is 1, the integer part ends at 2, the fraction at 4, the exponent digits
    // start at 6 and end at 7, the length of the text, so it is a number.
    size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    size_t end = digits_end(t, i);
    if (end == i || (t[i] == '0' && end > i + 1)) return false;
    if (end < t.size() && t[end] == '.') end = digits_end(t, end + 1);
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
        size_t exp =
            end + 1 < t.size() && (t[end + 1] == '+' || t[end + 1] == '-') ? end + 2 : end + 1;
        end = digits_end(t, exp);
        if (end == exp) return false;
    }
    return end == t.size();
}

// Quotes and backslashes are escaped, and the bytes the reader refuses or skips raw in a string:
// control bytes, and a byte 160 that continues no UTF-8 sequence (a no-break space of a single-
// byte encoding), which becomes the no-break space character.
std::string quoted(const std::string &t) {
    std::string out = "\"";
    for (char c : t) {
        // A plain char may be negative, and a byte from 0x80 up would then pass for a control byte
        // in the comparison below.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%.4x", byte);
                // The continuation test below looks at the output written so far, so the bytes of
                // a sequence must reach it in order and unchanged.
                out += escape;
            } else if (byte == 0xA0 && !jsonreader_byte160continues(
                                           reinterpret_cast<const unsigned char *>(out.data()),
                                           static_cast<t_ptr_int>(out.size()))) {
                out += "\\u00a0";
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

using Tokens = std::vector<std::string>;

// Declared ahead because nested_value calls back into it for a dictionary inside a value.
std::string json_from_tokens(const Tokens &tokens);

// The indexes of the colons that mark top-level keys (the key is the token before each).
std::vector<size_t> key_colons(const Tokens &tokens) {
    std::vector<size_t> colons;
    int depth = 0;
    // Starting at 1 skips a colon that has no key before it. It also leaves a leading brace out of
    // the depth, so in { b : 1 } the colon after b counts as top-level, which is what nested_value
    // relies on.
    for (size_t i = 1; i < tokens.size(); i++) {
        if (tokens[i] == "{")
            depth++;
        else if (tokens[i] == "}")
            depth--;
        else if (tokens[i] == ":" && depth == 0)
            colons.push_back(i);
    }
    return colons;
}

bool is_nested(const Tokens &value) {
    int depth = 0, opened = 0;
    for (const std::string &t : value) {
        // Counts only the braces opened at depth 0. Two dictionaries side by side, { a : 1 } { b :
        // 2 }, give 2 and are handled as a list.
        if (t == "{") opened += depth++ == 0 ? 1 : 0;
        if (t == "}") depth--;
    }
    return opened == 1 && value.front() == "{" && value.back() == "}";
}

// The value is joined with spaces and split again, its outer braces included. Braces that name no
// key give the text "(dictionary)" in place of an object.
std::string nested_value(const Tokens &value) {
    std::string joined;
    for (const std::string &t : value)
        joined += (joined.empty() ? "" : " ") + t;
    std::string inner = json_from_tokens(tokenise(joined.c_str()));
    return (inner.empty() ? " \"(dictionary)\"" : inner) + ", ";
}

// Trailing closing braces are dropped because the last value of a nested dictionary still carries
// them: in { b : 1 } the value of b arrives as 1 and }. The vector is passed by value so that it
// can be shortened here.
std::string list_value(Tokens value) {
    while (!value.empty() && value.back() == "}")
        value.pop_back();
    if (value.empty()) return quoted("*") + ",\n";
    // Brackets are written only if more than one token is left after the braces are gone, so a
    // lone value does not become an array.
    std::string out = value.size() > 1 ? "[ " : "";
    for (const std::string &t : value)
        out += "\t" + (is_json_number(t) ? t : quoted(t)) + ", ";
    // Removes the comma and space after the last element.
    out.resize(out.size() - 2);
    return out + (value.size() > 1 ? " ],\n" : " ,\n");
}

// Picks the JSON form from the tokens after a colon. Each form ends in a comma and one more
// character, which json_from_tokens relies on. A key without a value, such as a in a : b : 2, gets
// "*", which dictobj_validate takes as matching anything.
std::string entry_value(const Tokens &value) {
    if (value.empty()) return quoted("*") + ",\n";
    if (value.size() == 1) return (is_plain_number(value[0]) ? value[0] : quoted(value[0])) + ",\n";
    if (is_nested(value)) return nested_value(value);
    return list_value(value);
}

// False (and an error posted, and described in errorstring when given) when the braces nest
// deeper than the JSON reader reads: the text then gives no JSON at all rather than one the
// reader refuses.
bool nesting_fits(const Tokens &tokens, char *errorstring = nullptr) {
    // Must run before json_from_tokens, which recurses for each nested dictionary, so this limit
    // also bounds that recursion.
    t_atom_long depth = 0, deepest = 0;
    for (const std::string &t : tokens) {
        if (t == "{") deepest = std::max(deepest, ++depth);
        if (t == "}") depth--;
    }
    // The JSON puts an outer object of its own round the braces, so they may nest one level less
    // than the reader allows.
    if (deepest < kJsonMaxNesting) return true;
    char text[JSONREADER_ERRORSTRING_SIZE];
    snprintf(text, sizeof text, "dictionary text: braces nested deeper than %ld levels",
             static_cast<long>(kJsonMaxNesting - 1));
    error("%s", text);
    if (errorstring) strncpy_zero(errorstring, text, JSONREADER_ERRORSTRING_SIZE);
    return false;
}

// Empty when the text names no key.
std::string json_from_tokens(const Tokens &tokens) {
    std::vector<size_t> colons = key_colons(tokens);
    if (colons.empty()) return std::string();
    std::string out = "{\n";
    for (size_t k = 0; k < colons.size(); k++) {
        size_t first = colons[k] + 1;
        // The value stops before the next key, which is the token in front of the next colon. With
        // colons at 1 and 8 the first value is tokens 2 to 6, and token 7 is the second key.
        size_t end = k + 1 < colons.size() ? colons[k + 1] - 1 : tokens.size();
        Tokens value;
        for (size_t i = first; i < end; i++)
            value.push_back(tokens[i]);
        out += "\t" + quoted(tokens[colons[k] - 1]) + " : " + entry_value(value);
    }
    // Cuts the two characters that end the last entry, since JSON allows no comma before the
    // closing brace.
    out.resize(out.size() - 2);
    return out + "\n}\n";
}

// Dictionary to atoms.

struct AtomVector {
    // A sysmem block with no destructor behind it: dictobj_dictionarytoatoms either hands it to
    // its caller or frees it. The count never exceeds the capacity.
    t_atom *atoms;
    t_atom_long capacity;
    t_atom_long count;
};

// Grows the vector; on failure the old block stays as it was.
bool atoms_reserve(AtomVector &v, t_atom_long more) {
    if (v.count + more <= v.capacity) return true;
    // Doubling keeps repeated small requests cheap: a full vector of 10 asked for 1 more grows to
    // 20, and asked for 15 more to 25.
    t_atom_long capacity = std::max(v.capacity * 2, v.count + more);
    auto *grown = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * capacity));
    if (!grown) return false;
    if (v.count > 0) std::memcpy(grown, v.atoms, sizeof(t_atom) * v.count);
    // The old block may be the one the caller passed in, so after growth only v.atoms is valid.
    sysmem_freeptr(v.atoms);
    v.atoms = grown;
    v.capacity = capacity;
    return true;
}

// Does not check the room, so atoms_reserve must have succeeded for this atom beforehand.
void atoms_putsym(AtomVector &v, t_symbol *s) {
    atom_setsym(&v.atoms[v.count++], s);
}

bool atoms_putdictionary(AtomVector &v, t_dictionary *d);

bool atoms_putentry(AtomVector &v, t_dictionary *d, t_symbol *key) {
    t_atom_long n = 0;
    t_atom *value = nullptr;
    // A key without atoms is left out and counts as success, so it does not stop the rest of the
    // dictionary.
    if (dictionary_getatoms(d, key, &n, &value) || n < 1) return true;
    bool nested = n == 1 && atomisdictionary(&value[0]);
    // A nested dictionary needs room for the key, the colon and the opening brace. The closing
    // brace is reserved separately, after the inner entries have used an unknown amount of room.
    if (!atoms_reserve(v, nested ? 3 : 2 + n)) return false;
    atoms_putsym(v, key);
    atoms_putsym(v, syms().colon);
    if (!nested) {
        // Object atoms are copied as pointers, so the objects still belong to the dictionary.
        for (t_atom_long i = 0; i < n; i++)
            v.atoms[v.count++] = value[i];
        return true;
    }
    atoms_putsym(v, syms().open);
    if (!atoms_putdictionary(v, reinterpret_cast<t_dictionary *>(value[0].a_value.w_obj)))
        return false;
    if (!atoms_reserve(v, 1)) return false;
    atoms_putsym(v, syms().close);
    return true;
}

// Recurses with atoms_putentry. A dictionary with a as 1 and b holding c as 2 becomes a : 1 b : {
// c : 2 }, ten atoms in all.
bool atoms_putdictionary(AtomVector &v, t_dictionary *d) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys)) return false;
    bool ok = true;
    for (t_atom_long i = 0; i < count && ok; i++)
        ok = atoms_putentry(v, d, keys[i]);
    // The keys are freed on failure as well, since the loop ends through ok instead of returning.
    dictionary_freekeys(d, count, keys);
    return ok;
}

// Validation.

bool atom_isnumber(const t_atom &a) {
    return a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT;
}

bool atom_conforms(const t_atom &want, const t_atom &have) {
    if (want.a_type == ATOM_SYM && want.a_value.w_sym == syms().star) return true;
    // Numbers are compared by value across types, so a wanted 1 accepts 1.0. This has to come
    // before the type comparison, which would refuse the pair.
    if (atom_isnumber(want))
        return atom_isnumber(have) && atom_getfloat(&want) == atom_getfloat(&have);
    if (want.a_type != have.a_type) return false;
    if (atomisdictionary(&want))
        return atomisdictionary(&have) &&
               dictobj_validate(reinterpret_cast<t_dictionary *>(want.a_value.w_obj),
                                reinterpret_cast<t_dictionary *>(have.a_value.w_obj));
    // For objects other than dictionaries only the class is compared, not the contents.
    if (want.a_type == ATOM_OBJ)
        return have.a_value.w_obj &&
               object_classname(want.a_value.w_obj) == object_classname(have.a_value.w_obj);
    if (want.a_type == ATOM_SYM || want.a_type == ATOM_DOLLSYM)
        return want.a_value.w_sym == have.a_value.w_sym;
    if (want.a_type == ATOM_DOLLAR) return want.a_value.w_long == have.a_value.w_long;
    return true;
}

// The key must be present in the candidate with at least one atom, even where the validator would
// accept any value for it.
bool value_conforms(t_dictionary *validator, t_dictionary *candidate, t_symbol *key) {
    t_atom_long have = 0, want = 0;
    t_atom *hv = nullptr, *wv = nullptr;
    if (dictionary_getatoms(candidate, key, &have, &hv) || have < 1) return false;
    if (dictionary_getatoms(validator, key, &want, &wv) || want < 1) return true;
    if (wv[0].a_type == ATOM_SYM && wv[0].a_value.w_sym == syms().star) return true;
    // The validator's atoms are matched from the front and extra ones in the candidate are
    // ignored: a wanted 1 2 accepts 1 2 3 but not 1.
    for (t_atom_long i = 0; i < want; i++)
        if (i >= have || !atom_conforms(wv[i], hv[i])) return false;
    return true;
}

// The description is taken from the reader, so this must be called before the reader is freed.
void parse_failed(t_jsonreader *reader, const std::string &json, char *errorstring) {
    if (errorstring)
        jsonreader_errorstring(reader, json.c_str(), errorstring);
    else
        cpost("dict_dictionaryfromstring(): json parsing failed to produce dictionary \n");
}

} // namespace

// The name is read and written: a null or empty symbol is replaced by a new unique one, and the
// caller finds the name used in it.
t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name) {
    t_symbol *given = name ? *name : nullptr;
    if (!given || given == syms().empty) given = symbol_unique();
    if (name) *name = given;
    return static_cast<t_dictionary *>(object_register(syms().dictionary, given, d));
}

t_errcode dictobj_unregister(t_dictionary *d) {
    return object_unregister(d);
}

// The caller receives a reference of its own and must give it back with dictobj_release.
t_dictionary *dictobj_findregistered_retain(t_symbol *name) {
    auto *d = static_cast<t_dictionary *>(object_findregistered(syms().dictionary, name));
    if (d) object_retain(&d->d_ob);
    return d;
}

// The original is held only while it is being cloned. The copy belongs to the caller.
t_dictionary *dictobj_findregistered_clone(t_symbol *name) {
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) return nullptr;
    auto *copy = static_cast<t_dictionary *>(object_method(d, syms().object_clone));
    dictobj_release(d);
    return copy;
}

t_errcode dictobj_release(t_dictionary *d) {
    if (d) freeobject(&d->d_ob);
    return VEK_ERR_NONE;
}

t_symbol *dictobj_namefromptr(t_dictionary *d) {
    t_symbol *name_space = nullptr, *name = nullptr;
    if (object_findregisteredbyptr(&name_space, &name, d) != 0) return nullptr;
    return name;
}

// Replaces the atom in place and returns 1 if it did. The object is not freed, so a caller that
// owns it needs another pointer to it.
t_atom_long dictobj_atom_safety(t_atom *a) {
    if (!a || a->a_type != ATOM_OBJ) return 0;
    atom_setsym(a, printable_symbol(a));
    return 1;
}

void dictobj_outlet_atoms(struct outlet *x, t_atom_long argc, t_atom *argv) {
    dictobj_outlet_anything(x, nullptr, argc, argv);
}

void dictobj_outlet_anything(struct outlet *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (!x || argc < 0 || (argc > 0 && !argv)) return;
    if (argc == 1 && argv[0].a_type == ATOM_OBJ) {
        if (atomisdictionary(&argv[0]))
            return send_dictionary(x, s, reinterpret_cast<t_dictionary *>(argv[0].a_value.w_obj));
        if (!argv[0].a_value.w_obj) return;
    }
    if (!has_object(argc, argv)) return send_plain(x, s, argc, argv);
    // The objects are replaced by symbols in a copy, so the caller's atoms keep their pointers. A
    // list of 1 and a dictionary named foo goes out as 1 (dictionary:foo).
    std::vector<t_atom> safe(argv, argv + argc);
    for (t_atom &a : safe)
        dictobj_atom_safety(&a);
    send_plain(x, s, argc, safe.data());
}

// Only the validator's keys are visited, so further keys in the candidate do no harm. Nested
// dictionaries come back here through atom_conforms.
t_atom_long dictobj_validate(t_dictionary *validator, t_dictionary *candidate) {
    if (!validator || !candidate) return 0;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(validator, &count, &keys)) return 0;
    bool ok = true;
    for (t_atom_long i = 0; i < count && ok; i++)
        ok = value_conforms(validator, candidate, keys[i]);
    dictionary_freekeys(validator, count, keys);
    return ok ? 1 : 0;
}

// A null string is treated as empty text, and text without a key gives an empty string with length
// 0 and no error. The caller owns the block, and the length leaves out the terminator.
t_errcode dictobj_jsonfromstring(t_atom_long *len, char **json, const char *str) {
    if (!len || !json) return VEK_ERR_GENERIC;
    Tokens tokens = tokenise(str ? str : "");
    if (!nesting_fits(tokens)) return VEK_ERR_GENERIC;
    std::string out = json_from_tokens(tokens);
    *json = static_cast<char *>(sysmem_newptr(out.size() + 1));
    if (!*json) return VEK_ERR_GENERIC;
    std::memcpy(*json, out.c_str(), out.size() + 1);
    *len = static_cast<t_atom_long>(out.size());
    return VEK_ERR_NONE;
}

t_errcode dictobj_dictionaryfromstring(t_dictionary **d, const char *str, t_atom_long isjson,
                                       char *errorstring) {
    if (!d) return VEK_ERR_INVALID_PTR;
    // The old dictionary is freed before anything else is checked, so on entry *d must be null or
    // a dictionary the caller gives up, even if the call then fails.
    if (*d) object_free(*d);
    *d = nullptr;
    if (!str) return VEK_ERR_GENERIC;
    std::string json;
    if (isjson) {
        json = str;
    } else {
        Tokens tokens = tokenise(str);
        if (!nesting_fits(tokens, errorstring)) return VEK_ERR_GENERIC;
        json = json_from_tokens(tokens);
    }
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return VEK_ERR_GENERIC;
    t_atom result = {};
    auto err = static_cast<t_errcode>(jsonreader_parse(reader, json.c_str(), &result));
    if (err) {
        parse_failed(reader, json, errorstring);
        object_free(reader);
        return err;
    }
    // The reader is needed until the error text has been made, so each path frees it only after
    // that point.
    object_free(reader);
    t_object *o = result.a_type == ATOM_OBJ ? result.a_value.w_obj : nullptr;
    // A value that is not a dictionary is freed and still reported as success with *d null, so
    // callers must test *d as well as the error code.
    if (atomisdictionary(&result))
        *d = reinterpret_cast<t_dictionary *>(o);
    else if (o)
        object_free(o);
    return VEK_ERR_NONE;
}

// Goes through text: the atoms are written out as key-colon text and parsed from there, and the
// text is freed whatever the outcome.
t_errcode dictobj_dictionaryfromatoms(t_dictionary **d, t_atom_long argc, t_atom *argv) {
    char *text = nullptr;
    t_atom_long size = 0;
    if (atom_gettext(argc, argv, &size, &text, 0) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    t_errcode err = dictobj_dictionaryfromstring(d, text, 0, nullptr);
    sysmem_freeptr(text);
    return err;
}

t_errcode dictobj_dictionarytoatoms(t_dictionary *d, t_atom_long *argc, t_atom **argv) {
    if (!d || !argc || !argv) return VEK_ERR_GENERIC;
    // A nonzero count and a block together mean that the caller's block is to be filled. It must
    // come from sysmem, because its size is asked for and it may be freed when the vector grows.
    bool given = *argc != 0 && *argv;
    AtomVector v{nullptr, 0, 0};
    if (given) {
        v.atoms = *argv;
        v.capacity = static_cast<t_atom_long>(sysmem_ptrsize(*argv) / sizeof(t_atom));
    } else {
        // This is only a first estimate, so its result is not checked: atoms_putentry reserves
        // again before it writes.
        atoms_reserve(v, kAtomsPerKey * dictionary_getentrycount(d));
    }
    bool ok = atoms_putdictionary(v, d);
    // Only a block made here is freed when nothing was written. The caller's own block is handed
    // back to it.
    if (!given && v.count == 0) {
        sysmem_freeptr(v.atoms);
        v.atoms = nullptr;
    }
    *argc = v.count;
    *argv = v.atoms;
    // An empty dictionary counts as a failure with a count of 0. If memory runs out midway, the
    // atoms written so far are still returned, and the caller has to free them despite the error.
    return ok && v.count > 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}
