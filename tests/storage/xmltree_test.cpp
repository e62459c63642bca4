// xmltree_test.cpp: the XML document model: children links, values and their text, character
// data, element attributes and the search by tag name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/atoms.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_xmltree.h"

namespace {

// Builds small trees by hand and checks that links, values, character data and attributes stay
// consistent through edits. The document creates a node, which stands outside the tree until it is
// appended; after that it goes with its parent, so a test frees just the nodes it left outside.
// children() checks the links after an edit and value_text() reads a value through its text form.
// The later tests reach the same functions by message and attribute name, where a result comes
// back as a pointer that has to be read as a number.
t_xmltree_node *node(void *x) {
    return static_cast<t_xmltree_node *>(x);
}

// TearDown frees the document and with it what is still linked below, so a test must not free an
// appended node unless that is what it tries.
class XmlTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        doc = static_cast<t_xmltree_document *>(
            object_new(gensym("nobox"), gensym("xmltree_document")));
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override { object_free(doc); }

    t_xmltree_node *element(const char *name) {
        return xmltree_document_createelement(doc, gensym(name));
    }
    t_xmltree_node *root() { return &doc->d_node; }

    // The names of x's children walked by the sibling links, checked against the list.
    std::string children(t_xmltree_node *x) {
        std::string names;
        t_xmltree_node *prev = nullptr;
        t_atom_long i = 0;
        // prev trails one node behind, so each back link is compared with the node just passed.
        // After the loop it holds the end of the walk, or null without children, which the last
        // child must equal.
        for (t_xmltree_node *c = x->n_firstchild; c; prev = c, c = c->n_nextsibling, i++) {
            EXPECT_EQ(c->n_previoussibling, prev);
            EXPECT_EQ(c->n_parent, x);
            EXPECT_EQ(linklist_getindex(x->n_children, i), c);
            names += std::string(names.empty() ? "" : " ") + c->n_name->s_name;
        }
        EXPECT_EQ(x->n_lastchild, prev);
        // A node that has had no child may have no list at all. Where there is one, its size must
        // match the walk, or it would hold nodes that the links do not reach.
        if (x->n_children) {
            EXPECT_EQ(linklist_getsize(x->n_children), i);
        }
        return names;
    }

    std::string value_text(t_xmltree_node *x) {
        // A null pointer asks for a new buffer, which the caller frees; a pointer that is set is
        // taken as the caller's own buffer.
        char *text = nullptr;
        t_atom_long size = 0;
        EXPECT_EQ(xmltree_node_getnodevalasstring(x, &size, &text), 0);
        std::string s = text ? text : "<null>";
        sysmem_freeptr(text);
        return s;
    }

    t_xmltree_document *doc = nullptr;
};

TEST_F(XmlTreeTest, ThreeAppendedChildrenLinkFirstToLast) {
    t_xmltree_node *a = element("a"), *b = element("b"), *c = element("c");
    for (t_xmltree_node *x : {a, b, c})
        EXPECT_EQ(xmltree_node_appendchild(root(), x), 0);
    EXPECT_EQ(children(root()), "a b c");
    // The same links are also offered as attributes by name, and both ways must give the same
    // node.
    EXPECT_EQ(node(object_attr_getobj(&a->n_ob, gensym("nextsibling"))), b);
    EXPECT_EQ(node(object_attr_getobj(&c->n_ob, gensym("previoussibling"))), b);
    EXPECT_EQ(node(object_attr_getobj(root() ? &root()->n_ob : nullptr, gensym("firstchild"))), a);
    // The document's own node stands for the document, so the owner can be compared with root().
    EXPECT_EQ(c->n_ownerdocument, root());
    EXPECT_EQ(xmltree_node_haschildnodes(root()), 1);
    EXPECT_EQ(xmltree_node_haschildnodes(a), 0);
}

