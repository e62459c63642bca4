// jed: the text editor object: its window, file reading and saving, text in and out, and the
// commands of its window.
#include "ui/codeeditor/jed.h"

#include <cstring>
#include <string>
#include <utility>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "runtime/system/replacefile.h"
#include "ui/codeeditor/jedframecomponent.h"
#include "ui/fontpanel/fontpanel.h"
#include "ui/window/jwind.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_charset.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_jfont.h"
#include "vek_obex.h"
#include "vek_pathfile.h"
#include "vek_preferences.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

// Registers a "nobox" class whose objects pair a window with a frame holding a code view, and
// answers that class's messages. jed_new builds an editor and jed_free takes it down; the
// functions that open a file or a buffer read the text first and call jed_new afterwards. Text
// comes in as bytes, lives in the view as juce::String and goes out as UTF-8. An owner is asked
// first for syntax, file types and saving, with a default when it lacks the method. The editors
// share one font record, which jed_applyfont rewrites.
t_class *jed_class = nullptr;

constexpr t_fourcc jed_texttype = VEK_FOURCC('T', 'E', 'X', 'T');
// When path_patcherfiletype answers this type, jed_openfile_editor reads the file through a binbuf
// instead of as raw bytes.
constexpr t_fourcc jed_binarytype = VEK_FOURCC('v', 'e', 'k', 'b');
constexpr double jed_defaultrect[4] = {0, 0, 640, 480};
// Where char is signed this is stored as -1, so test visible for non-zero and do not compare it
// with the int 255.
constexpr char jed_shown = static_cast<char>(255);

// Suffixes of file names and the syntax each selects.
constexpr std::pair<const char *, const char *> jed_syntaxes[] = {
    {".cp", ".cpp"}, {".cpp", ".cpp"}, {".js", ".js"}, {".lua", ".lua"}, {".zifexpr", ".zifexpr"}};

// Symbols are compared by pointer throughout, which works because gensym gives the same symbol for
// the same text.
t_symbol *jed_sym(const char *s) {
    return gensym(s);
}

bool jed_named(t_symbol *s) {
    return s && s->s_name && s->s_name[0];
}

// The owner's answer wins over the file name. Without one, the suffix is looked up in
// jed_syntaxes: "main.cp" gives ".cpp", while "notes.txt" matches no entry and gives the empty
// symbol. The comparison is case-sensitive.
t_symbol *jed_computesyntax(t_jed *x) {
    if (x->owner && zgetfn(x->owner, jed_sym("getsyntax"))) {
        // Starts as null so that an owner whose "getsyntax" sets nothing falls through to the
        // suffix.
        t_symbol *answer = nullptr;
        object_method(x->owner, jed_sym("getsyntax"), &answer);
        if (answer) return answer;
    }
    if (!jed_named(x->filename)) return jed_sym("");
    char suffix[MAX_PATH_CHARS] = "";
    fileformat_suffix(x->filename->s_name, suffix);
    for (const auto &[from, to] : jed_syntaxes)
        if (std::strcmp(suffix, from) == 0) return jed_sym(to);
    return jed_sym("");
}

// Recomputes the syntax and rebuilds the text editor when it changed.
void jed_updatesyntax(t_jed *x) {
    t_symbol *syntax = jed_computesyntax(x);
    if (syntax == x->syntax) return;
    x->syntax = syntax;
    // The new syntax is stored even without a frame; there is just nothing to rebuild then.
    if (!x->frame) return;
    x->frame->rebuild(syntax);
    // The font is set on the code view itself, so it has to be applied again after the rebuild.
    jed_applyfont(x);
}

struct JedFont {
    t_symbol *name;
    double size;
    t_symbol *asked = nullptr; // a family set by the preferences, checked when first used
};

constexpr double jed_initialfontsize = 12;

// The family is the machine's default monospaced one: the specified family of the original
// platform is not installed here, and code wants fixed-pitch letters.
// A family set by the preferences is checked at its first use rather than as the start reads
// them: the check makes a typeface, which waits for the installed fonts to be listed.
JedFont &jed_fontrecord() {
    // One record for the whole program, built on the first call. A null name means that no family
    // has been settled yet; jed_sharedfont fills it in.
    static JedFont font{nullptr, jed_initialfontsize};
    return font;
}

// Read the shared font through here, not through jed_fontrecord, since this is where a family
// waiting in asked gets settled and a null name is filled in.
JedFont &jed_sharedfont() {
    JedFont &font = jed_fontrecord();
    // The exchange clears asked, so the costly check runs once for each family set. A proportional
    // family leaves name null, and the next line then picks the default.
    if (t_symbol *asked = std::exchange(font.asked, nullptr))
        font.name = jfont_isfixedwidth(asked->s_name) ? asked : nullptr;
    if (!font.name) font.name = gensym(jfont_getdefaultmonospacedname());
    return font;
}

