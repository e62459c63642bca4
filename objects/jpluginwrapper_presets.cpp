// plug-in host wrapper presets: the preset file kinds of the formats and the bank and program
// files that hold a hosted plug-in's state.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "objects/fxbank.h"
#include "objects/jpluginwrapper_internal.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"

namespace {

// Maps a plug-in format's name to the preset file kinds it uses, and moves a hosted plug-in's
// state between the running instance and a file. Saving asks the instance for its state, wraps it
// as a bank or program file when the wrapper's kind has banks, and otherwise writes it raw.
// Loading reads the whole file first, then parses it or hands it over raw by the same test. In
// both directions the bank flag chooses between the whole state and the current program's. The
// kind table is built at the first lookup and shared from then on.
constexpr t_atom_long kRefValues = 2; // the table keeps the records, never frees them
// A preset file past this size is refused rather than read into memory.
constexpr t_ptr_size kMaxPresetBytes = t_ptr_size{256} << 20;
// Written into the fxversion of a saved file; loadfx does not compare it, so raising it would not
// turn older files away.
constexpr std::int32_t kPresetVersion = 1;

// The fxb and fxp files of the VST row; the formats hosted here stand in for it.
t_pluginpresetkind g_fxkind{
    1, 0, 0, nullptr, nullptr, VEK_FOURCC('A', 'F', 'x', 'B'), VEK_FOURCC('A', 'F', 'x', 'P')};
// The extension symbols of both rows stay null until presetkinds() has run.
t_pluginpresetkind g_aukind{0, 1, 1, nullptr, nullptr, 0, VEK_FOURCC('A', 'U', 'p', 's')};

// The initialiser of the local static runs once, on the first call, and fills in the extension
// symbols before a record can be looked up.
t_hashtab *presetkinds() {
    static t_hashtab *table = [] {
        g_fxkind.bankextension = gensym("fxb");
        g_fxkind.presetextension = gensym("fxp");
        g_aukind.bankextension = gensym("");
        g_aukind.presetextension = gensym("aupreset");
        t_hashtab *t = hashtab_new(0);
        // Three names share one record, so a change to g_fxkind reaches VST, VST3 and LV2 alike.
        const std::pair<const char *, t_pluginpresetkind *> rows[] = {
            {"VST", &g_fxkind}, {"VST3", &g_fxkind}, {"LV2", &g_fxkind}, {"AudioUnit", &g_aukind}};
        for (const auto &[name, kind] : rows)
            hashtab_storeflags(t, gensym(name), reinterpret_cast<t_object *>(kind), kRefValues);
        return t;
    }();
    return table;
}

// Having banks is what marks a kind as using the fxb and fxp layout, so a new kind with hasbank
// set would be wrapped and parsed that way too.
bool isfxkind(const t_pluginpresetkind *kind) {
    return kind && kind->hasbank;
}

// The state wrapped as a bank or program file with an opaque chunk.
std::vector<std::uint8_t> fxfile(jpluginwrapper *x, juce::AudioPluginInstance *inst, bool bank,
                                 const juce::MemoryBlock &state) {
    const auto *begin = static_cast<const std::uint8_t *>(state.getData());
    std::vector<std::uint8_t> chunk(begin, begin + state.getSize());
    if (bank) {
        fxbank::Bank b;
        b.opaque = true;
        b.fxid = x->pluginid;
        b.fxversion = kPresetVersion;
        // An instance that reports 0 programs and a current program of -1 is written as 1 program
        // with program 0 current.
        b.numprograms = std::max(inst->getNumPrograms(), 1);
        b.currentprogram = std::max(inst->getCurrentProgram(), 0);
        b.chunk = std::move(chunk);
        return fxbank::write_bank(b);
    }
    fxbank::Program p;
    p.opaque = true;
    p.fxid = x->pluginid;
    p.fxversion = kPresetVersion;
    p.numparams = inst->getParameters().size();
    p.name = inst->getProgramName(inst->getCurrentProgram()).toStdString();
    p.chunk = std::move(chunk);
    return fxbank::write_program(p);
}

void setstate(juce::AudioPluginInstance *inst, bool bank, const std::vector<std::uint8_t> &b) {
    // The cast fits for a loaded file: the limit of 256 MiB is 268,435,456 bytes, below the int
    // maximum of 2,147,483,647.
    int size = static_cast<int>(b.size());
    if (bank)
        inst->setStateInformation(b.data(), size);
    else
        inst->setCurrentProgramStateInformation(b.data(), size);
}

void setparams(juce::AudioPluginInstance *inst, const fxbank::Program &p) {
    const auto &params = inst->getParameters();
    // Only the parameters both sides have are set: 8 values for a plug-in with 5 parameters set
    // the first 5.
    std::size_t n = std::min(p.params.size(), static_cast<std::size_t>(params.size()));
    for (std::size_t k = 0; k < n; ++k)
        params[static_cast<int>(k)]->setValue(p.params[k]);
}

// A bank or program file: its chunk is handed to the plug-in, or its parameter values set.
void loadfx(jpluginwrapper *x, juce::AudioPluginInstance *inst, const char *name, bool bank,
            const std::vector<std::uint8_t> &bytes) {
    fxbank::File f;
    std::string why;
    if (!fxbank::read(bytes.data(), bytes.size(), &f, &why)) {
        error("%s: not a bank or program file: %s", name, why.c_str());
        return;
    }
    std::int32_t fxid = f.kind == fxbank::Kind::Bank ? f.bank.fxid : f.program.fxid;
    // An id of 0 in the file matches any plug-in; another value must equal the wrapper's own.
    if (fxid != 0 && fxid != x->pluginid) {
        error("%s: the preset belongs to another plug-in", name);
        return;
    }
    if (f.kind == fxbank::Kind::Program) {
        if (f.program.opaque) {
            setstate(inst, bank, f.program.chunk);
            return;
        }
        setparams(inst, f.program);
        inst->changeProgramName(inst->getCurrentProgram(), juce::String(f.program.name));
        return;
    }
    if (f.bank.opaque) {
        setstate(inst, bank, f.bank.chunk);
        return;
    }
    int programs = inst->getNumPrograms();
    for (std::size_t k = 0; k < f.bank.programs.size(); ++k) {
        int index = static_cast<int>(k);
        // Program 0 is applied even when the plug-in reports no programs. With 4 programs in the
        // plug-in and 128 in the file, indexes 0 to 3 are set and the loop ends at 4.
        if (index > 0 && index >= programs) break;
        // The values go to whichever program is current, so the switch has to come before
        // setparams.
        if (programs > 1) inst->setCurrentProgram(index);
        setparams(inst, f.bank.programs[k]);
        inst->changeProgramName(index, juce::String(f.bank.programs[k].name));
    }
    // The loop leaves the last program it reached selected, so the file's own choice is made
    // afterwards, and only when it is in range.
    if (programs > 1 && f.bank.currentprogram >= 0 && f.bank.currentprogram < programs)
        inst->setCurrentProgram(f.bank.currentprogram);
}

} // namespace