// The reference picks the place: right before it when it is a child, at the end when it is null,
// at the front when it belongs elsewhere.
TEST_F(XmlTreeTest, InsertBeforePlacesTheChild) {
    t_xmltree_node *a = element("a"), *b = element("b"), *c = element("c"), *d = element("d");
    xmltree_node_appendchild(root(), b);
    EXPECT_EQ(xmltree_node_insertbefore(root(), c, nullptr), 0); // a null reference appends
    EXPECT_EQ(children(root()), "b c");
    xmltree_node_insertbefore(root(), a, b);
    EXPECT_EQ(children(root()), "a b c");
    t_xmltree_node *stranger = element("x");
    xmltree_node_insertbefore(root(), d, stranger); // not a child: the front
    EXPECT_EQ(children(root()), "d a b c");
    object_free(stranger);
}

TEST_F(XmlTreeTest, RemovedChildrenLeaveNoLinkToFreedNodes) {
    std::vector<t_xmltree_node *> kids;
    for (const char *n : {"a", "b", "c", "d", "e"}) {
        kids.push_back(element(n));
        xmltree_node_appendchild(root(), kids.back());
    }
    EXPECT_EQ(xmltree_node_removechild(root(), kids[2]), 0); // middle
    EXPECT_EQ(children(root()), "a b d e");
    xmltree_node_removechild(root(), kids[0]); // first
    xmltree_node_removechild(root(), kids[4]); // last
    EXPECT_EQ(children(root()), "b d");
    t_xmltree_node *r = element("r");
    // kids keeps its positions while the tree shrinks, so kids[3] is still d, and r takes the
    // place that d had after b.
    EXPECT_EQ(xmltree_node_replacechild(root(), r, kids[3]), 0);
    EXPECT_EQ(children(root()), "b r");
    EXPECT_EQ(xmltree_node_removechild(root(), nullptr), -1);
    // The end links must be cleared with the list, or the next walk would start in nodes that are
    // gone.
    EXPECT_EQ(xmltree_node_removeallchildren(root()), 0);
    EXPECT_EQ(root()->n_firstchild, nullptr);
    EXPECT_EQ(root()->n_lastchild, nullptr);
    EXPECT_EQ(xmltree_node_haschildnodes(root()), 0);
    // A node that has had no child has no list to search, so both calls must return -1 before they
    // look for the child.
    t_xmltree_node *lone = element("lone");
    EXPECT_EQ(xmltree_node_removechild(lone, r), -1); // no children list
    EXPECT_EQ(xmltree_node_replacechild(lone, r, lone), -1);
    object_free(lone);
}

TEST_F(XmlTreeTest, AFreedChildLeavesItsParent) {
    t_xmltree_node *a = element("a"), *b = element("b"), *c = element("c");
    for (t_xmltree_node *x : {a, b, c})
        xmltree_node_appendchild(root(), x);
    // Freeing a child directly, without removechild, must also join its neighbours and take it out
    // of the list; otherwise freeing the document would meet it again.
    object_free(b);
    EXPECT_EQ(children(root()), "a c");
}

TEST_F(XmlTreeTest, InsertingMovesANodeAndNeverMakesACycle) {
    // A node has one parent at a time, so appending c to b takes it from a. Putting b below c
    // would close a loop that a walk down the tree could not leave.
    t_xmltree_node *a = element("a"), *b = element("b"), *c = element("c");
    xmltree_node_appendchild(root(), a);
    xmltree_node_appendchild(root(), b);
    xmltree_node_appendchild(a, c);
    EXPECT_EQ(xmltree_node_appendchild(b, c), 0); // moved from a to b
    EXPECT_EQ(children(a), "");
    EXPECT_EQ(children(b), "c");
    EXPECT_EQ(xmltree_node_appendchild(c, b), -1); // b is above c
    EXPECT_EQ(xmltree_node_appendchild(c, c), -1);
    EXPECT_EQ(xmltree_node_appendchild(c, nullptr), -1);
    // An attribute is a node too, but it belongs to an element's attributes and not among
    // children. As the call refuses it, the test still owns it.
    t_xmltree_node *attr = &xmltree_document_createattribute(doc, gensym("k"))->a_node;
    EXPECT_EQ(xmltree_node_appendchild(c, attr), -1);
    EXPECT_EQ(xmltree_node_appendchild(c, root()), -1);
    object_free(attr);
    // The refused calls must leave the tree as it was, with c neither unlinked nor doubled.
    EXPECT_EQ(children(b), "c");
}