// A preference getter's answer: the one atom.
t_errcode jed_prefanswer(t_atom_long *ac, t_atom **av, const t_atom &value) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return VEK_ERR_OUT_OF_MEM;
    **av = value;
    *ac = 1;
    return VEK_ERR_NONE;
}

// Going through jed_sharedfont settles a waiting family first, so the preference reports the
// family that editors really get.
t_errcode jed_fontname_get(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    t_atom a;
    atom_setsym(&a, jed_sharedfont().name);
    return jed_prefanswer(ac, av, a);
}

// A proportional family gives way to the default monospaced one.
t_errcode jed_fontname_set(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // Writes to the plain record: calling jed_sharedfont here would run the typeface check while
    // the preferences are still being read.
    jed_fontrecord().asked =
        ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : jed_sym("");
    return VEK_ERR_NONE;
}

t_errcode jed_fontsize_get(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    t_atom a;
    atom_setlong(&a, static_cast<t_atom_long>(jed_sharedfont().size));
    return jed_prefanswer(ac, av, a);
}

t_errcode jed_fontsize_set(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // The size needs no typeface check and is stored at once; an empty argument list leaves the
    // old size.
    if (ac > 0 && av) jed_fontrecord().size = static_cast<double>(atom_getlong(av));
    return VEK_ERR_NONE;
}

void jed_defineprefs() {
    // The getters and setters ignore their object arguments and work on the shared font record, so
    // the preferences hold for the program and not for one editor.
    preferences_define("jed_fontname", "symbol", "Text Editor Font", "font", "Font", 0,
                       as_method(jed_fontname_get), as_method(jed_fontname_set), 0);
    preferences_define("jed_fontsize", "float64", "Text Editor Font Size", nullptr, "Font", 0,
                       as_method(jed_fontsize_get), as_method(jed_fontsize_set), 0);
}

void *jed_fontinfochanged(t_jed *x) {
    t_symbol *name = nullptr;
    double size = 0;
    t_atom_long face = 0;
    fontpanel_gettargetfont(&x->ob, &name, &size, &face);
    // A missing name or a size of 0 keeps the editor's present value. The face is taken as it
    // comes, because 0 is a real value there: plain.
    if (name && name->s_name[0]) x->fontname = name;
    if (size > 0) x->fontsize = size;
    x->fontface = static_cast<char>(face);
    jed_applyfont(x);
    return nullptr;
}

// An empty result means that no full path could be made. jed_filestamp turns that into 0,
// jed_saveto into an error, and jed_filepath falls back to the bare name.
std::string jed_fullname(const char *name, t_pathid path) {
    std::string full;
    if (!replacefile_fullname(name, path, &full)) return {};
    return full;
}

// Milliseconds since 1970, or 0 for "unknown", the same meaning 0 has in the stamp field.
juce::int64 jed_filestamp(const std::string &full) {
    if (full.empty()) return 0;
    return juce::File(juce::String::fromUTF8(full.c_str()))
        .getLastModificationTime()
        .toMilliseconds();
}

// Changes the name, folder and title together, a null name becoming the empty symbol. The syntax
// is not recomputed here, so jed_saveto and jed_openfile_editor call jed_updatesyntax afterwards.
void *jed_filename(t_jed *x, const char *name, t_atom_long path) {
    x->filename = jed_sym(name ? name : "");
    x->path = static_cast<t_pathid>(path);
    object_attr_setsym(&x->ob, jed_sym("title"), x->filename);
    return nullptr;
}

t_symbol *jed_filepath(t_jed *x) {
    if (!jed_named(x->filename)) return jed_sym("");
    std::string full = jed_fullname(x->filename->s_name, x->path);
    return jed_sym(full.empty() ? x->filename->s_name : full.c_str());
}

t_errcode jed_filepath_get(t_jed *x, t_object *, t_atom_long *ac, t_atom **av) {
    // An atom passed in by the caller is reused; one is allocated only when there is none, and it
    // is then the caller's to free.
    if (!*av || *ac < 1) {
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*av) return VEK_ERR_OUT_OF_MEM;
    }
    *ac = 1;
    atom_setsym(*av, jed_filepath(x));
    return VEK_ERR_NONE;
}

