// parameter_internal.h: the parameter record that every parameter-enabled object carries, shared
// by the files of the parameter system (the record and its values, its attributes and colours,
// the hub, automation and saving). Private to transport/.
#pragma once

#include "vek_atomarray.h"
#include "vek_critical.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"
#include "vek_types.h"

// Parameter types.
enum : t_atom_long {
    PARAM_TYPE_FLOAT = 0,
    PARAM_TYPE_INT = 1, // 0-255
    PARAM_TYPE_ENUM = 2,
    PARAM_TYPE_BLOB = 3,
    PARAM_TYPE_FILE = 4,
};

// Modulation modes.
enum : t_atom_long {
    PARAM_MOD_NONE = 0,
    PARAM_MOD_UNIPOLAR = 1,
    PARAM_MOD_BIPOLAR = 2,
    PARAM_MOD_ADDITIVE = 3,
    PARAM_MOD_ABSOLUTE = 4,
};

// Visibility.
enum : char {
    PARAM_VISIBILITY_AUTOMATED = 0, // "Automated and Stored"
    PARAM_VISIBILITY_STORED = 1,    // "Stored Only"
    PARAM_VISIBILITY_HIDDEN = 2,    // "Hidden"
};

// Bogus states of a record.
enum : t_atom_long {
    PARAM_BOGUS_ACTIVE = 0,
    PARAM_BOGUS_RETIRED = 1,        // parameter disabled
    PARAM_BOGUS_OWNER_FREED = 2,    // owner freed
    PARAM_BOGUS_OWNER_REPLACED = 3, // owner freed in a "replace" transaction of its patcher
};

// A value being ramped by automation or modulation: the value, its rate per millisecond, the
// ramp's start time and the time it has left.
struct ParamRamp {
    double value;
    double rate;
    double start;
    double remaining;
};

// The parameter record (class "param_object"), in the field order of the record. The owner's
// obex holds it under "_parameter".
typedef struct param_object {
    t_object p_ob;
    t_object *p_owner; // null once the owner is freed
    char p_enabled;    // copy of the owner's "parameter_enable"
    t_atom_long p_type;
    char p_type_enable;
    t_atom_long p_order;
    t_atom_long p_index; // -1 when no hosting device gave one
    char p_linknames;
    t_symbol *p_longname;
    t_symbol *p_shortname;
    double p_range_min;
    double p_range_duz;
    t_atom *p_enum_items; // owned
    t_atom_long p_enum_count;
    double p_lin_min;
    double p_lin_duz;
    double p_lin_value;
    t_atomarray *p_stored_value; // owned
    t_atom_long p_modmode;
    double p_mod_min;
    double p_mod_duz;
    char p_initial_enable;
    t_atomarray *p_initial; // owned
    char p_hub_mark;
    t_atom_long p_unitstyle; // 0..10
    double p_exponent;
    t_atom_long p_steps;
    double p_speedlim; // milliseconds
    char p_defer;
    t_symbol *p_units;
    t_symbol *p_info;
    t_object *p_patcher;    // the owner's patcher, then the top patcher once registered
    t_symbol *p_table_name; // "__parameter_%X"
    t_qelem *p_load_qelem;
    t_atom_long p_bogus;
    char p_text[256];
    char p_loaded;
    char p_focus;
    t_symbol *p_annotation_name;
    char p_visibility;
    char p_immediate;
    double p_pending_value;
    t_atom_long p_output_depth;
    char p_varname_guard;
    ParamRamp p_automation;
    ParamRamp p_modulation;
    t_atom_long p_automation_state;
    char p_dirty;
    t_symbol *p_assignment_text_midi;
    t_symbol *p_assignment_text_key;
    t_symbol *p_assignment_text_macro;
    t_atom_long p_learning_mode;
    t_symbol *p_fileref_path;
    t_symbol *p_fileref_displaypath;
    t_symbol *p_fileref_displayname;
    t_symbol *p_saved_boxpath;
    char p_in_file_patcher;
    char p_from_owner;
    t_object *p_valueof_attr; // the owner's instance attribute "valueof"
    double p_last_output;     // scheduler time of the last output
    t_clock *p_output_clock;  // speed limit
    t_qelem *p_output_qelem;  // deferred output
    t_atom_long p_autoclients;
    char p_hub_flag;
    t_critical p_lock;
} t_param_object;

// The record of x (from its obex "_parameter"), or null.
t_param_object *param_record_of(t_object *x);

