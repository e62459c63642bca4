// parameter automation: the hub's automation and modulation entries by active index, its "tick"
// and "setsr", a record's own value changes passed on to its hub, and the automation records
// written into the hosting device's buffer.
#include <atomic>
#include <cstdint>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

t_param_object *slot_of(t_param_hub *x, t_atom_long index) {
    t_param_table *t = x ? x->h_current : nullptr;
    if (index < 0 || !t || !t->active || index >= t->active_count) return nullptr;
    return t->active[index];
}

double now_of(t_param_object *p) {
    double now = 0;
    scheduler_gettime(scheduler_fromobject(p->p_owner ? p->p_owner : &p->p_ob), &now);
    return now;
}

// Keeps only the last value of each long name while a restore is being captured.
void capture(t_hashtab *table, t_param_object *p, double v) {
    if (!p->p_longname) return;
    t_atom a;
    atom_setfloat(&a, v);
    t_atomarray *value = atomarray_new(1, &a);
    if (!value) return;
    t_object *old = nullptr;
    if (hashtab_lookup(table, p->p_longname, &old) == VEK_ERR_NONE && old) {
        hashtab_chuckkey(table, p->p_longname);
        object_free(old);
    }
    hashtab_store(table, p->p_longname, reinterpret_cast<t_object *>(value));
}

void tell_clients(t_param_object *p, t_symbol *selector, double time, t_atom_long index,
                  double value, double ramptime, std::int64_t extra) {
    ParamAutomationEvent e{};
    e.time = time;
    e.index = static_cast<std::int32_t>(index);
    e.value = static_cast<float>(value);
    e.ramp = ramptime;
    e.extra = extra;
    object_method(&p->p_ob, selector, &e);
}

// The hub of the record's top patcher, or null.
t_param_hub *hub_of(t_param_object *p) {
    if (!p->p_owner) return nullptr;
    t_object *top = patcherquery_hooks().object_gettoppatcher(p->p_owner);
    t_object *hub = nullptr;
    if (!top || object_obex_lookup(top, S("_parameter_hub"), &hub) != VEK_ERR_NONE) return nullptr;
    return reinterpret_cast<t_param_hub *>(hub);
}

// The value entry of a record: its own change of linear value, for the host to record.
void value_entry(t_param_object *p, double linear) {
    t_param_hub *x = hub_of(p);
    if (x && (x->h_restore_capture || x->h_restore_source) && !p->p_hub_flag &&
        p->p_visibility != PARAM_VISIBILITY_HIDDEN)
        return;
    double h = param_automation_clamp(p, linear);
    // Without a hub or a number the value is the record's own at once; no change is lost.
    if (!x || p->p_index < 0) {
        p->p_automation.value = h;
        p->p_automation.rate = 0;
        p->p_automation.remaining = 0;
        param_output_step(p, true);
    } else {
        // As the host's own setting, except that the output is forced: a second change within
        // the same millisecond would otherwise wait for the host's next tick, and the record
        // would hold a value its object no longer shows.
        double now = now_of(p);
        param_ramp_setup(&p->p_automation, h, now, 0);
        param_output_step(p, true);
        tell_clients(p, S("param_automate"), now, p->p_index, h, 0, 0);
    }
    if (x) param_automation_write(x, p);
}

void *hub_setautomationvalue(t_param_hub *x, t_ptr_int index, double value, double time,
                             double ramptime, std::int64_t extra) {
    param_automation_set(x, narrow_clamped<t_atom_long>(index), value, time, ramptime, extra);
    return nullptr;
}

void *hub_setmodulationvalue(t_param_hub *x, t_ptr_int index, double value, double time,
                             double ramptime, std::int64_t extra) {
    param_modulation_set(x, narrow_clamped<t_atom_long>(index), value, time, ramptime, extra);
    return nullptr;
}

void *hub_tick(t_param_hub *x) {
    param_automation_tick(x);
    return nullptr;
}