// Text of bytes: UTF-8 as it is, anything else read as Mac Roman.
bool jed_decode(const char *bytes, t_ptr_size length, juce::String *text) {
    // Plain ASCII is valid UTF-8 and takes this path too. A lone byte such as 0x8E is not valid,
    // so a text holding it is converted, and the byte becomes the Mac Roman "é".
    if (charset_isvalidutf8(bytes, static_cast<t_atom_long>(length), nullptr)) {
        *text = juce::String::fromUTF8(bytes, static_cast<int>(length));
        return true;
    }
    char *converted = nullptr;
    t_ptr_size convertedlength = 0;
    if (charset_convert(jed_sym("macroman"), bytes, length, jed_sym("utf-8"), &converted,
                        &convertedlength) != 0 ||
        !converted)
        return false;
    *text = juce::String::fromUTF8(converted);
    // juce::String has copied the bytes, so the converted buffer can go at once.
    sysmem_freeptr(converted);
    return true;
}

// Replaces the whole text. A null encoding means the bytes are examined by jed_decode, "utf-8"
// means they are taken as they are, and another encoding is converted first. A failed conversion
// answers -1 and leaves the old text in place; success answers null.
void *jed_settext(t_jed *x, const char *text, t_symbol *encoding) {
    if (!x->frame || !text) return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
    juce::String decoded;
    const t_ptr_size length = std::strlen(text);
    // Pointer comparison is enough here, as both sides are symbols.
    if (encoding && encoding != jed_sym("utf-8")) {
        char *converted = nullptr;
        t_ptr_size convertedlength = 0;
        if (charset_convert(encoding, text, length, jed_sym("utf-8"), &converted,
                            &convertedlength) != 0 ||
            !converted)
            return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
        decoded = juce::String::fromUTF8(converted);
        sysmem_freeptr(converted);
    } else if (!encoding) {
        jed_decode(text, length, &decoded);
    } else {
        decoded = juce::String::fromUTF8(text, static_cast<int>(length));
    }
    x->frame->textEditor->setText(decoded);
    return nullptr;
}

// A new zero-ended copy of the whole text as UTF-8 (the caller frees it) and its length.
void *jed_gettext(t_jed *x, t_atom_long *size, char **out) {
    if (!out) return nullptr;
    *out = nullptr;
    // Both results are cleared before anything can fail, so a caller that finds null also finds a
    // length of 0.
    if (size) *size = 0;
    if (!x->frame) return nullptr;
    const std::string text = x->frame->textEditor->getText().toStdString();
    *out = static_cast<char *>(sysmem_newptrclear(static_cast<t_ptr_size>(text.size() + 1)));
    if (!*out) return nullptr;
    // The terminating zero is not copied: it is the extra byte of the cleared block.
    std::memcpy(*out, text.data(), text.size());
    // Counts bytes, not characters: a text of one "é" gives 2.
    if (size) *size = static_cast<t_atom_long>(text.size());
    return nullptr;
}

// Inserts at the caret, replacing the selection if there is one. Unlike jed_settext, a null
// encoding is read as UTF-8 without examining the bytes.
void *jed_inserttext(t_jed *x, const char *text, t_symbol *encoding) {
    if (!x->frame || !text) return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
    if (encoding && encoding != jed_sym("utf-8")) {
        char *converted = nullptr;
        t_ptr_size length = 0;
        if (charset_convert(encoding, text, std::strlen(text), jed_sym("utf-8"), &converted,
                            &length) != 0 ||
            !converted)
            return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
        x->frame->textEditor->editor->insertTextAtCaret(juce::String::fromUTF8(converted));
        sysmem_freeptr(converted);
        return nullptr;
    }
    x->frame->textEditor->editor->insertTextAtCaret(juce::String::fromUTF8(text));
    return nullptr;
}

