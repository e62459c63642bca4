// The reference pages of the documentation folder against the classes a start-up registers: every
// built-in class has a page under its name that reads without a console line, and the page
// describes every attribute the class registers and every message a patch can send it. A binary
// of its own, so that no other test's classes are registered.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "standins/patcher.h"
#include "runtime/host/object.h"
#include "storage/docs/docpage.h"
#include "tests/support/console_capture.h"
#include "tests/support/registered_classes.h"
#include "vek.h"
#include "vek_loading.h"

namespace {

// Messages every box answers for the patcher or its editor: no page lists them.
const std::set<std::string> kRefpagesSystem = {
    "sendbox", "assist",    "preset",    "userconnect", "enable",      "stdargs",  "message",
    "help",    "reference", "openquery", "subpatcher",  "understands", "bfixwidth"};

// What a numbered inlet sends its object: a page describes it with the inlet.
bool refpages_inletselector(const std::string &s) {
    static const std::regex numbered("(in|ft|sm)[1-9]");
    return std::regex_match(s, numbered);
}

class RefPages : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string dir = std::string(VEK_FIXTURES_DIR) + "/../../resources/docs/refpages/vek-ref/";
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0) << dir;
    }
    void TearDown() override { docpage_free(page); }

    // Reads the page of the class name; fails the test when there is none.
    void read(const std::string &classname) {
        docpage_free(page);
        ConsoleCapture console;
        std::string file = docpage_filename(gensym(classname.c_str()));
        page = docpage_read(folder, file.c_str());
        ASSERT_NE(page, nullptr) << file;
        EXPECT_EQ(console.texts(), std::vector<std::string>{}) << file;
    }

    t_pathid folder = 0;
    t_docpage *page = nullptr;
};

TEST_F(RefPages, EveryBuiltInClassHasAPageUnderItsNameWithADigestAndADescription) {
    std::set<std::string> names = registered_builtinnames();
    ASSERT_GT(names.size(), 100u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        read(name);
        if (!page) continue;
        EXPECT_EQ(docpage_name(page), gensym(name.c_str()));
        EXPECT_GT(std::strlen(docpage_digest(page)->s_name), 10u);
        EXPECT_GT(std::strlen(docpage_description(page)->s_name), 20u);
    }
}

TEST_F(RefPages, EveryAttributeAClassRegistersIsDescribed) {
    for (const std::string &name : registered_builtinnames()) {
        t_class *c = registered_class(name);
        if (!c || !c->c_attributes) continue;
        SCOPED_TRACE(name);
        read(name);
        t_atom_long count = 0;
        t_symbol **keys = nullptr;
        hashtab_getkeys(c->c_attributes, &count, &keys);
        for (t_atom_long i = 0; i < count; ++i) {
            t_symbol *text = docpage_attrdescription(page, keys[i]);
            EXPECT_TRUE(text && text->s_name[0]) << "attribute " << keys[i]->s_name;
        }
        if (keys) sysmem_freeptr(keys);
    }
}

TEST_F(RefPages, EveryMessageAPatchCanSendAClassIsDescribed) {
    for (const std::string &name : registered_builtinnames()) {
        t_class *c = registered_class(name);
        if (!c) continue;
        SCOPED_TRACE(name);
        read(name);
        for (t_atom_long i = 1; i < c->c_messcount - 1; ++i) {
            const t_messlist &m = c->c_messlist[i];
            if (!m.m_sym || m.m_type[0] == ATOM_CCALL) continue;
            std::string selector = m.m_sym->s_name;
            if (kRefpagesSystem.count(selector) || refpages_inletselector(selector)) continue;
            t_symbol *text = docpage_messagedescription(page, m.m_sym);
            EXPECT_TRUE(text && text->s_name[0]) << "message " << selector;
        }
    }
}

// What an example's note promises the console shows once it has loaded: each "<b>NAME:
// VALUE</b>" of its text, as "NAME: VALUE".
std::set<std::string> refpages_promised(const std::string &file) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex shown("<b>([A-Za-z0-9_]+: [^<]*)</b>");
    std::set<std::string> out;
    for (std::sregex_iterator i(text.begin(), text.end(), shown), end; i != end; ++i)
        out.insert((*i)[1].str());
    return out;
}

// The lines of print objects among the captured ones, as the console shows them: "NAME: TEXT".
std::set<std::string> refpages_printed(const std::vector<PostedLine> &lines) {
    std::set<std::string> out;
    for (const PostedLine &line : lines) {
        if (!line.object || !object_valid(line.object) ||
            object_classname(line.object) != gensym("print"))
            continue;
        t_symbol *name = nullptr;
        object_method(line.object, gensym("postname"), &name);
        std::string text = line.text;
        text.erase(text.find_last_not_of(' ') + 1);
        out.insert(std::string(name && name->s_name[0] ? name->s_name : "print") + ": " + text);
    }
    return out;
}

// The example patcher of every class (the documentation window opens it beside the page) loads
// as the program opens a file, with no error, warning or bug in the console: its boxes are made
// and its loadbangs run, and what its note says the console shows is printed.
TEST(RefPagesExamples, EveryBuiltInClassHasAnExamplePatcherThatLoadsWithoutErrors) {
    // Boxes that live only inside the program's own windows, which make the parts they show
    // (the inspector window's list, the parameters window's table), and the old name of a table
    // that comes from a plug-in file the program does not ship, have none.
    const std::set<std::string> kWindowOrPlugin = {"inspector", "param_hub_windata", "vtable"};
    const std::string dir = std::string(VEK_FIXTURES_DIR) + "/../../resources/docs/help/";
    for (const std::string &name : registered_builtinnames()) {
        std::string file = docpage_filename(gensym(name.c_str()));
        file = file.substr(0, file.size() - std::strlen(".vekref.xml")) + ".vekhelp";
        SCOPED_TRACE(file);
        if (kWindowOrPlugin.count(name)) {
            EXPECT_FALSE(std::filesystem::exists(dir + file));
            continue;
        }
        t_pathid path = 0;
        char filename[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_frompathname((dir + file).c_str(), &path, filename), 0);
        ConsoleCapture console;
        t_object *p = fileload(filename, path);
        EXPECT_NE(p, nullptr);
        std::vector<std::string> faults;
        for (const PostedLine &line : console.lines())
            if (line.kind != 0) faults.push_back(line.text);
        EXPECT_EQ(faults, std::vector<std::string>{});
        const std::set<std::string> printed = refpages_printed(console.lines());
        for (const std::string &promise : refpages_promised(dir + file))
            EXPECT_TRUE(printed.count(promise)) << promise;
        patcher_freeshown();
        if (p && object_valid(p)) object_free(p);
    }
}

} // namespace