TEST_F(XmlTreeTest, ValuesReadAsTextAndAsAtoms) {
    t_xmltree_node *e = element("e");
    t_atom in[3];
    atom_setlong(&in[0], 1);
    atom_setfloat(&in[1], 2.5);
    atom_setsym(&in[2], gensym("x"));
    EXPECT_EQ(xmltree_node_nodevalue(e, nullptr, 3, in), 0);
    EXPECT_EQ(value_text(e), "1 2.5 x");

    // The value is now set as text; asking for atoms splits it at the blanks and turns the words
    // that are numbers into longs.
    xmltree_node_setnodevalasstring(e, "1 2 3");
    // A null vector asks for a new one, which the test frees below.
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    EXPECT_EQ(xmltree_node_getnodevalue(e, nullptr, &argc, &argv), 0);
    ASSERT_EQ(argc, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(argv[i].a_type, ATOM_LONG);
        EXPECT_EQ(argv[i].a_value.w_long, i + 1);
    }
    sysmem_freeptr(argv);

    t_atom two[2];
    // With a vector given, argc is its capacity on the way in and the number filled on the way
    // out: of the three values two fit, and nothing is allocated.
    argc = 2;
    argv = two;
    EXPECT_EQ(xmltree_node_getnodevalue(e, nullptr, &argc, &argv), 0); // the caller's vector
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(two[1].a_value.w_long, 2);
    // The single-value getter gives the first atom.
    EXPECT_EQ(xmltree_node_getnodevalue_long(e), 1);
    object_free(e);
}

TEST_F(XmlTreeTest, AtomTextForms) {
    t_xmltree_node *e = element("e");
    t_object *other = static_cast<t_object *>(object_new(gensym("nobox"), gensym("xmltree_text")));
    // A float without a fraction keeps its point, so 2 reads as "2." and differs from the long 2.
    // A comma joins the word before it, while a semicolon leaves no mark beyond the blank between
    // its neighbours.
    struct Case {
        std::vector<t_atom> atoms;
        const char *text;
    } cases[] = {
        {{afloat(2)}, "2."},
        {{along(-7), afloat(0.125)}, "-7 0.125"},
        {{asym("a"), amark(ATOM_COMMA), asym("b")}, "a, b"},
        {{amark(ATOM_DOLLAR, 2), adollsym("x")}, "$2 $x"},
        {{asym("a"), amark(ATOM_SEMI), asym("b")}, "a b"},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> atoms = c.atoms;
        xmltree_node_nodevalue(e, nullptr, static_cast<t_atom_long>(atoms.size()), atoms.data());
        EXPECT_EQ(value_text(e), c.text);
    }
    t_atom obj;
    atom_setobj(&obj, other);
    xmltree_node_nodevalue(e, nullptr, 1, &obj); // the value owns the object from here
    // An object is shown by the name of its class.
    EXPECT_EQ(value_text(e), "xmltree_text");
    object_free(e);
}

