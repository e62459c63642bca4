// dictionary tests for message buffers: their atoms are stored as an atom array.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/atoms.h"
#include "vek.h"

namespace {

TEST(DictionaryBinbuf, StoresTheAtomsAsAnAtomArray) {
    t_dictionary *d = dictionary_new();
    t_binbuf *b = binbuf_new();
    // An empty buffer is refused and leaves no key behind.
    EXPECT_EQ(dictionary_appendbinbuf(d, gensym("k"), b), -1);
    EXPECT_EQ(dictionary_hasentry(d, gensym("k")), 0);
    std::string text = "a 1; 2.5";
    char *p = text.data();
    binbuf_text(b, &p, text.size());
    ASSERT_EQ(dictionary_appendbinbuf(d, gensym("k"), b), 0);
    t_atomarray *aa = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("k"), &aa), 0);
    // The text gives four atoms: a, 1, the semicolon and 2.5, so index 2 is the separator.
    ASSERT_EQ(atomarray_getsize(aa), 4);
    t_atom a;
    atomarray_getindex(aa, 2, &a);
    EXPECT_EQ(a.a_type, ATOM_SEMI);
    atomarray_getindex(aa, 3, &a);
    EXPECT_EQ(a.a_value.w_float, 2.5f);
    // The caller still owns the buffer after storing it, and frees it apart from the dictionary.
    object_free(b);
    object_free(d);
}

} // namespace
