// audio device wrapper: the classes "jaw_typelist" and "jaudiowrapper", through which code outside
// the program lists the toolkit's audio device types, opens a device of one and runs its audio
// callback into a function of its own.
#include "objects/jaudiowrapper.h"

#include <atomic>
#include <utility>

#include "objects/objects_init.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_jaudiowrapper.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

class WrapperCallback;

struct t_jaudiowrapper {
    t_object w_ob;
    void *w_owner;                   // handed back to both callbacks
    juce::AudioIODeviceType *w_type; // one of the global types, not owned
    juce::AudioIODevice *w_device;   // owned; null until the type makes one
    t_jaudiowrapper_iocallback w_io; // read by the audio thread (atomically)
    t_jaudiowrapper_hardwarecallback w_hardware;
    WrapperCallback *w_callback; // owned
    double w_samplerate;
    t_atom_long w_vectorsize;
    t_symbol *w_inputname; // null until "createdevice"
    t_symbol *w_outputname;
};

struct t_jaw_typelist {
    t_object t_ob;
};

// The device types, made once for the program's life and never freed.
struct DeviceTypes {
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    t_symbol **names = nullptr;
    t_atom_long count = 0;
};

DeviceTypes *g_types = nullptr;
t_class *g_wrapperclass = nullptr;
t_class *g_typelistclass = nullptr;

template <typename T> T load_callback(T &slot) {
    return std::atomic_ref<T>(slot).load(std::memory_order_acquire);
}

template <typename T> void store_callback(T &slot, T fn) {
    std::atomic_ref<T>(slot).store(fn, std::memory_order_release);
}

// Runs the device's blocks and the type's device-list changes into the wrapper's callbacks.
class WrapperCallback final : public juce::AudioIODeviceCallback,
                              public juce::AudioIODeviceType::Listener {
  public:
    explicit WrapperCallback(t_jaudiowrapper *x) : x_(x) {}

    void audioDeviceIOCallbackWithContext(const float *const *inputs, int numinputs,
                                          float *const *outputs, int numoutputs, int numsamples,
                                          const juce::AudioIODeviceCallbackContext &) override {
        if (t_jaudiowrapper_iocallback io = load_callback(x_->w_io))
            io(x_->w_owner, inputs, numinputs, outputs, numoutputs, numsamples);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice *) override {}
    void audioDeviceStopped() override {}
    void audioDeviceListChanged() override {
        if (t_jaudiowrapper_hardwarecallback hw = load_callback(x_->w_hardware)) hw(x_->w_owner);
    }

  private:
    t_jaudiowrapper *x_;
};

const char *name_of(t_symbol *s) {
    return s ? s->s_name : "";
}

juce::String string_of(t_symbol *s) {
    return juce::String::fromUTF8(name_of(s));
}

// A new array of the strings as symbols (null when there are none), and its length.
void symbols_out(const juce::StringArray &strings, t_symbol ***names, t_atom_long *count) {
    const int n = strings.size();
    auto *out =
        static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * static_cast<size_t>(n)));
    if (!out) {
        *names = nullptr;
        *count = 0;
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = gensym(strings[i].toRawUTF8());
    *names = out;
    *count = n;
}

template <typename T, typename From>
void array_out(const juce::Array<From> &values, T **out, t_atom_long *count) {
    const int n = values.size();
    auto *block = static_cast<T *>(sysmem_newptr(sizeof(T) * static_cast<size_t>(n)));
    *count = block ? n : 0;
    for (int i = 0; block && i < n; ++i)
        block[i] = static_cast<T>(values[i]);
    *out = block;
}

juce::AudioIODeviceType *type_named(t_symbol *name) {
    if (!g_types || g_types->count == 0) return nullptr;
    if (name && name->s_name[0] == '\0') return g_types->types[0];
    for (t_atom_long i = 0; i < g_types->count; ++i)
        if (g_types->names[i] == name) return g_types->types[static_cast<int>(i)];
    return nullptr;
}