TEST_F(XmlTreeTest, ValuesAndTheirTextAreBounded) {
    t_xmltree_node *e = element("e");
    // More atoms than a value may hold: the surplus is dropped without an error, so the count ends
    // exactly at the bound.
    std::vector<t_atom> many(5000);
    for (t_atom &a : many)
        atom_setsym(&a, gensym("abcdefghij"));
    xmltree_node_nodevalue(e, nullptr, static_cast<t_atom_long>(many.size()), many.data());
    EXPECT_EQ(e->n_valuecount, XMLTREE_MAX_VALUE_ATOMS);
    std::string text = value_text(e);
    // The text needs room for its final zero, so its length stays below the size. The lower bound
    // shows that the cut comes close to the limit: a word with its blank takes 11 characters,
    // which is less than the 16 allowed.
    EXPECT_LT(text.size(), static_cast<size_t>(XMLTREE_ATOMTEXT_SIZE));
    EXPECT_GT(text.size(), static_cast<size_t>(XMLTREE_ATOMTEXT_SIZE - 16));

    std::string words;
    // These words come in as text and are split on reading, which is a different path from setting
    // atoms; the same bound must hold there.
    for (int i = 0; i < 3000; i++)
        words += "w ";
    xmltree_node_setnodevalasstring(e, words.c_str());
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    xmltree_node_getnodevalue(e, nullptr, &argc, &argv);
    EXPECT_EQ(argc, XMLTREE_MAX_VALUE_ATOMS);
    sysmem_freeptr(argv);

    char small[4];
    char *p = small;
    // Four bytes hold three characters and the final zero, so "abcdef" is cut to "abc". The size
    // comes back as 4, with the zero counted.
    t_atom_long size = sizeof small;
    xmltree_node_setnodevalasstring(e, "abcdef");
    xmltree_node_getnodevalasstring(e, &size, &p);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(size, 4);
    object_free(e);
}

TEST_F(XmlTreeTest, SubstringDataClampsOffsetAndCount) {
    t_xmltree_charnode *t = xmltree_document_createtextnode(doc, "abcde");
    // A negative offset counts as 0, so -2 with a count of 2 gives "ab". An offset past the end
    // falls back to the last character, so 9 gives "e". A count of 10 from 3 stops at the end, and
    // a negative count still returns a buffer, not null.
    struct Case {
        t_atom_long offset, count;
        const char *text;
    } cases[] = {{1, 3, "bcd"}, {3, 10, "de"}, {-2, 2, "ab"}, {9, 5, "e"}, {2, -1, ""}};
    for (const Case &c : cases) {
        char *s = xmltree_charnode_substringdata(t, c.offset, c.count);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.text) << c.offset << " " << c.count;
        sysmem_freeptr(s);
    }
    // A node made from null data has no character to fall back to, so the result is null instead
    // of a buffer.
    t_xmltree_charnode *empty = xmltree_document_createtextnode(doc, nullptr);
    EXPECT_EQ(xmltree_charnode_substringdata(empty, 0, 1), nullptr);
    object_free(empty);
    object_free(t);
}

// Unlike substringdata, the edits do not move a wrong offset into range: they return -1 and leave
// the data alone.
TEST_F(XmlTreeTest, DataEditsRefuseOffsetsOutsideTheData) {
    t_xmltree_charnode *t = xmltree_document_createtextnode(doc, "abc");
    EXPECT_EQ(xmltree_charnode_appenddata(t, "def"), 0);
    EXPECT_EQ(xmltree_charnode_insertdata(t, 0, ">"), 0);
    // ">abcdef" is 7 characters long, so offset 7 is the place after the last one and still
    // allowed; the insertion makes it 8, which puts 9 outside.
    EXPECT_EQ(xmltree_charnode_insertdata(t, 7, "<"), 0); // the end
    EXPECT_STREQ(t->c_data, ">abcdef<");
    EXPECT_EQ(xmltree_charnode_insertdata(t, 9, "x"), -1);
    EXPECT_EQ(xmltree_charnode_insertdata(t, -1, "x"), -1);
    EXPECT_EQ(xmltree_charnode_deletedata(t, 9, 1), -1);
    EXPECT_EQ(xmltree_charnode_deletedata(t, -1, 1), -1);
    // Just the count is cut to fit: from offset 5 the three characters "ef<" go.
    EXPECT_EQ(xmltree_charnode_deletedata(t, 5, 100), 0); // stops at the end
    EXPECT_STREQ(t->c_data, ">abcd");
    EXPECT_EQ(xmltree_charnode_replacedata(t, 1, 2, "XY"), 0);
    EXPECT_STREQ(t->c_data, ">XYcd");
    EXPECT_EQ(t->c_length, 5);
    EXPECT_EQ(object_attr_getlong(&t->c_node.n_ob, gensym("length")), 5);
    // The offset has to be checked before anything is deleted, so a refused replacement does not
    // leave half an edit behind.
    EXPECT_EQ(xmltree_charnode_replacedata(t, 6, 1, "z"), -1);
    EXPECT_STREQ(t->c_data, ">XYcd");
    object_free(t);
}

