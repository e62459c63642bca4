// plug-in host wrapper: the class "jpluginwrapper", which loads one audio plug-in through the
// toolkit's plug-in formats and serves it to outside code: audio and MIDI, parameters and
// programs, the owner's transport and parameter notices.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The bundled LV2 host library, which the toolkit's LV2 format is built on, lists the plug-ins
// of a bundle folder.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#include <lilv/lilv.h>
#pragma GCC diagnostic pop

#include "objects/jpluginwrapper_internal.h"
#include "objects/objects_init.h"
#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_obex.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr double kInitialSampleRate = 44100.0;
constexpr int kInitialBlockSize = 512;
constexpr t_atom_long kNoIndex = -1;
constexpr t_atom_long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
constexpr t_atom_long kRefValues = 2; // hash-table values that are plain numbers

t_class *g_class = nullptr;

// The program's one format manager with the toolkit's formats, made on first use and kept to
// the end of the process, when the LV2 format removes its folder of resources. The formats
// listen for messages: a process without the toolkit's message manager (a headless one) gets
// one, and it goes again with the manager.
class FormatManagerHolder {
  public:
    FormatManagerHolder()
        : ownsmessages_(juce::MessageManager::getInstanceWithoutCreating() == nullptr) {
        juce::MessageManager::getInstance();
        manager_ = std::make_unique<juce::AudioPluginFormatManager>();
        manager_->addDefaultFormats();
    }
    ~FormatManagerHolder() {
        manager_.reset();
        if (ownsmessages_) juce::MessageManager::deleteInstance();
    }
    FormatManagerHolder(const FormatManagerHolder &) = delete;
    FormatManagerHolder &operator=(const FormatManagerHolder &) = delete;
    juce::AudioPluginFormatManager &manager() { return *manager_; }

  private:
    bool ownsmessages_;
    std::unique_ptr<juce::AudioPluginFormatManager> manager_;
};

juce::AudioPluginFormatManager &formatmanager() {
    static FormatManagerHolder holder;
    return holder.manager();
}