// Every channel of the device is opened; the error text the device answers is dropped.
void open_device(t_jaudiowrapper *x) {
    juce::AudioIODevice *d = x->w_device;
    if (d->isOpen()) return;
    // A running device tells the message thread of connection changes from its own thread: the
    // opener's thread (the program's main thread) must be that thread before the device asks.
    juce::MessageManager::getInstance();
    juce::BigInteger inputs;
    juce::BigInteger outputs;
    inputs.setRange(0, d->getInputChannelNames().size(), true);
    outputs.setRange(0, d->getOutputChannelNames().size(), true);
    d->open(inputs, outputs, x->w_samplerate, static_cast<int>(x->w_vectorsize));
}

// Reopens an open device with the present rate and size, playing again if it was.
void reopen_device(t_jaudiowrapper *x) {
    juce::AudioIODevice *d = x->w_device;
    if (!d || !d->isOpen()) return;
    const bool playing = d->isPlaying();
    if (playing) d->stop();
    d->close();
    open_device(x);
    if (playing) d->start(x->w_callback);
}

// Ends the device in the order its library needs: the callback is taken off first, then the
// device leaves the running graph (its audio thread stops and its notices are no longer passed
// on), and only then its connection to the server closes.
void delete_device(t_jaudiowrapper *x) {
    juce::AudioIODevice *d = std::exchange(x->w_device, nullptr);
    if (!d) return;
    d->stop();
    d->close();
    delete d;
}

// The listener goes first, so that no device change reaches a wrapper being freed.
void jaudiowrapper_free(t_jaudiowrapper *x) {
    if (x->w_callback && x->w_type) x->w_type->removeListener(x->w_callback);
    delete_device(x);
    delete x->w_callback;
    x->w_callback = nullptr;
}

void *jaudiowrapper_new(void *owner, t_symbol *typename_) {
    juce::AudioIODeviceType *type = type_named(typename_);
    if (!type) {
        error("unknown audio device type %s", name_of(typename_));
        return nullptr;
    }
    auto *x = static_cast<t_jaudiowrapper *>(object_alloc(g_wrapperclass));
    if (!x) return nullptr;
    x->w_owner = owner;
    type->scanForDevices();
    x->w_type = type;
    const juce::StringArray inputs = type->getDeviceNames(true);
    const juce::StringArray outputs = type->getDeviceNames(false);
    x->w_device = type->createDevice(outputs[type->getDefaultDeviceIndex(false)],
                                     inputs[type->getDefaultDeviceIndex(true)]);
    x->w_callback = new WrapperCallback(x);
    type->addListener(x->w_callback);
    return x;
}

void *jaudiowrapper_getsamplerates(t_jaudiowrapper *x, double **rates, t_atom_long *count) {
    if (x->w_device) array_out(x->w_device->getAvailableSampleRates(), rates, count);
    return nullptr;
}

void *jaudiowrapper_getvectorsizes(t_jaudiowrapper *x, t_atom_long **sizes, t_atom_long *count) {
    if (x->w_device) array_out(x->w_device->getAvailableBufferSizes(), sizes, count);
    return nullptr;
}

void *jaudiowrapper_getdevicenames(t_jaudiowrapper *x, t_atom_long output, t_symbol ***names,
                                   t_atom_long *count) {
    x->w_type->scanForDevices();
    symbols_out(x->w_type->getDeviceNames(output == 0), names, count);
    return nullptr;
}

void *jaudiowrapper_getnuminputchannels(t_jaudiowrapper *x, t_atom_long *count) {
    if (x->w_device) *count = x->w_device->getInputChannelNames().size();
    return nullptr;
}

void *jaudiowrapper_getnumoutputchannels(t_jaudiowrapper *x, t_atom_long *count) {
    if (x->w_device) *count = x->w_device->getOutputChannelNames().size();
    return nullptr;
}