// ---- The parameter hub (param_hub*.cpp) ----

#include <cstdint>
#include <vector>

#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"

// A parameter takes part in automation when it is a number (Float, Int or Enum), valid and
// "Automated and Stored".
inline bool param_is_automatable(const t_param_object *p) {
    return p->p_type < PARAM_TYPE_BLOB && p->p_bogus == PARAM_BOGUS_ACTIVE &&
           p->p_visibility == PARAM_VISIBILITY_AUTOMATED;
}
// Its value travels in the blob: a "Stored Only" number, or a Blob that is not "Hidden".
inline bool param_is_storedonly(const t_param_object *p) {
    if (p->p_type < PARAM_TYPE_BLOB) return p->p_visibility == PARAM_VISIBILITY_STORED;
    return p->p_type == PARAM_TYPE_BLOB && p->p_visibility != PARAM_VISIBILITY_HIDDEN;
}
inline bool param_is_fileref(const t_param_object *p) {
    return p->p_type == PARAM_TYPE_FILE && p->p_bogus == PARAM_BOGUS_ACTIVE;
}

// One numbering of a top patcher's parameters; a hub keeps two and swaps them. Counts are -1
// until gathered.
struct t_param_table {
    t_linklist *parameters;  // every record, by order then long name (records not owned)
    t_param_object **active; // the automatable records, numbered from 0 (sysmem block)
    t_atom_long active_count;
    t_object **remotes; // the remote-control objects, numbered from 0 (sysmem block)
    t_atom_long remote_count;
    t_hashtab *filerefs_byname; // File records by long name (not owned)
    t_linklist *filerefs;       // the same in table order (not owned)
    t_atom_long fileref_count;
};

// The hub of a top patcher (class "param_hub", "nobox"), in its obex under "_parameter_hub".
typedef struct param_hub {
    t_object h_ob;
    t_object *h_patcher; // null once the patcher is freed
    t_object *h_window;  // the parameters window, or null
    t_param_table h_table_a;
    t_param_table h_table_b;
    t_param_table *h_current; // null until the first swap
    t_object *h_plug_interface;
    t_object *h_plug_device;
    t_hashtab *h_restore_capture; // between "beginrestore" and "endrestore"
    t_hashtab *h_restore_source;  // the capture while "endrestore" applies it
    char *h_blob_out;             // the last block "getblob" handed out (owned)
    char *h_blob_in;              // a copy of the block "setblob" got while capturing (owned)
    float h_sr;
    double h_msr; // milliseconds per sample
    t_dictionary *h_saved_names;
    t_param_object *h_focused;
    char h_applying_blob;
    int32_t h_device_state;
    char h_patcher_freeing;
    t_qelem *h_subhub_qelem; // removes the hubs of patchers below that became subpatchers
    t_qelem *h_state_qelem;  // asks the hosting device for automation states after a swap
} t_param_hub;

// Registers "param_hub" (made by param_hub_get with the top patcher).
void param_hub_initclass();
// Puts the record in the current parameter list, in its place by order, taking over the slot of
// a record of the same name that it replaces.
void param_hub_add_parameter(t_param_hub *x, t_param_object *p);
// Builds the standby table (append: a patcher update) and makes the standby table current.
void param_hub_gather(t_param_hub *x, char append);
void param_hub_swap(t_param_hub *x);
// The record of the active slot, or null.
t_param_object *param_hub_active(t_param_hub *x, t_atom_long index);
// The record's file reference changed to path: tells the hosting device.
void param_hub_fileref_changed(t_param_object *p, t_symbol *path);
// The values of a hash table, in the table's own order.
std::vector<t_object *> param_hashtab_values(t_hashtab *h);
// Remote-control objects sort by "lastindex" as unsigned 32-bit values (-1 after every index).
t_atom_long param_remote_cmp(void *a, void *b);
// Sends o the message s with its atoms: the function deferred messages to other objects run.
void param_send_deferred(t_object *o, t_symbol *s, short ac, t_atom *av);
// The hub's saving and restoring methods (param_hub_save.cpp).
void param_hub_addsavemethods(t_class *c);
// Freed with the hub: what restoring and blobs keep.
void param_hub_freesaved(t_param_hub *x);
// What automation adds to the hub (its methods, the automation of a record's change, the output
// of a record's automation value); the automation file provides them.
void param_hub_addautomationmethods(t_class *c);
void create_param_automation(t_param_hub *x, t_param_object *p);
void param_hub_output_automation(t_param_hub *x, t_param_object *p);