// A translated message filled with its texts: each "%s" takes the next text, nothing else is a
// directive, so a translation cannot make the message read arguments it was not given.
std::string message(const char *text, std::initializer_list<const char *> args) {
    const char *fmt = text;
    if (translation_hooks().gensym_tr)
        if (t_symbol *tr = translation_hooks().gensym_tr(text)) fmt = tr->s_name;
    std::string out;
    auto next = args.begin();
    for (const char *p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next != args.end()) {
            out += *next ? *next : "";
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

juce::AudioPluginFormat *findformat(t_symbol *name) {
    if (!name) return nullptr;
    auto &manager = formatmanager();
    for (int k = 0; k < manager.getNumFormats(); ++k) {
        juce::AudioPluginFormat *f = manager.getFormat(k);
        if (f && f->getName() == juce::String::fromUTF8(name->s_name)) return f;
    }
    return nullptr;
}

// The plug-in file as a toolkit file; none for an unknown path or a name that does not resolve.
juce::File pluginfile(const char *filename, short path) {
    char full[MAX_PATH_CHARS];
    char native[MAX_PATH_CHARS];
    if (!filename || path_topotentialname(path, filename, full, 0) != 0) return {};
    if (path_nameconform(full, native, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0) return {};
    if (native[0] != '/') return {};
    return juce::File(juce::String::fromUTF8(native));
}

// The URIs of the plug-ins an LV2 bundle folder declares, in the library's order.
std::vector<juce::String> lv2_bundle_uris(const juce::File &bundle) {
    std::vector<juce::String> uris;
    LilvWorld *world = lilv_world_new();
    if (!world) return uris;
    juce::String folder = juce::File::addTrailingSeparator(bundle.getFullPathName());
    if (LilvNode *node = lilv_new_file_uri(world, nullptr, folder.toRawUTF8())) {
        lilv_world_load_bundle(world, node);
        const LilvPlugins *plugins = lilv_world_get_all_plugins(world);
        LILV_FOREACH(plugins, it, plugins) {
            const LilvPlugin *p = lilv_plugins_get(plugins, it);
            uris.push_back(juce::String::fromUTF8(lilv_node_as_uri(lilv_plugin_get_uri(p))));
        }
        lilv_node_free(node);
    }
    lilv_world_free(world);
    return uris;
}

// Every plug-in the file holds. An LV2 plug-in is known by its URI: the bundle folder's URIs are
// asked for, from the format's own plug-in list, which learns the folder's parent when the
// format has not looked there yet.
void findtypes(juce::AudioPluginFormat *format, const juce::File &file,
               juce::OwnedArray<juce::PluginDescription> *found) {
    if (format->getName() != "LV2") {
        format->findAllTypesForFile(*found, file.getFullPathName());
        return;
    }
    std::vector<juce::String> uris = lv2_bundle_uris(file);
    for (int attempt = 0; attempt < 2 && found->isEmpty() && !uris.empty(); ++attempt) {
        if (attempt == 1)
            format->searchPathsForPlugins(
                juce::FileSearchPath(file.getParentDirectory().getFullPathName()), false, false);
        for (const juce::String &uri : uris)
            format->findAllTypesForFile(*found, uri);
    }
}

struct WrapperExtras {
    std::string text; // the last text handed out, valid until the next one
    juce::AudioBuffer<float> scratch;
};

WrapperExtras *extras(jpluginwrapper *x) {
    return static_cast<WrapperExtras *>(x->extras);
}

std::string &texts(jpluginwrapper *x) {
    return extras(x)->text;
}

// Hands out a toolkit text as UTF-8 that stays valid until the wrapper's next text.
char *handout(jpluginwrapper *x, const juce::String &s) {
    texts(x) = s.toStdString();
    return texts(x).data();
}

juce::AudioProcessorParameter *parameter(juce::AudioPluginInstance *inst, t_atom_long index) {
    if (!inst || index < 0) return nullptr;
    const auto &params = inst->getParameters();
    return index < params.size() ? params[static_cast<int>(index)] : nullptr;
}

void *answer(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

void fail_load(jpluginwrapper *x, const std::string &text) {
    error("%s", text.c_str());
    object_free(x);
}

void jpluginwrapper_setsamplerateandvectorsize(jpluginwrapper *x, double samplerate,
                                               t_atom_long vectorsize);

void *jpluginwrapper_new(t_symbol *formatname, const char *filename, short path, t_object *owner,
                         const char *pluginname, t_atom_long uniqueid) {
    juce::AudioPluginFormat *format = findformat(formatname);
    if (!format) {
        object_error(owner, "%s: not a valid plug-in format", formatname ? formatname->s_name : "");
        return nullptr;
    }
    auto *x = static_cast<jpluginwrapper *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->extras = new WrapperExtras();
    x->formatname = formatname;
    x->presetkind = jpluginwrapper_presetkind(formatname);
    x->format = format;
    x->owner = owner;
    x->listwindow = 1;
    const char *name = filename ? filename : "";
    x->title = gensym(pluginname && pluginname[0] ? pluginname : name);

    juce::File file = pluginfile(filename, path);
    if (file == juce::File() || !file.exists()) {
        fail_load(x, message("%s: plugin file not found", {name}));
        return nullptr;
    }
    juce::OwnedArray<juce::PluginDescription> found;
    findtypes(format, file, &found);
    if (found.isEmpty()) {
        fail_load(x, message("%s: no format %s exists", {name, formatname->s_name}));
        return nullptr;
    }
    juce::PluginDescription *chosen = found[0];
    if (uniqueid != 0)
        for (juce::PluginDescription *d : found)
            if (d->uniqueId == uniqueid) {
                chosen = d;
                break;
            }
    juce::String why;
    std::unique_ptr<juce::AudioPluginInstance> inst =
        formatmanager().createPluginInstance(*chosen, kInitialSampleRate, kInitialBlockSize, why);
    if (!inst) {
        fail_load(x, message("%s (format %s): failed to instantiate, error: %s",
                             {name, formatname->s_name, why.toRawUTF8()}));
        return nullptr;
    }
    if (found.size() > 1) {
        x->idtab = hashtab_new(0);
        hashtab_flags(x->idtab, kRefValues);
        for (juce::PluginDescription *d : found)
            hashtab_store(x->idtab, gensym(d->name.toRawUTF8()),
                          reinterpret_cast<t_object *>(static_cast<t_ptr_int>(d->uniqueId)));
    }
    x->iface = new WrapperInterface(owner);
    inst->addListener(x->iface);
    inst->setPlayHead(x->iface);
    x->producesmidi = inst->producesMidi() ? 1 : 0;
    x->acceptsmidi = inst->acceptsMidi() ? 1 : 0;
    x->parametercount = inst->getParameters().size();
    x->programcount = inst->getNumPrograms();
    x->haseditor = inst->hasEditor() ? 1 : 0;
    x->issynth = found[0]->isInstrument ? 1 : 0;
    x->initialdelay = inst->getLatencySamples();
    x->savesuserpresets = 0; // no format hosted here keeps user presets of its own
    x->pluginid = chosen->uniqueId;
    x->instance.store(inst.release());
    // Prepared at once, so that a block the owner sends before it sets a rate of its own runs
    // an activated plug-in.
    jpluginwrapper_setsamplerateandvectorsize(x, kInitialSampleRate, kInitialBlockSize);
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

// The instance leaves the record first, so that a "perform" starting now does nothing; one
// already running is waited for.
void jpluginwrapper_free(jpluginwrapper *x) {
    juce::AudioPluginInstance *inst = x->instance.exchange(nullptr);
    while (x->busy.load())
        std::this_thread::yield();
    jpluginwrapper_closeeditor(x);
    if (inst) {
        if (x->iface) inst->removeListener(x->iface);
        inst->setPlayHead(nullptr);
        delete inst;
    }
    delete x->iface;
    x->iface = nullptr;
    if (x->idtab) object_free(x->idtab);
    x->idtab = nullptr;
    delete extras(x);
    x->extras = nullptr;
}

void jpluginwrapper_setsamplerateandvectorsize(jpluginwrapper *x, double samplerate,
                                               t_atom_long vectorsize) {
    juce::AudioPluginInstance *inst = x->instance.load();
    if (!inst || vectorsize <= 0) return;
    inst->prepareToPlay(samplerate, static_cast<int>(vectorsize));
    int channels = std::max(inst->getTotalNumInputChannels(), inst->getTotalNumOutputChannels());
    extras(x)->scratch.setSize(std::max(channels, 1), static_cast<int>(vectorsize));
}

} // namespace

// The input list's events at sample 0: two bytes for program change and channel pressure.
void jpluginwrapper_fillmidi(const t_pluginmidilist *in, juce::MidiBuffer *midi) {
    if (!in) return;
    t_atom_long n = std::min(in->count, in->capacity);
    for (t_atom_long k = 0; k < n; ++k) {
        const unsigned char *e = PLUGINMIDILIST_EVENT(in, k);
        midi->addEvent(e, (e[0] & 0xE0) == 0xC0 ? 2 : 3, 0);
    }
}

// The plug-in's events, while they fit: status and data bytes as long as the event has them,
// zeros after them.
void jpluginwrapper_takemidi(const juce::MidiBuffer &midi, t_pluginmidilist *out) {
    if (!out || midi.isEmpty()) return;
    out->count = 0;
    for (const juce::MidiMessageMetadata meta : midi) {
        if (out->count >= out->capacity) break;
        unsigned char *e = PLUGINMIDILIST_EVENT(out, out->count);
        int n = std::min(meta.numBytes, 3);
        std::memset(e, 0, 4);
        std::memcpy(e, meta.data, static_cast<size_t>(n));
        ++out->count;
    }
}

namespace {

void process(juce::AudioPluginInstance *inst, WrapperExtras *ex, float **channels, int nchannels,
             int nsamples, juce::MidiBuffer &midi) {
    int needed = std::max(inst->getTotalNumInputChannels(), inst->getTotalNumOutputChannels());
    if (nchannels >= needed) {
        juce::AudioBuffer<float> buffer(channels, nchannels, nsamples);
        inst->processBlock(buffer, midi);
        return;
    }
    // Fewer channels than the plug-in reads or writes: the block goes through the scratch buffer
    // made when the vector size was set, so that the plug-in never reaches past the caller's.
    juce::AudioBuffer<float> &scratch = ex->scratch;
    if (scratch.getNumChannels() < needed || scratch.getNumSamples() < nsamples) {
        for (int c = 0; c < nchannels; ++c)
            if (channels[c]) std::fill(channels[c], channels[c] + nsamples, 0.0f);
        return;
    }
    juce::AudioBuffer<float> view(scratch.getArrayOfWritePointers(), needed, nsamples);
    view.clear();
    for (int c = 0; c < nchannels; ++c)
        if (channels[c]) view.copyFrom(c, 0, channels[c], nsamples);
    inst->processBlock(view, midi);
    for (int c = 0; c < nchannels; ++c)
        if (channels[c])
            std::memcpy(channels[c], view.getReadPointer(c),
                        sizeof(float) * static_cast<size_t>(nsamples));
}

void jpluginwrapper_perform(jpluginwrapper *x, float **channels, t_atom_long nchannels,
                            t_atom_long nsamples, t_pluginmidilist *in, t_pluginmidilist *out) {
    // Busy is set before the instance is read: freeing takes the instance out, then waits for
    // busy to clear, so it never deletes an instance in use.
    x->busy.store(1);
    juce::AudioPluginInstance *inst = x->instance.load();
    if (inst && nchannels >= 0 && nsamples >= 0 && (channels || nchannels == 0)) {
        juce::MidiBuffer midi;
        jpluginwrapper_fillmidi(in, &midi);
        process(inst, extras(x), channels, static_cast<int>(nchannels), static_cast<int>(nsamples),
                midi);
        jpluginwrapper_takemidi(midi, out);
    }
    x->busy.store(0);
}

void *jpluginwrapper_updatecommand(jpluginwrapper *) {
    return nullptr;
}

void jpluginwrapper_setpower(jpluginwrapper *) {}

void *jpluginwrapper_canclose(jpluginwrapper *) {
    return answer(1);
}

void jpluginwrapper_getidtab(jpluginwrapper *x, t_hashtab **table) {
    if (table) *table = x->idtab;
}

void jpluginwrapper_setparameter(jpluginwrapper *x, t_atom_long index, double value) {
    if (juce::AudioProcessorParameter *p = parameter(x->instance.load(), index))
        p->setValue(static_cast<float>(value));
}

void jpluginwrapper_getparameter(jpluginwrapper *x, t_atom_long index, double *value) {
    if (!value) return;
    juce::AudioProcessorParameter *p = parameter(x->instance.load(), index);
    *value = p ? p->getValue() : 0.0;
}

void jpluginwrapper_getparametername(jpluginwrapper *x, t_atom_long index, char **name) {
    if (!name) return;
    juce::AudioProcessorParameter *p = parameter(x->instance.load(), index);
    *name = p ? handout(x, p->getName(1024)) : nullptr;
}

void *jpluginwrapper_getparameterindex(jpluginwrapper *x, t_symbol *name) {
    juce::AudioPluginInstance *inst = x->instance.load();
    if (!inst || !name) return answer(kNoIndex);
    juce::String wanted = juce::String::fromUTF8(name->s_name);
    const auto &params = inst->getParameters();
    for (int k = 0; k < params.size(); ++k)
        if (params[k]->getName(1024) == wanted) return answer(k);
    return answer(kNoIndex);
}

void jpluginwrapper_setprogram(jpluginwrapper *x, t_atom_long index) {
    juce::AudioPluginInstance *inst = x->instance.load();
    if (inst && index >= 0 && index < inst->getNumPrograms())
        inst->setCurrentProgram(static_cast<int>(index));
}

void jpluginwrapper_getprogramname(jpluginwrapper *x, t_atom_long index, char **name) {
    if (!name) return;
    juce::AudioPluginInstance *inst = x->instance.load();
    *name = inst ? handout(x, inst->getProgramName(static_cast<int>(index))) : nullptr;
}

void jpluginwrapper_setprogramname(jpluginwrapper *x, t_symbol *name) {
    juce::AudioPluginInstance *inst = x->instance.load();
    if (inst && name)
        inst->changeProgramName(inst->getCurrentProgram(), juce::String::fromUTF8(name->s_name));
}

// No hosted format keeps user presets of its own, so there are no preset names to hand out.
void jpluginwrapper_getpresetname(jpluginwrapper *, t_atom_long, char **name) {
    if (name) *name = nullptr;
}

void jpluginwrapper_setlatency(jpluginwrapper *x, t_atom_long samples) {
    if (juce::AudioPluginInstance *inst = x->instance.load())
        inst->setLatencySamples(static_cast<int>(samples));
}

void jpluginwrapper_getcomponent(jpluginwrapper *x, void **component) {
    if (component) *component = x->editor;
}

void jpluginwrapper_close(jpluginwrapper *x, t_symbol *, t_atom_long, t_atom *) {
    jpluginwrapper_closeeditor(x);
}

// One long atom, in the caller's atom or a new one.
void *longanswer(t_atom_long *ac, t_atom **av, t_atom_long v) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return answer(VEK_ERR_OUT_OF_MEM);
    atom_setlong(*av, v);
    return answer(VEK_ERR_NONE);
}

void *get_acceptsmidi(jpluginwrapper *x, void *, t_atom_long *ac, t_atom **av) {
    juce::AudioPluginInstance *inst = x->instance.load();
    return longanswer(ac, av, inst && inst->acceptsMidi() ? 1 : 0);
}

void *get_presetcount(jpluginwrapper *, void *, t_atom_long *ac, t_atom **av) {
    return longanswer(ac, av, 0);
}

void *get_initialdelay(jpluginwrapper *x, void *, t_atom_long *ac, t_atom **av) {
    juce::AudioPluginInstance *inst = x->instance.load();
    return longanswer(ac, av, inst ? inst->getLatencySamples() : 0);
}

void *get_numinputs(jpluginwrapper *x, void *, t_atom_long *ac, t_atom **av) {
    juce::AudioPluginInstance *inst = x->instance.load();
    return longanswer(ac, av, inst ? inst->getTotalNumInputChannels() : 0);
}

void *get_numoutputs(jpluginwrapper *x, void *, t_atom_long *ac, t_atom **av) {
    juce::AudioPluginInstance *inst = x->instance.load();
    return longanswer(ac, av, inst ? inst->getTotalNumOutputChannels() : 0);
}

// The editor's rectangle; 500 by 200 when there is no editor or it has no size yet.
void *get_windowrect(jpluginwrapper *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != VEK_ERR_NONE) return answer(VEK_ERR_GENERIC);
    float r[4] = {0, 0, 500, 200};
    if (x->editor) {
        juce::Rectangle<int> b = x->editor->getBounds();
        r[0] = static_cast<float>(b.getX());
        r[1] = static_cast<float>(b.getY());
        if (b.getWidth() > 1 || b.getHeight() > 1) {
            r[2] = static_cast<float>(b.getWidth());
            r[3] = static_cast<float>(b.getHeight());
        }
    }
    for (int k = 0; k < 4; ++k)
        atom_setfloat(*av + k, r[k]);
    *ac = 4;
    return answer(VEK_ERR_NONE);
}

void *set_windowrect(jpluginwrapper *, void *, t_atom_long ac, t_atom *av) {
    if (ac < 4 || !av) return answer(VEK_ERR_GENERIC);
    for (int k = 0; k < 4; ++k)
        (void)atom_getfloat(av + k);
    return answer(VEK_ERR_NONE);
}

template <typename Field>
void offsetattr(t_class *c, const char *name, const char *type, t_atom_long flags, Field field) {
    class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, nullptr, field));
}

template <typename Getter>
void getterattr(t_class *c, const char *name, const char *type, Getter getter) {
    class_addattr(c, attribute_new(name, gensym(type), kReadOnly, as_method(getter), nullptr));
}

void addattributes(t_class *c) {
    offsetattr(c, "title", "symbol", 0, offsetof(jpluginwrapper, title));
    offsetattr(c, "dirty", "char", 0, offsetof(jpluginwrapper, dirty));
    offsetattr(c, "listwindow", "char", 0, offsetof(jpluginwrapper, listwindow));
    class_addattr(c, attribute_new("windowrect", gensym("float64"), 0, as_method(get_windowrect),
                                   as_method(set_windowrect)));
    getterattr(c, "acceptsmidi", "char", get_acceptsmidi);
    offsetattr(c, "producesmidi", "char", kReadOnly, offsetof(jpluginwrapper, producesmidi));
    offsetattr(c, "parametercount", "long", kReadOnly, offsetof(jpluginwrapper, parametercount));
    offsetattr(c, "programcount", "long", kReadOnly, offsetof(jpluginwrapper, programcount));
    getterattr(c, "presetcount", "long", get_presetcount);
    offsetattr(c, "haseditor", "char", kReadOnly, offsetof(jpluginwrapper, haseditor));
    offsetattr(c, "issynth", "char", kReadOnly, offsetof(jpluginwrapper, issynth));
    offsetattr(c, "uniqueid", "long", kReadOnly, offsetof(jpluginwrapper, uniqueid));
    getterattr(c, "initialdelay", "long", get_initialdelay);
    getterattr(c, "numinputs", "long", get_numinputs);
    getterattr(c, "numoutputs", "long", get_numoutputs);
    offsetattr(c, "savesuserpresets", "char", kReadOnly,
               offsetof(jpluginwrapper, savesuserpresets));
}

template <typename Fn> void ccall(t_class *c, Fn fn, const char *name) {
    class_addmethod(c, as_method(fn), name, ATOM_CCALL, 0);
}

void addmethods(t_class *c) {
    ccall(c, jpluginwrapper_setsamplerateandvectorsize, "setsamplerateandvectorsize");
    ccall(c, jpluginwrapper_perform, "perform");
    ccall(c, jpluginwrapper_openeditor, "openeditor");
    ccall(c, jpluginwrapper_closeeditor, "closeeditor");
    class_addmethod(c, as_method(jpluginwrapper_close), "close", ATOM_LISTARGS, 0);
    ccall(c, jpluginwrapper_getcomponent, "getcomponent");
    ccall(c, jpluginwrapper_notifyclose, "notifyclose");
    ccall(c, jpluginwrapper_updatecommand, "updatecommand");
    ccall(c, jpluginwrapper_setpower, "setpower");
    ccall(c, jpluginwrapper_canclose, "canclose");
    ccall(c, jpluginwrapper_getidtab, "getidtab");
    ccall(c, jpluginwrapper_setparameter, "setparameter");
    ccall(c, jpluginwrapper_getparameter, "getparameter");
    ccall(c, jpluginwrapper_getparametername, "getparametername");
    ccall(c, jpluginwrapper_getparameterindex, "getparameterindex");
    ccall(c, jpluginwrapper_setprogram, "setprogram");
    ccall(c, jpluginwrapper_getprogramname, "getprogramname");
    ccall(c, jpluginwrapper_setprogramname, "setprogramname");
    ccall(c, jpluginwrapper_getpresetname, "getpresetname");
    ccall(c, jpluginwrapper_setlatency, "setlatency");
    ccall(c, jpluginwrapper_presetfiletypes, "presetfiletypes");
    ccall(c, jpluginwrapper_savepresetfile, "savepresetfile");
    ccall(c, jpluginwrapper_loadpresetfile, "loadpresetfile");
}

} // namespace