TEST_F(XmlTreeTest, SetAttributeAddsOnceThenReplaces) {
    t_xmltree_node *e = element("e");
    t_atom v;
    atom_setlong(&v, 5);
    EXPECT_EQ(xmltree_element_setattribute(e, gensym("k"), 1, &v), 0);
    EXPECT_EQ(linklist_getsize(e->n_attributes), 1);
    atom_setsym(&v, gensym("six"));
    // The second call finds the attribute by its name and changes its value, here from a number to
    // a symbol; adding another would leave two with one name, which XML forbids.
    EXPECT_EQ(xmltree_element_setattribute(e, gensym("k"), 1, &v), 0);
    EXPECT_EQ(linklist_getsize(e->n_attributes), 1);
    EXPECT_EQ(xmltree_element_getattribute_sym(e, gensym("k")), gensym("six"));
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    EXPECT_EQ(xmltree_element_getattribute(e, gensym("k"), &argc, &argv), 0);
    EXPECT_EQ(argc, 1);
    sysmem_freeptr(argv);
    EXPECT_EQ(xmltree_element_getattribute(e, gensym("none"), &argc, &argv), -1);

    t_atom_long longs[] = {1, 2, 3}, back[3] = {};
    EXPECT_EQ(xmltree_element_setattribute_long_array(e, gensym("n"), 3, longs), 0);
    // The result is the full count of 3 although the capacity is 2, so a caller can tell that its
    // array was too small.
    EXPECT_EQ(xmltree_element_getattribute_long_array(e, gensym("n"), 2, back), 3);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(back[2], 0); // past the capacity nothing is written
    xmltree_element_setattribute_float(e, gensym("f"), 0.5f);
    EXPECT_FLOAT_EQ(xmltree_element_getattribute_float(e, gensym("f")), 0.5f);
    // A null element or a null name is refused, so callers get -1 and not a crash.
    EXPECT_EQ(xmltree_element_setattribute_long(nullptr, gensym("n"), 1), -1);
    EXPECT_EQ(xmltree_element_setattribute_long(e, nullptr, 1), -1);

    t_xmltree_attribute *k = xmltree_element_getattributenode(e, gensym("k"));
    ASSERT_NE(k, nullptr);
    // k must not be used after this: the search by name no longer finds it, and removing it by
    // name gives -1.
    EXPECT_EQ(xmltree_element_removeattributenode(e, k), 0);
    EXPECT_EQ(xmltree_element_getattributenode(e, gensym("k")), nullptr);
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("k")), -1);
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("n")), 0);
    // Of the three attributes k, n and f, just f is left.
    EXPECT_EQ(linklist_getsize(e->n_attributes), 1);
    object_free(e);
}

