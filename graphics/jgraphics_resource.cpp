// jgraphics resources: the embedded files of modules, kept as a folder of files per module.
#include "graphics/jgraphics_resource.h"

#include <map>
#include <string>

#include "graphics/jgraphics_internal.h"

namespace {

// Looks up a module's resources as files in a folder registered for that module. The loader sets
// the folder first; until then reads for the module fail. Images are decoded from bytes that are
// dropped afterwards, while raw data handed to callers is kept for the life of the process.
constexpr size_t kResourceNameMax = 2047;

std::map<const void *, std::string> &resource_folders() {
    // Allocated once and not deleted, so the map is still there for calls made while the process
    // shuts down.
    static auto *folders = new std::map<const void *, std::string>;
    return *folders;
}

} // namespace

void jgraphics_resource_setfolder(const void *moduleinst, const char *folder) {
    if (folder && *folder)
        resource_folders()[moduleinst] = folder;
    else
        resource_folders().erase(moduleinst);
}

bool jgraphics_resource_read(const void *moduleinst, const char *name, juce::MemoryBlock &out) {
    if (!moduleinst || !name || !*name || std::strlen(name) > kResourceNameMax) return false;
    const auto found = resource_folders().find(moduleinst);
    if (found == resource_folders().end()) return false;
    const juce::String leaf = jgraphics_string(name);
    if (leaf.containsChar('/') || leaf == "." || leaf == "..") return false; // names, not paths
    const juce::File file = juce::File(jgraphics_string(found->second.c_str())).getChildFile(leaf);
    // An empty file counts as missing.
    return file.existsAsFile() && file.loadFileAsData(out) && out.getSize() > 0;
}

t_jsurface *jgraphics_image_surface_create_from_resource(const void *moduleinst, const char *name) {
    juce::MemoryBlock bytes;
    if (!jgraphics_resource_read(moduleinst, name, bytes)) return nullptr;
    return jgraphics_image_surface_create_from_filedata(bytes.getData(), bytes.getSize());
}

t_errcode jgraphics_get_resource_data(const void *moduleinst, const char *name, t_atom_long,
                                      t_atom *, void **data, t_ptr_size *datasize) {
    static auto *kept = new std::map<std::string, juce::MemoryBlock>; // handed-out bytes live on
    juce::MemoryBlock bytes;
    // A failed read also returns VEK_ERR_NONE and leaves data and datasize untouched, so callers
    // must set them beforehand to notice it.
    if (!data || !datasize || !jgraphics_resource_read(moduleinst, name, bytes))
        return VEK_ERR_NONE;
    const std::string key = std::to_string(reinterpret_cast<uintptr_t>(moduleinst)) + "/" + name;
    // The first bytes read for a key stay: a later call reads the file again but returns the
    // stored block, so pointers handed out earlier remain valid.
    const juce::MemoryBlock &stored = kept->try_emplace(key, std::move(bytes)).first->second;
    *data = const_cast<void *>(stored.getData());
    *datasize = stored.getSize();
    return VEK_ERR_NONE;
}
