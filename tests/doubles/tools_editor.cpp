// text-editor double: the entry points of ui/codeeditor/jed_open.cpp, recording the text or file
// a text-editor window would show.
#include "tests/doubles/tools_editor.h"

#include <mutex>

namespace {

std::mutex record_lock;
EditorRecord record{0, {}, {}, 0, {}};

} // namespace

// Converts the buffer into a temporary handle owned here. A failed allocation or conversion leaves
// the record as it was, with opened not counted.
void jed_openbinbuf(t_binbuf *b) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    if (!h) return;
    if (binbuf_totext(b, h, &length) == 0) {
        std::lock_guard<std::mutex> guard(record_lock);
        record.opened++;
        // The explicit length means the text needs no terminating zero and keeps embedded ones.
        record.text.assign(h->h_data, length);
    }
    sysmem_freehandle(h);
}

void jed_openfile(const char *name, t_pathid path) {
    std::lock_guard<std::mutex> guard(record_lock);
    record.opened++;
    record.name = name ? name : "";
    record.path = path;
}

void jed_newtext(t_symbol *title) {
    std::lock_guard<std::mutex> guard(record_lock);
    record.opened++;
    // Only the title changes here; text, name and path keep what earlier calls left until the
    // reset.
    record.title = title && title->s_name ? title->s_name : "";
}

EditorRecord tools_editorrecord() {
    std::lock_guard<std::mutex> guard(record_lock);
    return record;
}

void tools_editorreset() {
    std::lock_guard<std::mutex> guard(record_lock);
    record = EditorRecord{0, {}, {}, 0, {}};
}