void *hub_setsr(t_param_hub *x, double samplerate) {
    x->h_sr = static_cast<float>(samplerate);
    x->h_msr = param_ms_per_sample(samplerate);
    return nullptr;
}

} // namespace

double param_automation_clamp(const t_param_object *p, double v) {
    if (p->p_type == PARAM_TYPE_ENUM) {
        double top = p->p_enum_count > 0 ? static_cast<double>(p->p_enum_count - 1) : 0.0;
        if (!(v > 0)) return 0;
        return v < top ? v : top;
    }
    return param_quantize(p, v);
}

t_atom_long param_automation_set(t_param_hub *x, t_atom_long index, double value, double time,
                                 double ramptime, std::int64_t extra) {
    t_param_object *p = slot_of(x, index);
    if (!p) return 0;
    double h = param_automation_clamp(p, value);
    if (x->h_restore_capture) {
        capture(x->h_restore_capture, p, h);
        return 0;
    }
    param_ramp_setup(&p->p_automation, h, time, ramptime);
    if (!(ramptime > 0)) param_output_step(p, false);
    tell_clients(p, S("param_automate"), time, index, h, ramptime, extra);
    return 0;
}

t_atom_long param_modulation_set(t_param_hub *x, t_atom_long index, double value, double time,
                                 double ramptime, std::int64_t extra) {
    t_param_object *p = slot_of(x, index);
    if (!p || x->h_restore_capture) return 0;
    param_ramp_setup(&p->p_modulation, value, time, ramptime);
    if (!(ramptime > 0)) param_output_step(p, false);
    tell_clients(p, S("param_modulate"), time, index, value, ramptime, extra);
    return 0;
}

void param_automation_tick(t_param_hub *x) {
    t_param_table *t = x ? x->h_current : nullptr;
    if (!t || !t->active) return;
    for (t_atom_long i = 0; i < t->active_count; ++i)
        if (t_param_object *p = t->active[i]) param_output_step(p, false);
}

t_atom_long param_automation_write(t_param_hub *x, t_param_object *p) {
    if (!x || !p) return -1;
    t_atom_long index = object_attr_getlong(&p->p_ob, S("parameter_index"));
    t_param_table *t = x->h_current;
    if (index < 0 || !t || !t->active || index >= t->active_count || !x->h_plug_interface)
        return -1;
    auto value =
        static_cast<float>(object_attr_getfloat(&p->p_ob, S("parameter_automation_value")));
    auto *buffer =
        static_cast<t_object *>(object_method(x->h_plug_interface, S("automationoutput"), p));
    if (!buffer) return -1;
    ParamAutomationOutput out{};
    auto *audio = static_cast<t_object *>(object_method(x->h_plug_interface, S("audiobuffer")));
    if (audio) object_method(audio, S("server_getschedtime"), &out.time);
    out.index = static_cast<std::int32_t>(index);
    out.value = value;
    if (!object_method(buffer, S("write"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(1),
                       &out)) {
        cpost("create_param_automation: parambuffer is full!\n");
        return -1;
    }
    return 0;
}

void create_param_automation(t_param_hub *x, t_param_object *p) {
    param_automation_write(x, p);
}

void param_hub_output_automation(t_param_hub *, t_param_object *p) {
    if (!p) return;
    std::atomic_ref<t_atom_long>(p->p_output_depth).fetch_add(1);
    param_output_step(p, true);
    std::atomic_ref<t_atom_long>(p->p_output_depth).fetch_sub(1);
}

void param_hub_addautomationmethods(t_class *c) {
    class_addmethod(c, as_method(hub_setautomationvalue), "setautomationvalue", ATOM_CCALL, 0);
    class_addmethod(c, as_method(hub_setmodulationvalue), "setmodulationvalue", ATOM_CCALL, 0);
    class_addmethod(c, as_method(hub_tick), "tick", ATOM_CCALL, 0);
    class_addmethod(c, as_method(hub_setsr), "setsr", ATOM_CCALL, 0);
    // From now on a record's own changes reach its hub.
    param_attribute_hooks().value_entry = value_entry;
}