void WrapperInterface::audioProcessorParameterChanged(juce::AudioProcessor *, int index,
                                                      float value) {
    if (!owner_) return;
    // The value is a double: the owner's method is called with its own signature.
    if (method m = zgetfn(owner_, gensym("parameterchanged")))
        method_as<void *(*)(t_object *, t_atom_long, double)>(m)(owner_, index,
                                                                 static_cast<double>(value));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> WrapperInterface::getPosition() const {
    if (!owner_) return {};
    void *record = nullptr;
    object_method(owner_, gensym("timeupdate"), &record);
    if (!record) return {};
    const auto *bytes = static_cast<const unsigned char *>(record);
    auto readdouble = [bytes](int offset) {
        double d = 0;
        std::memcpy(&d, bytes + offset, sizeof d);
        return d;
    };
    auto readlong = [bytes](int offset) {
        t_atom_long v = 0;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    };
    unsigned char flags = bytes[PLUGINTIME_FLAGS];
    PositionInfo info;
    if (flags & PLUGINTIME_FLAG_TEMPO) info.setBpm(readdouble(PLUGINTIME_TEMPO));
    if (flags & PLUGINTIME_FLAG_TIMESIG)
        info.setTimeSignature(
            juce::AudioPlayHead::TimeSignature{static_cast<int>(readlong(PLUGINTIME_NUMERATOR)),
                                               static_cast<int>(readlong(PLUGINTIME_DENOMINATOR))});
    info.setTimeInSeconds(0.0);
    info.setEditOriginTime(0.0);
    if (flags & PLUGINTIME_FLAG_POSITION) {
        double ppq = readdouble(PLUGINTIME_PPQPOS);
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(ppq - readdouble(PLUGINTIME_BARPPQ));
    }
    if (flags & PLUGINTIME_FLAG_PLAYING) info.setIsPlaying(true);
    info.setIsRecording(false);
    return info;
}

void jpluginwrapper_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("jpluginwrapper", as_method(jpluginwrapper_new),
                               as_method(jpluginwrapper_free), sizeof(jpluginwrapper), nullptr, 0);
        if (!c) return;
        addmethods(c);
        addattributes(c);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}
