// xmldocument_test.cpp: reading XML text into documents, the fixed write layout byte for byte
// (checked by xmllint), encodings, parse errors and hostile texts, and the console outline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/doubles/storage_dialogs.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_xmltree.h"

namespace {

// Turns XML text into document nodes and back, and compares the written bytes with a layout fixed
// to the tab. A text enters through readbuffer() or readfile(), the nodes are looked at in doc,
// and written() gives the bytes that the writer put into the temporary folder, which xmllint may
// check as well. Messages are caught by a ConsoleCapture, which has to exist before the call that
// posts them. This declaration, with its blank line, heads the output when the document has a
// header; otherwise it is left out.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n";

// The fixture is built anew for each test, so nodes, file names and encodings do not leak from one
// to the next. A test that needs a second document makes it with newdoc() and frees it itself.
class XmlDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        doc = newdoc();
        ASSERT_NE(doc, nullptr);
        ASSERT_FALSE(tmp.root().empty());
    }
    void TearDown() override {
        object_free(doc);
        // The choice for the file dialogs lives outside the fixture: it is cleared here so that a
        // later test starts with a dialog that is cancelled.
        storage_dialogchoose({{}, 0, 0});
    }

    static t_xmltree_document *newdoc() {
        return static_cast<t_xmltree_document *>(
            object_new(gensym("nobox"), gensym("xmltree_document")));
    }
    // The size goes along with the text, so a buffer may hold zero bytes, as the UTF-16 case
    // needs.
    t_errcode readbuffer(const std::string &text, t_xmltree_document *d = nullptr) {
        return xmltree_document_readbuffer(d ? d : doc, text.data(),
                                           static_cast<t_ptr_int>(text.size()));
    }
    t_errcode readfile(const std::string &name, t_xmltree_document *d = nullptr) {
        t_atom a;
        atom_setsym(&a, gensym(tmp.full(name).c_str()));
        return xmltree_document_read(d ? d : doc, gensym("read"), 1, &a);
    }
    // Writes the document to the file and returns its bytes.
    std::string written(const std::string &name = "out.xml", t_xmltree_document *d = nullptr) {
        t_atom a;
        atom_setsym(&a, gensym(tmp.full(name).c_str()));
        EXPECT_EQ(xmltree_document_write(d ? d : doc, gensym("write"), 1, &a), 0);
        return tmp.read(name);
    }
    bool xmllint_accepts(const std::string &name) {
        // The quotes keep a path with blanks in one piece. The exit status decides alone, so a
        // machine without xmllint gives false too.
        std::string command = "xmllint --noout '" + tmp.full(name) + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    t_xmltree_node *first() { return doc->d_node.n_firstchild; }
    // The cast is unchecked: x has to be a text, comment or CDATA node, not an element.
    static const char *data(const t_xmltree_node *x) {
        return reinterpret_cast<const t_xmltree_charnode *>(x)->c_data;
    }

    TempFolder tmp;
    t_xmltree_document *doc = nullptr;
};

TEST_F(XmlDocumentTest, TheExampleIsWrittenInTheFixedLayout) {
    xmltree_document_createheader(doc, gensym("utf-8"));
    t_xmltree_element *a = xmltree_document_createelement(doc, gensym("a"));
    xmltree_element_setattribute_long(a, gensym("b"), 1);
    xmltree_node_appendchild(&doc->d_node, a);
    xmltree_node_appendchild(a, xmltree_document_createelement(doc, gensym("c")));
    xmltree_node_appendchild(a, &xmltree_document_createtextnode(doc, "x & y")->c_node);
    // An element without content closes in its own tag after a blank, while text takes a line of
    // its own, indented like a sibling element.
    EXPECT_EQ(written(), std::string(kDeclaration) + "<a b=\"1\">\n\t<c />\n\tx &amp; y\n</a>\n");
    EXPECT_TRUE(xmllint_accepts("out.xml"));
    // Writing leaves the full path as it was given; reading leaves just the file's own name, as
    // the test of line ends shows.
    EXPECT_EQ(doc->d_filename, gensym(tmp.full("out.xml").c_str()));
}