void *jaudiowrapper_getinputchannelnames(t_jaudiowrapper *x, t_symbol ***names,
                                         t_atom_long *count) {
    if (x->w_device) symbols_out(x->w_device->getInputChannelNames(), names, count);
    return nullptr;
}

void *jaudiowrapper_getoutputchannelnames(t_jaudiowrapper *x, t_symbol ***names,
                                          t_atom_long *count) {
    if (x->w_device) symbols_out(x->w_device->getOutputChannelNames(), names, count);
    return nullptr;
}

void *jaudiowrapper_getdefaultdeviceindex(t_jaudiowrapper *x, t_atom_long output,
                                          t_atom_long *index) {
    *index = x->w_type->getDefaultDeviceIndex(output == 0);
    return nullptr;
}

// The stored name's position among the type's names of that direction, after a rescan; 0 when it
// is not there (or none is stored yet).
t_atom_long current_index(t_jaudiowrapper *x, t_symbol *name, t_atom_long output) {
    t_symbol **names = nullptr;
    t_atom_long count = 0;
    jaudiowrapper_getdevicenames(x, output, &names, &count);
    t_atom_long found = 0;
    for (t_atom_long i = 0; name && i < count; ++i)
        if (names[i] == name) {
            found = i;
            break;
        }
    sysmem_freeptr(names);
    return found;
}

void *jaudiowrapper_getcurrentinputdeviceindex(t_jaudiowrapper *x, t_atom_long *index) {
    *index = current_index(x, x->w_inputname, 0);
    return nullptr;
}

void *jaudiowrapper_getcurrentoutputdeviceindex(t_jaudiowrapper *x, t_atom_long *index) {
    *index = current_index(x, x->w_outputname, 1);
    return nullptr;
}

// Without a device nothing is written, as for the other questions to the device.
void *jaudiowrapper_getdefaultvectorsize(t_jaudiowrapper *x, t_atom_long *size) {
    if (x->w_device) *size = x->w_device->getDefaultBufferSize();
    return nullptr;
}

void *jaudiowrapper_getdefaultsamplerate(t_jaudiowrapper *x, double *rate) {
    if (x->w_device)
        *rate = jaudiowrapper_defaultsamplerate(x->w_device->getAvailableSampleRates());
    return nullptr;
}

void *jaudiowrapper_setsamplerate(t_jaudiowrapper *x, double rate) {
    if (rate == x->w_samplerate) return nullptr;
    x->w_samplerate = rate;
    reopen_device(x);
    return nullptr;
}

void *jaudiowrapper_setvectorsize(t_jaudiowrapper *x, t_atom_long size) {
    if (size == x->w_vectorsize) return nullptr;
    x->w_vectorsize = size;
    reopen_device(x);
    return nullptr;
}

// The names are kept even when the type makes no device of them.
void *jaudiowrapper_createdevice(t_jaudiowrapper *x, t_symbol *input, t_symbol *output) {
    delete_device(x);
    cpost("jaudiowrapper_createdevice %s %s\n", name_of(input), name_of(output));
    x->w_inputname = input;
    x->w_outputname = output;
    x->w_device = x->w_type->createDevice(string_of(output), string_of(input));
    return nullptr;
}

void *jaudiowrapper_setiocallback(t_jaudiowrapper *x, t_jaudiowrapper_iocallback fn) {
    store_callback(x->w_io, fn);
    return nullptr;
}

void *jaudiowrapper_sethardwarecallback(t_jaudiowrapper *x, t_jaudiowrapper_hardwarecallback fn) {
    store_callback(x->w_hardware, fn);
    return nullptr;
}

void *jaudiowrapper_start(t_jaudiowrapper *x) {
    if (!x->w_device) return nullptr;
    open_device(x);
    x->w_device->start(x->w_callback);
    return nullptr;
}

void *jaudiowrapper_stop(t_jaudiowrapper *x) {
    if (x->w_device) x->w_device->stop();
    return nullptr;
}

void *jaw_typelist_new() {
    return object_alloc(g_typelistclass);
}