#include "vek_dictionary.h"
#include "vek_hashtab.h"

// ---- The record and its values (param_record.cpp, param_enable.cpp, param_register.cpp,
// param_value.cpp, param_text.cpp, param_interface.cpp) ----

// Gives the class the attribute "parameter_enable" (what class_parameter_init does).
void param_class_prepare(t_class *c);
// Prepares x's parameter (what object_parameter_autoinit does).
void param_object_autoprepare(t_object *x);
// The "parameter_enable" setter's work: creates or revives the record (v nonzero) or retires
// it; 0, or -1 when the owner cannot be given a "valueof" attribute.
t_errcode param_enable(t_object *owner, t_atom_long v);

// What the attribute files give the record: until filled, no owner gets a "valueof" attribute
// or "_parameter_" attributes, no box has saved settings, and the hub's value entry records the
// value as the automation value and runs the output step.
struct ParamAttributeHooks {
    // Installs the owner's "valueof" attribute with its sub-attributes (and sets the record's
    // valueof_attr).
    void (*valueof_install)(t_object *owner, t_param_object *x);
    // Creates or deletes the owner's attributes whose names begin with "_parameter_".
    void (*owner_attrs_create)(t_object *owner, t_param_object *x);
    void (*owner_attrs_delete)(t_object *owner);
    // The saved parameter settings of the box being built (owned by the caller), or null.
    t_dictionary *(*saved_settings)(t_object *owner);
    // The hub's value entry: a new linear value from the owner or a caller.
    void (*value_entry)(t_param_object *x, double linear);
};
ParamAttributeHooks &param_attribute_hooks();

// Registration: "loadfn" (run by the load queue element, "loadbang_parameter" and "imbed").
void param_loadfn(t_param_object *x);
// "__parameter_%X" of the top patcher.
t_symbol *param_table_name(t_object *toppatcher);
// The name table (registered in "\"parameter\"") and the record table (bound to the symbol).
t_hashtab *param_name_table(t_symbol *tablename);
t_hashtab *param_record_table(t_symbol *tablename);

// The bounds of a numeric value: [range_min, range_duz] for Float and Int, [0, items - 1] for
// Enum.
bool param_is_numeric(const t_param_object *x);
double param_lo(const t_param_object *x);
double param_hi(const t_param_object *x);
// Rounds half away from zero.
double param_round(double v);
double param_exponent_apply(const t_param_object *x, double v);
double param_exponent_unapply(const t_param_object *x, double v);
double param_normalized_to_real(const t_param_object *x, double n);
double param_real_to_normalized(const t_param_object *x, double r);
double param_quantize(const t_param_object *x, double v);
// Stores the quantised value (rounded unless Float) as the linear value and returns it.
double param_set_linear(t_param_object *x, double v);
// Sets the linear value from the parameter side and tells the owner (nothing without an owner
// or before registration); with notify off only the owner is set.
void param_set_linear_and_notify(t_param_object *x, double v, bool notify = true);
// The state of the calling thread's event context for this record: 0 none, 1 the owner set its
// value, 2 the parameter is setting the owner, 3 an echo to the owner.
t_atom_long param_context_state(const t_param_object *x);
void param_context_push(t_param_object *x, t_atom_long variant);
// The owner's "valueof" accessors (the attribute files install the attribute).
void param_valueof_set(t_param_object *x, t_atom_long argc, t_atom *argv);
void param_valueof_get(t_param_object *x, t_atom_long *argc, t_atom **argv);
// Copies the atoms as the stored value where the visibility keeps one.
void param_store_value(t_param_object *x, t_atom_long argc, const t_atom *argv);
// Applies the ramps and the modulation and sets the value, under the speed limit.
void param_output_step(t_param_object *x, bool force);
// The speed-limit clock on the scheduler (null: the current one).
t_clock *param_output_clock_new(t_param_object *x, t_scheduler *s);
// (linear - lo) / (hi - lo), 0 for an empty range.
double param_normalized_of(const t_param_object *x, double linear);
// The text of a value in the record's unit style (256 bytes).
void param_value_text(t_param_object *x, double value, char *text);
// The value setters of the record's attributes.
t_errcode param_type_set(t_param_object *x, t_atom_long t);
t_errcode param_modmode_set(t_param_object *x, t_atom_long m);
t_errcode param_mmin_set(t_param_object *x, double f);
t_errcode param_mmax_set(t_param_object *x, double f);
t_errcode param_range_set(t_param_object *x, t_atom_long argc, t_atom *argv);
t_errcode param_enum_set(t_param_object *x, t_atom_long argc, t_atom *argv);
t_errcode param_initial_set(t_param_object *x, t_atom_long argc, t_atom *argv);
// The modulation mode as the type allows it.
t_atom_long param_modmode_masked(const t_param_object *x, t_atom_long m);
// Adds the attributes of "param_object" to its class.
void param_record_addattrs(t_class *c);
// Sets a setting through the owner's "valueof" sub-attribute of that name (the record's own
// attribute while the owner has none).
void param_owner_sub_set(t_param_object *x, t_symbol *name, t_atom_long argc, t_atom *argv);
// Notifies "attr_modified" with the record's attribute of that name.
void param_touch(t_param_object *x, const char *attrname);

