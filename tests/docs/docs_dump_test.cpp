// The class registry written out for the reference pages' generator (scripts/refpages.py): every
// built-in class with its attributes (type and attributes of the attribute) and the messages it
// answers. It runs only when VEK_DOCS_DUMP names the file to write, and is skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/registered_classes.h"
#include "vek.h"

namespace {

// The test at the end joins one JSON object for each built-in name out of the strings these
// helpers return. Attributes nest: docsdump_attributes calls docsdump_attrattrs for each
// attribute, which turns the values into text with docsdump_atoms. Names and values pass through
// docsdump_quote before they are written. A name without a class still gets an entry, with an
// empty class text and empty objects.
std::string docsdump_quote(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // A line break becomes a blank, since a JSON string may not contain a raw one.
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

std::string docsdump_atoms(t_atom_long argc, const t_atom *argv) {
    char *text = nullptr;
    t_atom_long size = 0;
    // With a size of 0 and a null pointer, atom_gettext allocates the text itself, so it is copied
    // and then freed here. No atoms, or a failed conversion, give an empty text.
    if (argc <= 0 || atom_gettext(argc, argv, &size, &text, 0) != 0 || !text) return "";
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

// The attributes of one attribute object, as a JSON object of texts.
std::string docsdump_attrattrs(t_object *attr) {
    std::string out = "{";
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(attr, &count, &names);
    for (t_atom_long i = 0; i < count; ++i) {
        // Count and pointer start empty for every name, so that the call allocates a new array,
        // which is freed at the end of the round.
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(attr, names[i], &ac, &av);
        // A size above 1 means that something already follows the opening brace, so a comma is
        // due.
        if (out.size() > 1) out += ", ";
        out += docsdump_quote(names[i]->s_name) + ": " + docsdump_quote(docsdump_atoms(ac, av));
        if (av) sysmem_freeptr(av);
    }
    if (names) sysmem_freeptr(names);
    return out + "}";
}

std::string docsdump_attributes(t_class *c) {
    std::string out = "{";
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    // Without a class or an attribute table the count stays 0 and the result is an empty object.
    if (c && c->c_attributes) hashtab_getkeys(c->c_attributes, &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        auto *attr = reinterpret_cast<t_attribute *>(class_attr_get(c, keys[i]));
        if (!attr) continue;
        if (out.size() > 1) out += ",\n    ";
        out += docsdump_quote(keys[i]->s_name) +
               ": {\"type\": " + docsdump_quote(attr->a_type ? attr->a_type->s_name : "") +
               ", \"attrs\": " + docsdump_attrattrs(&attr->a_ob) + "}";
    }
    if (keys) sysmem_freeptr(keys);
    return out + "}";
}

std::string docsdump_methods(t_class *c) {
    std::string out = "{";
    // The first and last places of the message list are left out: with a count of 5, entries 1, 2
    // and 3 are read. A null class ends the loop at once.
    for (t_atom_long i = 1; c && i < c->c_messcount - 1; ++i) {
        const t_messlist &m = c->c_messlist[i];
        // The same filter as in the test that compares messages with the reference pages; the two
        // should change together.
        if (!m.m_sym || m.m_type[0] == ATOM_CCALL) continue;
        std::string types;
        for (char t : m.m_type) {
            // The type list ends at its first zero. The codes are written as numbers with blanks
            // between them, so codes 1 and 3 give "1 3".
            if (!t) break;
            types += (types.empty() ? "" : " ") + std::to_string(static_cast<int>(t));
        }
        if (out.size() > 1) out += ", ";
        out += docsdump_quote(m.m_sym->s_name) + ": " + docsdump_quote(types);
    }
    return out + "}";
}

TEST(DocsDump, WritesTheRegistryForTheGenerator) {
    const char *file = std::getenv("VEK_DOCS_DUMP");
    if (!file) GTEST_SKIP() << "VEK_DOCS_DUMP names no file";
    std::ofstream out(file);
    out << "{\n";
    bool first = true;
    for (const std::string &name : registered_builtinnames()) {
        t_class *c = registered_class(name);
        out << (first ? "" : ",\n") << docsdump_quote(name)
            << ": {\n  \"class\": " << docsdump_quote(c ? c->c_sym->s_name : "")
            << ",\n  \"ui\": " << (c && class_is_ui(c) ? 1 : 0)
            << ",\n  \"methods\": " << docsdump_methods(c)
            << ",\n  \"attributes\": " << docsdump_attributes(c) << "}";
        first = false;
    }
    out << "\n}\n";
    // Also fails when the file could not be opened, because the stream then stays in its failed
    // state through all the writes.
    EXPECT_TRUE(out.good());
}

} // namespace