TEST_F(XmlDocumentTest, ADeclarationInCapitalsIsDroppedOnWrite) {
    tmp.write("in.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xe9</a>\n");
    EXPECT_EQ(readfile("in.xml"), 0);
    // The declaration is not kept, so the document falls back to utf-8: the single byte e9 comes
    // in as c3 a9 and goes out as those two bytes, with no header to say otherwise.
    EXPECT_EQ(doc->d_declared, 0);
    EXPECT_EQ(doc->d_encoding, gensym("utf-8"));
    EXPECT_STREQ(data(first()->n_firstchild), "caf\xc3\xa9"); // expat hands over UTF-8
    EXPECT_EQ(written(), "<a>\n\tcaf\xc3\xa9\n</a>\n");
    EXPECT_TRUE(xmllint_accepts("out.xml"));
}

// The euro sign does not fit iso-8859-1, and us-ascii holds neither character. Both must still
// come back, so the writer has to put what the encoding lacks in a form that a reader restores.
TEST_F(XmlDocumentTest, DeclaredEncodingsWriteAndReadBack) {
    for (const char *encoding : {"utf-16", "iso-8859-1", "us-ascii"}) {
        t_xmltree_document *d = newdoc();
        xmltree_document_createheader(d, gensym(encoding));
        ASSERT_EQ(d->d_declared, 1);
        t_xmltree_element *e = xmltree_document_createelement(d, gensym("e"));
        xmltree_element_setattribute_sym(e, gensym("k"), gensym("\xc3\xa9\xe2\x82\xac"));
        xmltree_node_appendchild(&d->d_node, e);
        xmltree_node_appendchild(
            e, &xmltree_document_createtextnode(d, "\xc3\xa9 \xe2\x82\xac")->c_node);
        std::string name = std::string(encoding) + ".xml";
        // The returned bytes differ by encoding and are not compared; xmllint and the reading back
        // judge the file.
        written(name, d);
        EXPECT_TRUE(xmllint_accepts(name)) << encoding;
        t_xmltree_document *back = newdoc();
        EXPECT_EQ(readfile(name, back), 0) << encoding;
        EXPECT_EQ(back->d_encoding, gensym(encoding));
        t_xmltree_node *be = back->d_node.n_firstchild;
        ASSERT_NE(be, nullptr);
        // The line feeds and the tab that the layout put around the text are part of it after
        // reading: blanks are trimmed on writing, not here.
        EXPECT_STREQ(data(be->n_firstchild), "\n\t\xc3\xa9 \xe2\x82\xac\n") << encoding;
        EXPECT_EQ(xmltree_element_getattribute_sym(be, gensym("k")),
                  gensym("\xc3\xa9\xe2\x82\xac"));
        object_free(back);
        object_free(d);
    }
}

// Nodes hold UTF-8 whatever the document's own encoding is. If the bytes c3 a9 were taken for two
// Latin-1 characters, they would grow to the four bytes c3 83 c2 a9.
TEST_F(XmlDocumentTest, TextReadIntoADocumentOfAnotherEncodingIsNotConvertedTwice) {
    xmltree_document_createheader(doc, gensym("iso-8859-1"));
    ASSERT_EQ(readbuffer("<a n=\"\xc3\xa9\">\xc3\xa9</a>"), 0);
    EXPECT_STREQ(data(first()->n_firstchild), "\xc3\xa9");
    EXPECT_EQ(xmltree_element_getattribute_sym(first(), gensym("n")), gensym("\xc3\xa9"));
}

TEST_F(XmlDocumentTest, BlankLinesInTextCollapse) {
    ASSERT_EQ(readbuffer("<a><b>\n\n   one  \t\n\n\n\ttwo\r\n \n</b><c>  \n\t </c></a>"), 0);
    // Each line of text loses the blanks at both its ends, and lines left with nothing are
    // dropped. The element c keeps separate start and end tags because it still has a text child,
    // though a blank one.
    EXPECT_EQ(written(), "<a>\n\t<b>\n\t\tone\n\t\ttwo\n\t</b>\n\t<c>\n\t</c>\n</a>\n");
}