// Colours, parameter-aware methods and the test box.
// The one "param_global" object (bound to "param_global_instance"), made on first use.
t_object *param_global_get();
// Class initialiser of "param_global".
void param_global_initclass();

// Attributes, inspector entries and saving.
// Fills the attribute hooks of the record (the owner's "valueof", its "_parameter_" entries and
// the saved settings of the box being built).
void param_attrs_installhooks();
// The settings saved with a box (its dictionary's "saved_attribute_attributes" -> "valueof"),
// copied for the caller, or null; the box dictionary loses its plain "valueof" and an integer
// speed limit of 0 becomes 1.0.
t_dictionary *param_settings_from_box(t_dictionary *box);
// The record attribute of an info index (the empty symbol outside the table or where the index
// names none), and whether a change of it marks the owner's patcher dirty.
t_symbol *param_info_attr(t_atom_long index);
bool param_info_marks_dirty(const t_param_object *x, t_atom_long index);

// ---- Automation and modulation (parameter_automation.cpp) ----

#include <cstdint>

#include "vek_hashtab.h"

// The block a record's "param_automate" and "param_modulate" pass to its automation clients.
struct ParamAutomationEvent {
    double time;        // scheduler milliseconds, as the caller gave it
    std::int32_t index; // the parameter's number in its hub's active table
    float value;        // automation: the clamped and quantised target; modulation: as given
    double ramp;        // milliseconds
    std::int64_t extra; // the caller's last argument, passed through
};
static_assert(sizeof(ParamAutomationEvent) == 32);

// One automation output record written into the host's buffer.
struct ParamAutomationOutput {
    double time;        // the audio buffer's scheduler time, 0.0 without an audio buffer
    std::int32_t index; // "parameter_index"
    float value;        // "parameter_automation_value"
    std::uint8_t zero[16];
};
static_assert(sizeof(ParamAutomationOutput) == 32);

// Starts a ramp of r towards target at time over ramptime milliseconds; with a ramp time of 0
// the whole difference is taken at the next advance.
void param_ramp_setup(ParamRamp *r, double target, double time, double ramptime);
// Advances a running ramp to now; false (and nothing changed) when it has no rate.
bool param_ramp_advance(ParamRamp *r, double now);
// v modulated by m in the mode over the clamp bounds [lo, hi].
double param_modulate(t_atom_long mode, double m, double v, double lo, double hi);
// An automation target for p: clamped to its range (Enum: 0 .. items - 1) and quantised.
double param_automation_clamp(const t_param_object *p, double v);

struct param_hub;
// The hub's "setautomationvalue" and "setmodulationvalue" by active index (out-of-range indices
// and empty slots are ignored); 0. While a restore is captured, automation values are kept by
// long name instead and modulation is ignored.
t_atom_long param_automation_set(struct param_hub *x, t_atom_long index, double value, double time,
                                 double ramptime, std::int64_t extra);
t_atom_long param_modulation_set(struct param_hub *x, t_atom_long index, double value, double time,
                                 double ramptime, std::int64_t extra);
// The hub's "tick": advances and outputs every active record.
void param_automation_tick(struct param_hub *x);
// Writes p's automation value into the hosting device's buffer: 0, or -1 when nothing was written.
t_atom_long param_automation_write(struct param_hub *x, t_param_object *p);
// The hub's "setsr": the milliseconds per sample of the sample rate (0 for no rate).
double param_ms_per_sample(double samplerate);