// The shared array of type names; the caller neither frees nor changes it.
void *jaw_typelist_gettypes(t_jaw_typelist *, t_symbol ***types, t_atom_long *count) {
    *types = g_types ? g_types->names : nullptr;
    *count = g_types ? g_types->count : 0;
    return nullptr;
}

struct MethodEntry {
    const char *name;
    method fn;
};

const MethodEntry kWrapperMethods[] = {
    {"getsamplerates", as_method(jaudiowrapper_getsamplerates)},
    {"getvectorsizes", as_method(jaudiowrapper_getvectorsizes)},
    {"getdevicenames", as_method(jaudiowrapper_getdevicenames)},
    {"getnuminputchannels", as_method(jaudiowrapper_getnuminputchannels)},
    {"getnumoutputchannels", as_method(jaudiowrapper_getnumoutputchannels)},
    {"getinputchannelnames", as_method(jaudiowrapper_getinputchannelnames)},
    {"getoutputchannelnames", as_method(jaudiowrapper_getoutputchannelnames)},
    {"getdefaultdeviceindex", as_method(jaudiowrapper_getdefaultdeviceindex)},
    {"getcurrentinputdeviceindex", as_method(jaudiowrapper_getcurrentinputdeviceindex)},
    {"getcurrentoutputdeviceindex", as_method(jaudiowrapper_getcurrentoutputdeviceindex)},
    {"getdefaultvectorsize", as_method(jaudiowrapper_getdefaultvectorsize)},
    {"getdefaultsamplerate", as_method(jaudiowrapper_getdefaultsamplerate)},
    {"setsamplerate", as_method(jaudiowrapper_setsamplerate)},
    {"setvectorsize", as_method(jaudiowrapper_setvectorsize)},
    {"createdevice", as_method(jaudiowrapper_createdevice)},
    {"setiocallback", as_method(jaudiowrapper_setiocallback)},
    {"sethardwarecallback", as_method(jaudiowrapper_sethardwarecallback)},
    {"start", as_method(jaudiowrapper_start)},
    {"stop", as_method(jaudiowrapper_stop)},
};

void wrapper_initclass() {
    t_class *c =
        class_new("jaudiowrapper", as_method(jaudiowrapper_new), as_method(jaudiowrapper_free),
                  static_cast<t_atom_long>(sizeof(t_jaudiowrapper)), nullptr, 0);
    for (const MethodEntry &m : kWrapperMethods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_wrapperclass = c;
}

void typelist_initclass() {
    t_class *c = class_new("jaw_typelist", as_method(jaw_typelist_new), nullptr,
                           static_cast<t_atom_long>(sizeof(t_jaw_typelist)), nullptr, 0);
    class_addmethod(c, as_method(jaw_typelist_gettypes), "gettypes", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_typelistclass = c;
}

// The types the toolkit offers here, in its order, with their names as symbols.
DeviceTypes *make_types() {
    auto *made = new DeviceTypes;
    made->manager.createAudioDeviceTypes(made->types);
    const int n = made->types.size();
    made->names =
        static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * static_cast<size_t>(n)));
    for (int i = 0; made->names && i < n; ++i)
        made->names[i] = gensym(made->types[i]->getTypeName().toRawUTF8());
    made->count = made->names ? n : 0;
    return made;
}

} // namespace

double jaudiowrapper_defaultsamplerate(const juce::Array<double> &rates) {
    constexpr double kPreferred = 44100.0;
    if (rates.contains(kPreferred)) return kPreferred;
    return rates.isEmpty() ? 0.0 : rates[0];
}

void jaudiowrapper_initclass() {
    if (g_types) return;
    wrapper_initclass();
    typelist_initclass();
    g_types = make_types();
}

juce::AudioIODeviceCallback *jaudiowrapper_devicecallback(t_object *x) {
    if (!x || !g_wrapperclass || object_classname(x) != g_wrapperclass->c_sym) return nullptr;
    return reinterpret_cast<t_jaudiowrapper *>(x)->w_callback;
}
