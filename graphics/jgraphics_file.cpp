// jgraphics file names: full names of image and drawing files, copying collective members out.
#include "graphics/jgraphics_file.h"

#include "vek_pathfile.h"
#include "vek_post.h"

namespace {
constexpr size_t kNameMax = 2047; // file names are cut to this many characters
}

GraphicsFile::GraphicsFile(const char *filename, t_pathid path, const char *who) {
    std::string name(filename ? filename : "");
    if (name.size() > kNameMax) name.resize(kNameMax);
    if (path > 0) {
        char temp[MAX_PATH_CHARS] = {};
        if (path_copytotempfile(path, name.c_str(), &temppath_, temp)) {
            error("%s: unable to write temp file", who);
            copyfailed_ = true;
            return;
        }
        tempname_ = temp;
        name = temp;
        path = temppath_;
    }
    name_ = name;
    path_ = path;
    char full[MAX_PATH_CHARS] = {};
    char conformed[MAX_PATH_CHARS] = {};
    if (path_topathname(path, name.c_str(), full) ||
        path_nameconform(full, conformed, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE))
        return;
    fullname_ = conformed;
}

GraphicsFile::~GraphicsFile() {
    if (!tempname_.empty()) path_deletefile(tempname_.c_str(), temppath_);
}