// Saves the text byte for byte, through a temporary file renamed over the old one, so a failed
// save leaves the old file whole. A file changed on disk since it was read is not replaced by the
// first save after the change: the console says so, and a second save replaces it.
void *jed_saveto(t_jed *x, const char *name, t_atom_long path, t_atom_long) {
    if (!name || !x->frame) return nullptr;
    const std::string text = x->frame->textEditor->getText().toStdString();
    // Must come before jed_filename, which overwrites both fields; afterwards the comparison would
    // hold for a new name as well.
    const bool samefile = x->filename == jed_sym(name) && x->path == static_cast<t_pathid>(path);
    const std::string full = jed_fullname(name, static_cast<t_pathid>(path));
    jed_filename(x, name, path);
    if (full.empty()) {
        error("%s: error %d creating file", name, -1);
        return nullptr;
    }
    const juce::int64 ondisk = jed_filestamp(full);
    // With a stamp of 1000 and a file now at 2000, this save stops and the stamp becomes 2000; the
    // next save finds them equal and goes on. A stamp of 0, or a file that does not exist yet,
    // skips the check, and so does saving under another name or folder.
    if (samefile && x->stamp && ondisk && ondisk != x->stamp) {
        error("%s: changed on disk since it was read; not saved (save again to replace it)", name);
        x->stamp = ondisk;
        return nullptr;
    }
    // An owner with "edsave" gets the text first. A non-zero answer means it has dealt with the
    // text, so no file is written and the stamp stays as it was. The pointer it receives is valid
    // only during the call, since text is a local string.
    if (!x->owner || !zgetfn(x->owner, jed_sym("edsave")) ||
        !object_method(x->owner, jed_sym("edsave"), text.c_str(),
                       static_cast<t_atom_long>(text.size()), name, path)) {
        const t_errcode err =
            replacefile_write(full.c_str(), text.data(), static_cast<t_ptr_size>(text.size()));
        if (err) {
            error("%s: error %d writing file", name, static_cast<int>(err));
            return nullptr;
        }
        // Taken again after the write; otherwise the editor's own save would look like a change
        // from outside at the next one.
        x->stamp = jed_filestamp(full);
    }
    // Reached only after the owner took the text or the file was written, because the failures
    // above return first.
    x->frame->textEditor->setSavePoint();
    // The new name may select another syntax: saving "a.txt" as "a.js" changes it to ".js".
    jed_updatesyntax(x);
    return nullptr;
}

// Reads a file's bytes; 0, or the error code.
t_errcode jed_readbytes(const char *name, t_pathid path, std::string *bytes) {
    t_filehandle *fh = nullptr;
    if (short err = path_opensysfile(name, path, &fh, PATH_READ_PERM)) return err;
    t_handle *h = nullptr;
    t_errcode err = sysfile_readtohandle(fh, &h);
    // Closed before the result is looked at, so a failed read does not leave the file open.
    sysfile_close(fh);
    // No error but no handle still counts as a failure, so a result of 0 guarantees that bytes was
    // filled.
    if (err || !h) return err ? err : VEK_ERR_GENERIC;
    // Copied by size and not up to a zero byte, because jed_istext has to see the zeros.
    bytes->assign(h->h_data, sysmem_handlesize(h));
    sysmem_freehandle(h);
    return VEK_ERR_NONE;
}

// A file with a zero byte is not text.
bool jed_istext(const std::string &bytes) {
    // Searches the full length of the string, so "a", zero, "b" is refused. UTF-16 files of Latin
    // text are refused too, since half their bytes are zero.
    return bytes.find('\0') == std::string::npos;
}

bool jed_binbuftext(t_binbuf *b, std::string *text) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    const bool ok = h && binbuf_totext(b, h, &length) == 0;
    // Copies length bytes, the count binbuf_totext reported, and the handle is then freed whether
    // or not the conversion worked.
    if (ok) text->assign(h->h_data, length);
    if (h) sysmem_freehandle(h);
    if (!ok) advise_hooks().ouchstring("Out of memory");
    return ok;
}

// Gives the patcher's content as text. It posts its own read error, so jed_openfile_editor returns
// without adding another, and the binbuf is freed on both paths.
bool jed_readbinarypatcher(const char *name, t_pathid path, std::string *text) {
    t_binbuf *b = binbuf_new();
    if (!b) return false;
    bool ok = false;
    if (t_errcode err = binbuf_read(b, name, path, 1))
        error("%s: read failed error %d", name, static_cast<int>(err));
    else
        ok = jed_binbuftext(b, text);
    object_free(b);
    return ok;
}

// Reads and decodes the file completely before touching the editor, so a file that cannot be read,
// or is not text, leaves the present text in place.
void *jed_revert(t_jed *x) {
    if (!jed_named(x->filename) || !x->frame) return nullptr;
    std::string bytes;
    juce::String text;
    if (t_errcode err = jed_readbytes(x->filename->s_name, x->path, &bytes)) {
        error("%s: can't open, error %d", x->filename->s_name, static_cast<int>(err));
        return nullptr;
    }
    // The zero-byte test comes first and spares the decoding, which works on juce::String, text
    // that ends at a zero.
    if (!jed_istext(bytes) || !jed_decode(bytes.data(), bytes.size(), &text)) {
        error("%s: can't open, not a text file", x->filename->s_name);
        return nullptr;
    }
    x->frame->textEditor->setText(text);
    // The text now matches this state of the file, so the next jed_saveto compares against this
    // time.
    x->stamp = jed_filestamp(jed_fullname(x->filename->s_name, x->path));
    return nullptr;
}