t_pluginpresetkind *jpluginwrapper_presetkind(t_symbol *formatname) {
    t_object *kind = nullptr;
    if (!formatname || hashtab_lookup(presetkinds(), formatname, &kind) != VEK_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_pluginpresetkind *>(kind);
}

void jpluginwrapper_presetfiletypes(jpluginwrapper *x, t_fourcc *types, t_symbol **extensions,
                                    short *count) {
    if (!count) return;
    const t_pluginpresetkind *kind = x->presetkind;
    *count = 0;
    // The count is already zero here, so a caller without a kind reads no entries. Past this point
    // both arrays need room for two.
    if (!kind || !types || !extensions) return;
    *count = 1;
    types[0] = kind->presettype;
    extensions[0] = kind->presetextension;
    if (!kind->hasbank) return;
    *count = 2;
    types[1] = kind->banktype;
    extensions[1] = kind->bankextension;
}

// The file is cut to what was written, so a shorter preset saved over a longer one leaves none
// of the old bytes behind.
void jpluginwrapper_savepresetfile(jpluginwrapper *x, const char *name, short path,
                                   t_atom_long bank) {
    juce::AudioPluginInstance *inst = x->instance.load();
    if (!inst || !name) return;
    juce::MemoryBlock state;
    if (bank)
        inst->getStateInformation(state);
    else
        inst->getCurrentProgramStateInformation(state);
    // Returning before the file is created keeps an existing preset when the plug-in gives no
    // state.
    if (state.isEmpty()) return;
    std::vector<std::uint8_t> bytes;
    if (isfxkind(x->presetkind)) {
        bytes = fxfile(x, inst, bank != 0, state);
    } else {
        const auto *begin = static_cast<const std::uint8_t *>(state.getData());
        bytes.assign(begin, begin + state.getSize());
    }
    const t_pluginpresetkind *kind = x->presetkind;
    t_fourcc type = kind ? (bank ? kind->banktype : kind->presettype) : 0;
    t_filehandle *fh = nullptr;
    if (path_createsysfile(name, path, type, &fh) != 0 || !fh) return;
    t_ptr_size count = bytes.size();
    if (sysfile_write(fh, &count, bytes.data()) == VEK_ERR_NONE) sysfile_seteof(fh, count);
    sysfile_close(fh);
}

void jpluginwrapper_loadpresetfile(jpluginwrapper *x, const char *name, short path,
                                   t_atom_long bank) {
    juce::AudioPluginInstance *inst = x->instance.load();
    if (!inst || !name) return;
    t_filehandle *fh = nullptr;
    if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0 || !fh) return;
    t_ptr_size length = 0;
    if (sysfile_geteof(fh, &length) != VEK_ERR_NONE) {
        sysfile_close(fh);
        return;
    }
    if (length > kMaxPresetBytes) {
        sysfile_close(fh);
        error("%s: the preset file is too large", name);
        return;
    }
    std::vector<std::uint8_t> bytes(length);
    t_ptr_size count = length;
    // An empty file skips the read and passes the check below, since count and length are both 0.
    t_errcode read = length ? sysfile_read(fh, &count, bytes.data()) : VEK_ERR_NONE;
    sysfile_close(fh);
    // A short read is dropped, so the plug-in is not handed part of a preset.
    if (read != VEK_ERR_NONE || count != length) return;
    if (isfxkind(x->presetkind))
        loadfx(x, inst, name, bank != 0, bytes);
    else
        setstate(inst, bank != 0, bytes);
}