// expat hands over character data in pieces, for instance around entities and line ends. The
// pieces must be joined to one node, or the writer would put each on its own line; the long run of
// letters adds to the pieces.
TEST_F(XmlDocumentTest, CharacterDataSplitByTheParserEndsInOneTextNode) {
    std::string big(10000, 'z');
    ASSERT_EQ(readbuffer("<a>one &amp; two\nthree&lt;" + big + "</a>"), 0);
    t_xmltree_node *a = first();
    ASSERT_NE(a->n_firstchild, nullptr);
    // The same node as first and last child proves that there is just one.
    EXPECT_EQ(a->n_firstchild, a->n_lastchild);
    EXPECT_EQ(std::string(data(a->n_firstchild)), "one & two\nthree<" + big);
}

TEST_F(XmlDocumentTest, ElementsAttributesCommentsAndSectionsRoundTrip) {
    // The text is already in the writer's layout, so reading and writing it must give the same
    // bytes, and whatever the nodes lose shows up as a difference.
    const std::string text = std::string(kDeclaration) +
                             "<?app go now?>\n\n"
                             "<r q=\"&quot;a&amp;b&lt;c&gt;\" z=\"2\">\n"
                             "\t<!-- note -->\n"
                             "\t<![CDATA[a <raw> & b]]>\n"
                             "\t<e />\n"
                             "\ttext\n"
                             "</r>\n";
    tmp.write("in.xml", text);
    ASSERT_EQ(readfile("in.xml"), 0);
    EXPECT_EQ(doc->d_declared, 1);
    // The instruction is no child node: the document keeps it as a target and the rest after the
    // first blank, which is why first() still finds r.
    EXPECT_EQ(doc->d_target, gensym("app"));
    EXPECT_EQ(doc->d_data, gensym("go now"));
    t_xmltree_node *r = first();
    t_xmltree_attribute *q = xmltree_element_getattributenode(r, gensym("q"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->a_specified, 1);
    EXPECT_STREQ(q->a_node.n_valuetext, "\"a&b<c>");
    t_linklist *sections = xmltree_element_getelementsbytagname(r, gensym("cdata"));
    ASSERT_NE(sections, nullptr);
    EXPECT_STREQ(data(static_cast<t_xmltree_node *>(linklist_getindex(sections, 0))),
                 "a <raw> & b");
    // Frees the list but not the nodes in it, which the document owns and writes next.
    linklist_chuck(sections);
    EXPECT_EQ(written(), text);
    EXPECT_TRUE(xmllint_accepts("out.xml"));
}

// A reader turns a raw tab, line feed or carriage return of an attribute value into a space:
// they are written as character references and read back as themselves.
TEST_F(XmlDocumentTest, BlanksInAttributeValuesReadBackUnchanged) {
    t_xmltree_element *e = xmltree_document_createelement(doc, gensym("e"));
    xmltree_node_appendchild(&doc->d_node, e);
    t_atom v;
    atom_setsym(&v, gensym("a\tb\nc\rd e"));
    ASSERT_EQ(xmltree_element_setattribute(e, gensym("k"), 1, &v), 0);
    // 9, 10 and 13 are the codes of tab, line feed and carriage return. The plain space needs no
    // reference, as a reader leaves it alone.
    EXPECT_EQ(written(), "<e k=\"a&#9;b&#10;c&#13;d e\" />\n");
    t_xmltree_document *back = newdoc();
    ASSERT_EQ(readfile("out.xml", back), 0);
    t_xmltree_attribute *k =
        xmltree_element_getattributenode(back->d_node.n_firstchild, gensym("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->a_node.n_valuetext, "a\tb\nc\rd e");
    object_free(back);
}

TEST_F(XmlDocumentTest, ASectionEndInsideCdataIsSplitOverTwoSections) {
    t_xmltree_element *e = xmltree_document_createelement(doc, gensym("e"));
    xmltree_node_appendchild(&doc->d_node, e);
    xmltree_node_appendchild(e, &xmltree_document_createcdatasection(doc, "x]]>y")->c_node);
    // A section cannot hold its own end mark, so the data is cut after the second bracket: the
    // first section holds x]] and the second >y, which together still spell x]]>y.
    EXPECT_EQ(written(), "<e>\n\t<![CDATA[x]]]]><![CDATA[>y]]>\n</e>\n");
    EXPECT_TRUE(xmllint_accepts("out.xml"));
}

TEST_F(XmlDocumentTest, AParseErrorPostsItsLineAndKeepsTheNodesRead) {
    ConsoleCapture console;
    EXPECT_EQ(readbuffer("<a>\n<b/>\n  <c></d> tail\n</a>\n"), -1);
    std::vector<std::string> texts = console.texts();
    ASSERT_EQ(texts.size(), 2u);
    // The first two lines take 4 and 5 bytes, the indent 2 and <c> 3, so </d> starts at byte 14.
    // expat stops at its name, byte 16, and the line message shows the text from there on.
    EXPECT_EQ(texts[0],
              "xmltree_document: error reading buffer at byte offset 16 / mismatched tag");
    EXPECT_EQ(texts[1], "line (3): d> tail");
    EXPECT_EQ(console.lines()[1].kind, 1);
    // The elements opened before the error stay in the document; c, whose end tag was not found,
    // is written as an empty element.
    EXPECT_EQ(written(), "<a>\n\t<b />\n\t<c />\n</a>\n");
}

TEST_F(XmlDocumentTest, AFileErrorNamesTheFile) {
    tmp.write("bad.xml", "<a>\n<b>\n</a>");
    ConsoleCapture console;
    EXPECT_EQ(readfile("bad.xml"), -1);
    ASSERT_FALSE(console.texts().empty());
    // Two lines of 4 bytes and the two characters </ lead to byte 10, the name a that does not
    // match the open b.
    EXPECT_EQ(console.texts()[0], "xmltree_document: error reading file " + tmp.full("bad.xml") +
                                      " at byte offset 10 / mismatched tag");
    EXPECT_EQ(readfile("missing.xml"), -1);
}

TEST_F(XmlDocumentTest, HostileTextsGiveAnErrorNeverACrash) {
    // 600 elements that are not closed: the text is an error in itself, and whatever nodes it
    // leaves must still be written and freed.
    std::string deep;
    for (int i = 0; i < 600; i++)
        deep += "<d>";
    // One a holds 10 letters, b 100, c 1000 and d 10000, so the three references stand for 30000.
    // The read succeeds because references in content are left out instead of expanded.
    const std::string laughs = "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><l>&d;&d;&d;</l>";
    std::string bomb = "<!DOCTYPE l [<!ENTITY e0 \"laugh\">";
    // Each entity repeats the one before ten times, so e9 stands for 1000000000 copies of a
    // five-letter word.
    for (int i = 1; i <= 9; i++) {
        bomb += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; k++)
            bomb += "&e" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><l a=\"&e9;\"/>"; // attribute values expand: the amplification limit stops it
    // A passwd file normally holds an entry for root, which is how a loaded file would show in the
    // output. The reference is passed over without an error.
    const std::string external = "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                 "<x>&e;</x>";
    struct Case {
        std::string text;
        t_errcode result;
    } cases[] = {{"", -1},        {"<", -1},        {"<a", -1},          {"<a b='1>", -1},
                 {"<a></b>", -1}, {"<a/><b/>", -1}, {"\x01", -1},        {deep, -1},
                 {laughs, 0},     {external, 0},    {"<a>&#0;</a>", -1}, {bomb, -1}};
    for (const Case &c : cases) {
        ConsoleCapture console;
        t_xmltree_document *d = newdoc();
        EXPECT_EQ(readbuffer(c.text, d), c.result) << c.text.substr(0, 40);
        // This expects the write to succeed after a failed read too: an error must leave a
        // document that can still be used.
        std::string text = written("hostile.xml", d);
        EXPECT_EQ(text.find("root:"), std::string::npos); // no external entity is loaded
        EXPECT_EQ(text.find("aaaa"), std::string::npos);  // nor an internal one expanded
        object_free(d);
    }
}

// The text in UTF-16 with its byte-order mark, big-endian; every byte is one Latin-1 character.
std::string utf16(const std::string &latin1) {
    std::string out = "\xfe\xff";
    // The zero byte is made as a string of length one, because the literal "\0" would count as
    // empty and add nothing.
    for (char c : latin1)
        out += std::string(1, '\0') + c;
    return out;
}

// expat takes the letters U+00AA, U+00B5 and U+00BA in the names of ISO-8859-1 and UTF-16 texts,
// though XML 1.0 names never hold them and it refuses them in UTF-8: no writing of such a name
// would read back, so the reader refuses them wherever a name stands. The other letters of that
// range read, write and read back.
TEST_F(XmlDocumentTest, NamesOnlyExpatsLatin1TableTakesAreRefused) {
    const std::string capitals = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const std::string declared = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
    // The declaration takes 43 bytes and the first refused tag 10, hence 53. The instruction is
    // refused where it starts, at 43. In UTF-16 the same tag takes 20 bytes after the 2 of the
    // mark, hence 22.
    struct Case {
        std::string text;
        std::string name;
        int offset; // where expat stands: after a refused tag, at a refused instruction
    } cases[] = {{capitals + "<a \xba=\"1\"/>", "\xc2\xba", 53},
                 {declared + "<a\xaa/>", "a\xc2\xaa", 48},
                 {capitals + "<r><x\xb5y/></r>", "x\xc2\xb5y", 52},
                 {declared + "<?t\xba x?><a/>", "t\xc2\xba", 43},
                 {utf16("<a \xba=\"1\"/>"), "\xc2\xba", 22}};
    for (const Case &c : cases) {
        ConsoleCapture console;
        t_xmltree_document *d = newdoc();
        EXPECT_EQ(readbuffer(c.text, d), -1) << c.name;
        std::vector<std::string> texts = console.texts();
        ASSERT_EQ(texts.size(), 3u) << c.name;
        // The name is reported first, in UTF-8 whatever the text's encoding was. The reader then
        // stops expat, which shows as an ordinary parse error.
        EXPECT_EQ(texts[0], "xmltree_document: " + c.name + " is not an XML name");
        EXPECT_EQ(texts[1], "xmltree_document: error reading buffer at byte offset " +
                                std::to_string(c.offset) + " / parsing aborted");
        EXPECT_EQ(d->d_hasinstruction, 0);
        object_free(d);
    }
    // The rule is for names alone: the three letters pass in a value and in text. The byte b7 is a
    // middle dot, which may stand inside a name but not begin it.
    ASSERT_EQ(readbuffer(capitals + "<\xe9 \xc0\xb7=\"\xaa\xb5\xba\">\xba</\xe9>"), 0);
    const std::string text = "<\xc3\xa9 \xc3\x80\xc2\xb7=\"\xc2\xaa\xc2\xb5\xc2\xba\">\n"
                             "\t\xc2\xba\n</\xc3\xa9>\n";
    EXPECT_EQ(written(), text);
    t_xmltree_document *back = newdoc();
    ASSERT_EQ(readfile("out.xml", back), 0);
    EXPECT_EQ(written("again.xml", back), text);
    object_free(back);
}

TEST_F(XmlDocumentTest, ReadbufferAppendsAndReadReplaces) {
    ASSERT_EQ(readbuffer("<a/>"), 0);
    std::string withzero("<b/>", 5); // a final zero byte is not part of the text
    ASSERT_EQ(readbuffer(withzero), 0);
    // Two buffers leave two top elements side by side, which a single text could not hold; the
    // later file read clears both.
    EXPECT_EQ(written(), "<a />\n<b />\n");
    tmp.write("in.xml", "<c/>");
    ASSERT_EQ(readfile("in.xml"), 0);
    EXPECT_EQ(written(), "<c />\n");
    EXPECT_EQ(xmltree_document_readbuffer(doc, nullptr, 1), -1);
}

TEST_F(XmlDocumentTest, FilesAreReadWithLineFeedLineEnds) {
    tmp.write("crlf.xml", "<a k=\"1\">\r\none\r\ntwo\r</a>");
    ASSERT_EQ(readfile("crlf.xml"), 0);
    // A pair of carriage return and line feed becomes one line feed, and so does a lone carriage
    // return.
    EXPECT_STREQ(data(first()->n_firstchild), "\none\ntwo\n");
    EXPECT_EQ(doc->d_filename, gensym("crlf.xml"));
}

TEST_F(XmlDocumentTest, DialogsCancelOrGiveTheChosenFile) {
    readbuffer("<a/>");
    EXPECT_EQ(xmltree_document_write(doc, gensym("write"), 0, nullptr), 0); // cancelled
    EXPECT_EQ(doc->d_filename, gensym(""));
    // Without a file argument the dialog is asked. Cancelling is an error for a read, though a
    // cancelled write returns 0.
    EXPECT_EQ(xmltree_document_read(doc, gensym("read"), 0, nullptr), -1);
    t_pathid folder = 0;
    char name[MAX_PATH_CHARS];
    // Splits the path into the folder and file name that the dialog is to answer with; the file
    // need not exist yet.
    ASSERT_EQ(path_frompotentialpathname(tmp.full("chosen.xml").c_str(), &folder, name), 0);
    storage_dialogchoose({name, folder, 0});
    EXPECT_EQ(xmltree_document_write(doc, gensym("write"), 0, nullptr), 0);
    EXPECT_EQ(tmp.read("chosen.xml"), "<a />\n");
    t_xmltree_document *back = newdoc();
    EXPECT_EQ(xmltree_document_read(back, gensym("read"), 0, nullptr), 0);
    EXPECT_EQ(back->d_node.n_firstchild->n_name, gensym("a"));
    object_free(back);
}

TEST_F(XmlDocumentTest, PrintPostsAnOutline) {
    readbuffer("<a k=\"v\"><b/>text<!--c--></a>");
    ConsoleCapture console;
    xmltree_document_print(doc);
    // Each level is indented by four blanks. Text and comments appear by their kind, not by their
    // data, and an element with children gets a closing line.
    std::vector<std::string> expected = {"<a k=\"v\">", "    <b />", "    <text />",
                                         "    <comment />", "</a>"};
    EXPECT_EQ(console.texts(), expected);
}

TEST_F(XmlDocumentTest, UnescapeReplacesTheFourEntities) {
    t_ptr_int length = 0;
    char *s = xmltree_unescape("&lt;a b=&quot;1&quot;&gt; &amp;amp;", &length);
    ASSERT_NE(s, nullptr);
    // The text is replaced in one pass: &amp;amp; becomes &amp; and is not looked at again. The
    // length counts the 9 characters of the tag, a blank and the 5 of &amp;.
    EXPECT_STREQ(s, "<a b=\"1\"> &amp;");
    EXPECT_EQ(length, 15);
    sysmem_freeptr(s);
    // Null means that nothing was replaced, so the caller goes on with its own text and has
    // nothing to free; &apos; is not among the four.
    EXPECT_EQ(xmltree_unescape("plain &apos;", &length), nullptr);
    EXPECT_EQ(xmltree_unescape("", &length), nullptr);
}

TEST_F(XmlDocumentTest, NodeWriteWritesOneSubtree) {
    readbuffer("<a><b x=\"1\"/></a>");
    t_filehandle *f = nullptr;
    ASSERT_EQ(path_createsysfile(tmp.full("node.xml").c_str(), 0, 0, &f), 0);
    // The depth of 2 gives the two tabs, though the node lies just one level below the top. The
    // file handle stays the caller's to close.
    EXPECT_EQ(xmltree_node_write(first()->n_firstchild, f, 2), 0);
    sysfile_close(f);
    EXPECT_EQ(tmp.read("node.xml"), "\t\t<b x=\"1\" />\n");
}

} // namespace