// "seterror" with one dictionary: marks its line. Anything else adds nothing.
void *jed_seterror(t_jed *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    // Set before the early return, so the caller finds a defined result on both paths.
    if (rv) atom_setlong(rv, 0);
    t_dictionary *d = jedcodeannotation_dictionaryarg(argc, argv);
    if (!d || !x->frame) return nullptr;
    x->frame->textEditor->addAnnotation(jedcodeannotation_report(d));
    return nullptr;
}

void *jed_clearerrors(t_jed *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (rv) atom_setlong(rv, 0);
    if (x->frame) x->frame->textEditor->clearAnnotations();
    return nullptr;
}

// The owner's error status for the status line; nothing without an owner that has one.
void *jed_geterrorstatus(t_jed *x, const char **text) {
    // Without such an owner *text is left untouched, so the caller should give it a value
    // beforehand.
    if (x->owner && zgetfn(x->owner, jed_sym("geterrorstatus")))
        object_method(x->owner, jed_sym("geterrorstatus"), text);
    return nullptr;
}

void *jed_errorstatuschanged(t_jed *x) {
    if (x->frame && x->frame->statusLine) x->frame->statusLine->repaint();
    return nullptr;
}

void *jed_getcomponent(t_jed *x, juce::Component **out) {
    // The frame still belongs to the editor and is deleted by jed_free; the caller must not delete
    // it or keep it longer than that.
    if (out) *out = x->frame;
    return nullptr;
}

void *jed_getwind(t_jed *x, t_object **out) {
    if (out) *out = x->wind;
    return nullptr;
}

void *jed_vis(t_jed *x) {
    if (!x->wind) return nullptr;
    object_method(x->wind, jed_sym("vis"));
    x->visible = jed_shown;
    // JUCE can give the keyboard focus only to a component that is on screen, so this comes after
    // "vis" and checks isShowing.
    if (x->frame && x->frame->isShowing()) x->frame->textEditor->editor->grabKeyboardFocus();
    return nullptr;
}

void *jed_invis(t_jed *x) {
    // Hiding twice does nothing, and neither does hiding an editor without a window.
    if (!x->visible || !x->wind) return nullptr;
    object_method(x->wind, jed_sym("invis"), static_cast<t_atom_long>(0));
    x->visible = 0;
    return nullptr;
}

void *jed_okclose(t_jed *x, const char *text, short *result) {
    // The default is written before the owner is asked, so an owner's "okclose" can change it or
    // let it stand.
    if (result) *result = x->scratch ? 3 : 0;
    if (x->owner && zgetfn(x->owner, jed_sym("okclose")))
        object_method(x->owner, jed_sym("okclose"), text, result);
    return nullptr;
}

void *jed_close(t_jed *x) {
    // This runs jed_free, so x must not be used once the call returns.
    object_free(x);
    return nullptr;
}

void *jed_selectline(t_jed *x, t_atom_long n) {
    if (x->frame) x->frame->textEditor->selectLine(static_cast<int>(n));
    return nullptr;
}

void *jed_scroll(t_jed *x, t_atom_long a, t_atom_long b) {
    if (!x->frame) return nullptr;
    JedCodeEditorComponent &editor = *x->frame->textEditor->editor;
    juce::CodeDocument &doc = editor.getDocument();
    const t_atom_long end = std::max(a, b - a);
    // The first move drops the selection and sets the caret at one end; the second passes true and
    // extends the selection from there.
    editor.moveCaretTo(juce::CodeDocument::Position(doc, static_cast<int>(a)), false);
    editor.moveCaretTo(juce::CodeDocument::Position(doc, static_cast<int>(end)), true);
    return nullptr;
}

// The owner's list replaces the default entirely. The default is a newly allocated array with one
// type, which passes to the caller; if the allocation fails, the count is 0.
void *jed_gettypelist(t_jed *x, short *count, t_fourcc **types) {
    if (x->owner && zgetfn(x->owner, jed_sym("gettypelist")))
        return object_method(x->owner, jed_sym("gettypelist"), count, types);
    *types = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
    *count = *types ? 1 : 0;
    if (*types) **types = jed_texttype;
    return nullptr;
}

void *jed_getdefext(t_jed *x, char *ext) {
    if (x->owner && zgetfn(x->owner, jed_sym("getdefext")))
        return object_method(x->owner, jed_sym("getdefext"), ext);
    // Writes five bytes with the ending zero, so the caller's buffer must have room for them.
    std::strcpy(ext, ".txt");
    return nullptr;
}

void *jed_getdeftype(t_jed *x, t_fourcc *type) {
    if (x->owner && zgetfn(x->owner, jed_sym("getdeftype")))
        return object_method(x->owner, jed_sym("getdeftype"), type);
    *type = jed_texttype;
    return nullptr;
}

