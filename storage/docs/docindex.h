// docindex.h: the folder indexes of the documentation: for each documentation folder its pages
// with their titles (and, for tutorials, the patcher that belongs to a page), in the order the
// documentation window's related-pages menu lists them.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

// The first bytes of a page that are read for its title and patch elements.
constexpr t_ptr_size kDocindexHeadBytes = 2048;
// The lowest bit of an index's kind: a page's help patcher is found by the page's name.
constexpr t_atom_long kDocindexHelpByName = 1;

struct t_docindex_entry {
    t_symbol *name;  // the file name without the extension
    t_symbol *title; // null when the page has none
    t_symbol *patch; // null when the page names none
};

struct t_docindex {
    std::vector<t_docindex_entry> entries; // sorted by docindex_before
    t_symbol *ext;
    char haspatch; // 1 when an entry names a patcher
    t_atom_long kind;
};

// One row of the indexes made at start-up, in their order.
struct t_docindex_spec {
    const char *folder;
    const char *subfolder;
    const char *ext;
    const char *titleelement; // null: the title is the name
    const char *patchelement; // null: none
    t_atom_long kind;
};

constexpr t_docindex_spec kDocindexSpecs[] = {
    {"vignettes", "intro", ".vekvig.xml", "vignette", nullptr, 0},
    {"vignettes", "core", ".vekvig.xml", "vignette", nullptr, 0},
    {"refpages", "qom-ref", ".vekref.xml", "kvoobject", nullptr, 1},
    {"refpages", "vek-ref", ".vekref.xml", "kvoobject", nullptr, 1},
    {"refpages", "xol-ref", ".vekref.xml", "kvoobject", nullptr, 1},
    {"tutorials", "vek-tut", ".vektut.xml", "chapter", "openfile", 0},
    {"tutorials", "xol-tut", ".vektut.xml", "chapter", "openfile", 0},
    {"tutorials", "qom-tut", ".vektut.xml", "chapter", "openfile", 0},
};

// Indexes the folder "docs"/folder/subfolder of the search path (path_sysnameinpath) and stores
// the index under "folder|subfolder", replacing an older one. 0, or the path system's error when
// a folder is missing (no index is stored then). A folder without pages stores no index.
t_errcode docindex_build(const char *folder, const char *ext, const char *subfolder,
                         const char *titleelement, const char *patchelement, t_atom_long kind);
// Builds every index of kDocindexSpecs in order; a missing folder is skipped.
void docindex_buildall();
// The index stored under the key ("folder|subfolder"), or null. The table owns it.
t_docindex *docindex_find(t_symbol *key);
// Whether any index was stored since start-up (or the last docindex_clear).
bool docindex_hastable();
// Drops every index.
void docindex_clear();

// The index key of a page URL ("docs/refpages/vek-ref/metro.vekref.xml" gives
// "refpages|vek-ref"), or null when the URL holds no ".xml" or too few slashes.
t_symbol *docindex_keyforurl(const char *url);

// Reads the name of the tag that starts at text (up to its ">"): the value of its "name"
// attribute, entities unescaped, and whether it is marked "private" with a number other than 0.
// False when no non-empty name was read.
bool docindex_parsetag(const char *text, std::string &name, bool &isprivate);
// Reads the entry's title and patch from the first bytes of a page; false when the page's title
// tag is marked private (the page is left out of the index).
bool docindex_readhead(const std::string &head, const char *titleelement, const char *patchelement,
                       t_docindex_entry &entry);
// The index order: an entry without title first; "Name N: ..." titles by their whole number N
// when the parts before the number agree; other titles byte-wise.
bool docindex_before(const t_docindex_entry &a, const t_docindex_entry &b);