TEST_F(XmlTreeTest, ElementsByTagNameListTheNodeBeforeItsDescendants) {
    // outer holds mid and last, and mid holds inner. The search goes down before it goes sideways,
    // so inner comes before last although it lies deeper, and the starting node itself is counted.
    t_xmltree_node *outer = element("x"), *mid = element("y"), *inner = element("x"),
                   *last = element("x");
    xmltree_node_appendchild(root(), outer);
    xmltree_node_appendchild(outer, mid);
    xmltree_node_appendchild(mid, inner);
    xmltree_node_appendchild(outer, last);
    t_linklist *found = xmltree_element_getelementsbytagname(outer, gensym("x"));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(linklist_getsize(found), 3);
    EXPECT_EQ(linklist_getindex(found, 0), outer);
    EXPECT_EQ(linklist_getindex(found, 1), inner);
    EXPECT_EQ(linklist_getindex(found, 2), last);
    // Frees the list alone; the nodes in it still belong to the tree and are searched again below.
    linklist_chuck(found);
    // With no match the result is null and not an empty list, so callers have to check before they
    // ask for a size.
    EXPECT_EQ(xmltree_document_getelementsbytagname(root(), gensym("none")), nullptr);
    found = xmltree_element_getelementsbytagname(mid, gensym("x")); // only below mid
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(linklist_getsize(found), 1);
    linklist_chuck(found);
}

TEST_F(XmlTreeTest, MessagesAnswerLikeTheFunctions) {
    t_xmltree_node *a = node(object_method(doc, gensym("createelement"), gensym("a")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->n_ownerdocument, root());
    // A message returns its number as a pointer: null here is the 0 of success, and the -1 of a
    // refusal has to be cast back to an integer.
    EXPECT_EQ(object_method(doc, gensym("appendchild"), a), nullptr);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(root(), gensym("haschildnodes"))), 1);
    t_xmltree_node *other = element("b");
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(a, gensym("removechild"), other)), -1);
    // The removal was refused because other is not a child of a, so it is still the test's to
    // free.
    object_free(other);
    object_method(a, gensym("setnodevalueasstring"), "v w");
    EXPECT_EQ(value_text(a), "v w");
    EXPECT_EQ(object_attr_getsym(&a->n_ob, gensym("tagname")), gensym("a"));
    EXPECT_EQ(object_attr_getsym(&a->n_ob, gensym("nodetype")), gensym("element"));
    // The link attributes can be read but not set from outside, since changing one alone would
    // leave the parent's list and the siblings out of step.
    EXPECT_NE(object_attr_setobj(&a->n_ob, gensym("parentnode"), nullptr), 0); // links stay
    EXPECT_EQ(a->n_parent, root());
    t_atom v;
    atom_setlong(&v, 4);
    // Setting the attribute goes the same way as setting the value by call and replaces the
    // earlier text.
    object_attr_setvalueof(&a->n_ob, gensym("nodevalue"), 1, &v);
    EXPECT_EQ(value_text(a), "4");
    object_attr_setsym(&doc->d_node.n_ob, gensym("filename"), gensym("f.xml"));
    EXPECT_EQ(doc->d_filename, gensym("f.xml"));
    object_attr_setlong(&doc->d_node.n_ob, gensym("filename"), 3);
    EXPECT_EQ(doc->d_filename, gensym(""));
}

TEST_F(XmlTreeTest, EveryClassIsMadeByName) {
    // names and types run in parallel, and the loop's count of 6 has to grow with them. The nodes
    // are made without a document, so they have no owner and are freed one by one.
    const char *names[] = {"xmltree_document", "xmltree_element", "xmltree_attribute",
                           "xmltree_text",     "xmltree_comment", "xmltree_cdata"};
    const char *types[] = {"document", "element", "attribute", "text", "comment", "cdata"};
    for (int i = 0; i < 6; i++) {
        t_xmltree_node *x = node(object_new(gensym("nobox"), gensym(names[i])));
        ASSERT_NE(x, nullptr) << names[i];
        EXPECT_EQ(x->n_type, gensym(types[i]));
        // A new node has no value in either form, neither text nor atoms, until one is set.
        EXPECT_EQ(x->n_valueform, XMLTREE_VALUE_NONE);
        object_free(x);
    }
}

} // namespace