// Looked up for each command and not kept, because jed_updatesyntax may rebuild the text editor in
// between.
JedCodeEditorComponent *jed_codeview(t_jed *x) {
    return x->frame ? x->frame->textEditor->editor.get() : nullptr;
}

// The window's editing commands, each on the code view.
template <void (*act)(t_jed *, JedCodeEditorComponent &)> void *jed_oncodeview(t_jed *x) {
    // A view exists only with a frame, so the functions passed as act can use x->frame without
    // testing it.
    if (JedCodeEditorComponent *view = jed_codeview(x)) act(x, *view);
    return nullptr;
}

// A command that is one call of the code view's own.
template <auto op> void *jed_viewcall(t_jed *x) {
    // What the view's method returns is dropped, so methods with and without a result both fit.
    if (JedCodeEditorComponent *view = jed_codeview(x)) (view->*op)();
    return nullptr;
}

void jed_doclear(t_jed *, JedCodeEditorComponent &v) {
    // Inserting empty text replaces the selection with nothing, which deletes it; without a
    // selection nothing changes.
    v.insertTextAtCaret({});
}
void jed_dofind(t_jed *x, JedCodeEditorComponent &) {
    x->frame->showFindBar(true);
}
void jed_dofindnext(t_jed *x, JedCodeEditorComponent &v) {
    // The search text is read from the find bar at the moment of the command, so finding again
    // also works while the bar is hidden.
    v.findNext(x->frame->findBar.getSearchText());
}
void jed_dofindprev(t_jed *x, JedCodeEditorComponent &v) {
    v.findPrevious(x->frame->findBar.getSearchText());
}
void jed_dofinddone(t_jed *x, JedCodeEditorComponent &) {
    x->frame->showFindBar(false);
}

void *jed_nothing(t_jed *) {
    return nullptr;
}

// Serves two messages and tells them apart by the message name in s. The saving itself is left to
// the window.
void *jed_windsave(t_jed *x, t_symbol *s) {
    if (x->wind)
        object_method(x->wind, s == jed_sym("windsaveas") ? jed_sym("saveas") : jed_sym("save"));
    return nullptr;
}

void jed_free(t_jed *x) {
    // Hiding comes first, while window, frame and owner are still complete.
    if (x->visible && x->wind)
        object_method(x->wind, jed_sym("invis"), static_cast<t_atom_long>(0));
    x->visible = 0;
    // The owner's last chance to get the text, so it must come before the frame is deleted.
    if (x->owner && x->frame && zgetfn(x->owner, jed_sym("edclose"))) {
        const std::string text = x->frame->textEditor->getText().toStdString();
        object_method(x->owner, jed_sym("edclose"), text.c_str(),
                      static_cast<t_atom_long>(text.size()));
    }
    t_object *wind = x->wind;
    // Cleared before the window is freed, so that a message reaching the editor meanwhile finds no
    // window: jed_vis, jed_invis and jed_windsave all test for that.
    x->wind = nullptr;
    if (wind) object_free(wind);
    // The frame is the window's content and therefore goes after the window.
    delete x->frame;
    x->frame = nullptr;
    object_unregister(x);
}

void jed_addattrs(t_class *c) {
    const auto offset = [](auto member) { return static_cast<t_ptr_int>(member); };
    // Attributes with null accessors read and write the field at the given offset directly, so a
    // renamed or retyped field in t_jed needs its line here changed too.
    class_addattr(c, attr_offset_new("dirty", jed_sym("char"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, dirty))));
    class_addattr(c, attr_offset_new("visible", jed_sym("char"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, visible))));
    class_addattr(c, attr_offset_new("scratch", jed_sym("char"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, scratch))));
    class_addattr(c, attr_offset_new("filename", jed_sym("symbol"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, filename))));
    class_addattr(c, attr_offset_new("title", jed_sym("symbol"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, title))));
    class_addattr(c, attr_offset_new("syntax", jed_sym("symbol"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, syntax))));
    // Has a getter but no field: the path is worked out from the name and folder at each reading,
    // which is why the offset is 0.
    class_addattr(c, attr_offset_new("filepath", jed_sym("symbol"), 0, as_method(jed_filepath_get),
                                     nullptr, 0));
    class_addattr(c, attr_offset_new("fontname", jed_sym("symbol"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, fontname))));
    // Setting this stores the unscaled size; the code view shows it once jed_applyfont runs.
    class_addattr(c, attr_offset_new("fontsize", jed_sym("float64"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, fontsize))));
    class_addattr(c, attr_offset_new("fontface", jed_sym("char"), 0, nullptr, nullptr,
                                     offset(offsetof(t_jed, fontface))));
    fontpanel_addclientattributes(c); // the panel's other attributes and commands
    // Both names share the same four doubles, so setting one changes the other.
    for (const char *name : {"rect", "windowrect"})
        class_addattr(c, attr_offset_array_new(name, jed_sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offset(offsetof(t_jed, rect))));
}

