// dialogchooser.h: what the open, save and folder dialogs show and how a user answers them. The
// chooser that answers is replaceable: the program shows the toolkit's file chooser, or answers
// from the file named by VEK_TEST_CHOOSER; tests answer as a user would.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "vek_path.h"

// One entry of a dialog's type list: the text shown and its patterns ("*.txt;*.pat").
struct DialogFilter {
    std::string text;
    std::string pattern;
    t_fourcc type = 0; // 0 for the entries of all files and all documents
    bool operator==(const DialogFilter &) const = default;
};

enum class DialogKind { open, save, folder };

struct DialogRequest {
    DialogKind kind = DialogKind::open;
    std::string title;            // empty: the chooser's own title
    std::string folder;           // the full name of the folder it starts in, or empty
    std::string name;             // the file name it proposes (save)
    std::string defaultextension; // appended, without its dot, to a name typed without suffix
    std::vector<DialogFilter> filters;
    size_t selected = 0;         // the filter shown first
    t_fourcc key = 0;            // the folder key the dialog remembers its folder under
    std::vector<t_fourcc> types; // the file types the caller asked for
};

struct DialogAnswer {
    enum class Outcome { chosen, cancelled, failed };
    Outcome outcome = Outcome::cancelled;
    std::string fullname; // the file or folder chosen
    int filter = -1;      // the type the user picked last (save); -1 keeps the one shown first
};

using DialogChooser = std::function<DialogAnswer(const DialogRequest &)>;

// Replaces the chooser the next dialogs ask; an empty one restores the program's own.
void dialog_setchooser(DialogChooser chooser);
// Asks the chooser in force.
DialogAnswer dialog_choose(const DialogRequest &request);
// The toolkit's modal file chooser (not the system's: it looks the same everywhere). Fails when
// the program shows no windows. Main thread only.
DialogAnswer dialog_toolkitchoose(const DialogRequest &request);
// Answers the dialog from line `index` of the file (a full name, or an empty line to cancel);
// a missing line cancels.
DialogAnswer dialog_scriptedchoose(const std::string &file, size_t index);

// The type list of a dialog: "All Files (*.*)" first, then, when wanted and there is more than
// one type, the entry of all the types' suffixes, then one entry per type with suffixes.
std::vector<DialogFilter> dialog_buildfilters(const t_fourcc *types, short count,
                                              bool alldocuments);
// The entry of the type in the list (the second entry when it has none, the first when it is
// alone).
size_t dialog_filterfortype(const std::vector<DialogFilter> &filters, t_fourcc type);
// The name in the file-name field after the user picked another type: its suffix becomes the
// one of the picked entry (see the definition).
std::string dialog_typechangedname(const std::string &name,
                                   const std::vector<DialogFilter> &filters, size_t picked,
                                   const std::string &defaultextension);
