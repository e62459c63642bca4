// docpage.h: reference pages of the documentation folder, found by a class's help name and read
// into the texts the inspector, the explorer and the hover help show: the page's digest and
// description, and the description of each attribute and message the page lists.
#pragma once

#include <string>
#include <vector>

#include "vek_path.h"
#include "vek_types.h"

// The page folder under "docs", the reference subfolders searched in order, and the extension.
constexpr const char *kDocpageFolder = "refpages";
constexpr const char *kDocpageSubfolders[] = {"vek-ref", "xol-ref", "qom-ref"};
constexpr const char *kDocpageExtension = ".vekref.xml";
// The root element every reference page has (the documentation index reads its "name").
constexpr const char *kDocpageRoot = "kvoobject";
// Pages longer than this are refused as damaged rather than read.
constexpr t_ptr_size kDocpageMaxBytes = 1 << 20;

struct t_docpage;

// The file name of a help name's page: "%" and "/" written as "%25" and "%2F".
std::string docpage_filename(t_symbol *helpname);

// Finds the page of the help name in the reference subfolders of the "docs" folder of the search
// path (path_sysnameinpath), then of every other folder named "docs" on the search list: 0 with
// the page's folder and file name (MAX_PATH_CHARS bytes), or -1 when there is none.
t_errcode docpage_locate(t_symbol *helpname, t_pathid *folder, char *filename);

// The page in the file of the folder, read and parsed (free it with docpage_free); null when it
// cannot be read or is damaged: one line names the file, after the XML reader's own lines.
t_docpage *docpage_read(t_pathid folder, const char *filename);

// The page of the help name, read and parsed (free it with docpage_free); null when there is no
// page (nothing posted) or when it cannot be read or is damaged (posted once, naming the file).
t_docpage *docpage_find(t_symbol *helpname);

// The page read from the text (length bytes, no terminator needed); null when it is damaged,
// posted with the file name given for the message.
t_docpage *docpage_parse(const char *text, t_ptr_size length, const char *filename);

void docpage_free(t_docpage *page);

// The texts of a page, white space runs made one blank; the empty symbol when the page has none.
t_symbol *docpage_name(const t_docpage *page);
t_symbol *docpage_digest(const t_docpage *page);
t_symbol *docpage_description(const t_docpage *page);

// The description of the attribute or message the page lists by that name; null when the page
// does not list it, the empty symbol when it lists it without a description.
t_symbol *docpage_attrdescription(const t_docpage *page, t_symbol *attrname);
t_symbol *docpage_messagedescription(const t_docpage *page, t_symbol *selector);

// The lists of a page: its messages, its attributes and the classes it names under "seealsolist".
enum t_docpage_list { DOCPAGE_MESSAGES, DOCPAGE_ATTRIBUTES, DOCPAGE_SEEALSO };
// The names the page lists there, in the page's order, each once (the page owns them; empty for
// a null page).
const std::vector<t_symbol *> &docpage_entries(const t_docpage *page, t_docpage_list list);