void jed_addmethods(t_class *c) {
    struct JedMessage {
        const char *name;
        method fun;
    };
    // Each function's parameters must match what senders of that message pass, as nothing in this
    // table describes them.
    const JedMessage messages[] = {
        {"filename", as_method(jed_filename)},
        {"settext", as_method(jed_settext)},
        {"gettext", as_method(jed_gettext)},
        {"inserttext", as_method(jed_inserttext)},
        {"saveto", as_method(jed_saveto)},
        {"revert", as_method(jed_revert)},
        {"getcomponent", as_method(jed_getcomponent)},
        {"geterrorstatus", as_method(jed_geterrorstatus)},
        {"fontinfochanged", as_method(jed_fontinfochanged)},
        {"errorstatuschanged", as_method(jed_errorstatuschanged)},
        {"getwind", as_method(jed_getwind)},
        {"vis", as_method(jed_vis)},
        {"invis", as_method(jed_invis)},
        {"okclose", as_method(jed_okclose)},
        {"close", as_method(jed_close)},
        {"selectline", as_method(jed_selectline)},
        {"gettypelist", as_method(jed_gettypelist)},
        {"getdefext", as_method(jed_getdefext)},
        {"getdeftype", as_method(jed_getdeftype)},
        {"cut", as_method(jed_viewcall<&JedCodeEditorComponent::cutToClipboard>)},
        {"copy", as_method(jed_viewcall<&JedCodeEditorComponent::copyToClipboard>)},
        {"paste", as_method(jed_viewcall<&JedCodeEditorComponent::pasteFromClipboard>)},
        {"clr", as_method(jed_oncodeview<jed_doclear>)},
        {"selectall", as_method(jed_viewcall<&JedCodeEditorComponent::selectAll>)},
        {"undo", as_method(jed_viewcall<&JedCodeEditorComponent::undo>)},
        {"redo", as_method(jed_viewcall<&JedCodeEditorComponent::redo>)},
        {"find", as_method(jed_oncodeview<jed_dofind>)},
        {"findnext", as_method(jed_oncodeview<jed_dofindnext>)},
        {"findprev", as_method(jed_oncodeview<jed_dofindprev>)},
        {"findnextclicked", as_method(jed_oncodeview<jed_dofindnext>)},
        {"findreturnkeypressed", as_method(jed_oncodeview<jed_dofindnext>)},
        {"findprevclicked", as_method(jed_oncodeview<jed_dofindprev>)},
        {"finddoneclicked", as_method(jed_oncodeview<jed_dofinddone>)},
        {"findselectallclicked", as_method(jed_nothing)},
        {"findtextchanged", as_method(jed_nothing)},
        {"findresults1clicked", as_method(jed_nothing)},
        {"findresults2clicked", as_method(jed_nothing)},
    };
    for (const JedMessage &m : messages)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
    class_addmethod(c, as_method(jed_windsave), "windsave", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jed_windsave), "windsaveas", ATOM_CCALL, 0);
    // Unlike the messages in the table, these give their argument types, which have to agree with
    // the function's parameters.
    class_addmethod(c, as_method(jed_scroll), "scroll", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(jed_seterror), "seterror", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(jed_clearerrors), "clearerrors", ATOM_LISTRESULT, 0);
}

} // namespace

// object_new("nobox", "jed", owner, flags).
static void *jed_newinstance(t_object *owner, t_atom_long flags) {
    return jed_new(owner, flags);
}

void jed_initclass() {
    // jed_new calls this for each editor; the test keeps the class and the preferences from being
    // set up twice.
    if (jed_class) return;
    t_class *c = class_new("jed", as_method(jed_newinstance), as_method(jed_free), sizeof(t_jed),
                           nullptr, ATOM_CCALL, 0);
    jed_addattrs(c);
    jed_addmethods(c);
    class_register(jed_sym("nobox"), c);
    jed_class = c;
    jed_defineprefs();
}

t_symbol *jed_defaultfontname() {
    return jed_sharedfont().name;
}

double jed_defaultfontsize() {
    return jed_sharedfont().size;
}

