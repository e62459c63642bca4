// editor stand-in tests: what the text-editor stand-ins record.
#include <gtest/gtest.h>

#include "tests/doubles/tools_editor.h"
#include "tests/runtime/binbuf_test_support.h"
#include "vek.h"

namespace {

// Checks that, after a reset, opening a buffer and then a file counts two openings and keeps the
// text of one beside the other's name and path.
TEST(EditorStandins, RecordWhatTheyWouldShow) {
    tools_editorreset();
    Binbuf b("a b;");
    jed_openbinbuf(b);
    jed_openfile("x.txt", 5);
    EditorRecord r = tools_editorrecord();
    EXPECT_EQ(r.opened, 2);
    EXPECT_EQ(r.text, "a b;\r\n");
    EXPECT_EQ(r.name, "x.txt");
    EXPECT_EQ(r.path, 5);
}

} // namespace
