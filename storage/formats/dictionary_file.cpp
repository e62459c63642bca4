// dictionary files: a dictionary read from a JSON file and written to one.
#include <string>

#include "runtime/system/replacefile.h"
#include "storage/formats/jsonreader_internal.h"
#include "storage/formats/jsonwriter_internal.h"
#include "vek_atom.h"
#include "vek_fileformat.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

// The file's whole text, line endings kept, converted to UTF-8; null when it cannot be read.
t_handle *read_text(const char *filename, t_pathid path, t_errcode *err) {
    t_filehandle *fh = nullptr;
    *err = path_opensysfile(filename, path, &fh, PATH_READ_PERM);
    if (*err != 0) return nullptr;
    t_handle *text = sysmem_newhandle(0);
    if (!text || sysfile_readtextfile(fh, text, 0, 0) != 0) {
        sysmem_freehandle(text);
        text = nullptr;
        *err = -1;
    }
    sysfile_close(fh);
    return text;
}

void report_parse_error(t_jsonreader *reader, const char *filename, const char *text) {
    char description[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader, text, description);
    cpost("dictionary_read error in %s:\n", filename);
    cpost("%s\n", description);
}

// The dictionary that the text holds, or null (any other value is freed).
t_errcode parse_dictionary(const char *filename, t_handle *text, t_dictionary **d) {
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return VEK_ERR_GENERIC;
    const char *data = text->h_data;
    auto length = static_cast<t_ptr_int>(sysmem_handlesize(text));
    t_atom result = {};
    auto err = static_cast<t_errcode>(jsonreader_parse_len(reader, data, length, &result));
    if (err != 0) {
        report_parse_error(reader, filename, data);
    } else if (atomisdictionary(&result)) {
        *d = reinterpret_cast<t_dictionary *>(result.a_value.w_obj);
    } else {
        // A text that holds no complete dictionary is a failure, never a success without one.
        if (result.a_type == ATOM_OBJ) object_free(result.a_value.w_obj);
        err = -1;
    }
    object_free(reader);
    return err;
}

} // namespace

t_errcode dictionary_read(const char *filename, t_pathid path, t_dictionary **d) {
    if (!d) return VEK_ERR_GENERIC;
    *d = nullptr;
    if (!filename) return VEK_ERR_GENERIC;
    t_errcode err = 0;
    t_handle *text = read_text(filename, path, &err);
    if (!text) return err;
    err = parse_dictionary(filename, text, d);
    sysmem_freehandle(text);
    return err;
}

t_errcode dictionary_write(t_dictionary *d, const char *filename, t_pathid path) {
    if (!d || !filename) return VEK_ERR_GENERIC;
    std::string full;
    if (path > 0 || !replacefile_fullname(filename, path, &full)) {
        error("error %d writing %s", -1, filename);
        return VEK_ERR_GENERIC;
    }
    t_handle *text = jsonwriter_text(d);
    t_errcode err = replacefile_writetext(full.c_str(), text, SYSFILE_TEXT_NATIVE);
    if (text) sysmem_freehandle(text);
    if (err != 0) error("error %d writing %s", err, filename);
    return err;
}