void jed_applyfont(t_jed *x) {
    if (!x->frame) return;
    int style = juce::Font::plain;
    // Face 3 passes both tests and so sets bold and italic together.
    if (x->fontface == 1 || x->fontface == 3) style |= juce::Font::bold;
    if (x->fontface == 2 || x->fontface == 3) style |= juce::Font::italic;
    // The scale goes into the drawn height only: 12 at a scale of 1.5 draws at 18, while fontsize
    // and the shared record keep 12, so the next editor does not scale it a second time.
    const double height = x->fontsize * jgraphics_getfontscale();
    JedTextEditor &text = *x->frame->textEditor;
    text.editor->setFont(
        juce::Font(juce::String::fromUTF8(x->fontname->s_name), static_cast<float>(height), style));
    // Called directly because a font change leaves the bounds as they were, and JUCE would not lay
    // the component out by itself.
    text.area->resized();
    // Assigning the whole record also sets asked back to null, so the font applied last replaces a
    // family that was still waiting. The face is not shared; new editors start plain.
    jed_sharedfont() = {x->fontname, x->fontsize};
}

t_jed *jed_new(t_object *owner, t_atom_long flags) {
    jed_initclass();
    auto *x = static_cast<t_jed *>(object_alloc(jed_class));
    if (!x) return nullptr;
    object_register(jed_sym("nobox"), symbol_unique(), x);
    x->owner = owner;
    x->filename = x->title = jed_sym("");
    // Needs the owner and file name set just above, since both are used to find the syntax.
    x->syntax = jed_computesyntax(x);
    std::memcpy(x->rect, jed_defaultrect, sizeof x->rect);
    // Built before the window, so that jed_getcomponent already has a frame to hand out when the
    // window is created.
    x->frame = new JedFrameComponent(&x->ob, x->syntax);
    x->frame->setSize(static_cast<int>(x->rect[2]), static_cast<int>(x->rect[3]));
    // jed_applyfont reads fontname without a null test, so it has to be set before that call
    // below.
    x->fontname = jed_sharedfont().name;
    x->fontsize = jed_sharedfont().size;
    x->fontface = 0;
    object_attr_setlong(&x->ob, jed_sym("fontpanel_isfixedwidth"), 1);
    t_atom self;
    atom_setobj(&self, x);
    x->wind =
        static_cast<t_object *>(object_new_typed(jed_sym("nobox"), jed_sym("jwind"), 1, &self));
    jed_applyfont(x);
    // Flags of 1 leave the editor hidden until it gets "vis"; flags of 0 show it at once.
    if (!(flags & 1)) jed_vis(x);
    return x;
}

JedTextEditor &jed_texteditor(t_jed *x) {
    // Needs an editor that still has its frame, as there is no null test here.
    return *x->frame->textEditor;
}

t_jed *jed_openfile_editor(const char *name, t_pathid path) {
    if (!name) return nullptr;
    // Stays 0 if no type is found, and the file is then read as plain bytes.
    t_fourcc type = 0;
    path_patcherfiletype(path, name, &type);
    std::string bytes;
    juce::String text;
    if (type == jed_binarytype) {
        if (!jed_readbinarypatcher(name, path, &bytes)) return nullptr;
    } else if (t_errcode err = jed_readbytes(name, path, &bytes)) {
        error("%s: can't open, error %d", name, static_cast<int>(err));
        return nullptr;
    }
    // Applies to both ways of reading, so a patcher's converted text is checked as well.
    if (!jed_istext(bytes) || !jed_decode(bytes.data(), bytes.size(), &text)) {
        error("%s: can't open, not a text file", name);
        return nullptr;
    }
    // Made only now that the text is ready, so a failed open does not flash an empty window.
    t_jed *x = jed_new(nullptr, 0);
    if (!x) return nullptr;
    // A binary patcher without a text suffix gets an untitled name and no file name, so jed_revert
    // does nothing for it and no suffix selects a syntax.
    if (type == jed_binarytype && !fileformat_istextsuffix(name))
        object_attr_setsym(&x->ob, jed_sym("title"), jwind_nextuntitled());
    else
        jed_filename(x, name, path);
    // Done before setText so that the text goes into the rebuilt editor.
    jed_updatesyntax(x);
    x->frame->textEditor->setText(text);
    x->stamp = jed_filestamp(jed_fullname(name, path));
    return x;
}

t_jed *jed_newtext_editor(t_symbol *title) {
    t_jed *x = jed_new(nullptr, 0);
    // Sets the title alone; the file name stays empty, so the editor belongs to no file yet.
    if (x) object_attr_setsym(&x->ob, jed_sym("title"), title ? title : jed_sym(""));
    return x;
}

t_jed *jed_openbinbuf_editor(t_binbuf *b) {
    std::string text;
    // The text is taken out before an editor is made, and the buffer stays with the caller.
    if (!b || !jed_binbuftext(b, &text)) return nullptr;
    t_jed *x = jed_new(nullptr, 0);
    if (x) x->frame->textEditor->setText(juce::String::fromUTF8(text.c_str()));
    return x;
}
