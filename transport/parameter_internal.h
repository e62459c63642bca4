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
// An automation target for x: clamped to its range (Enum: 0 .. items - 1) and quantised.
double param_automation_clamp(t_param_object *x, double v);

// What the hub hands the automation calls: its current active table and its restore state.
struct ParamAutomationTable {
    t_param_object **active; // null without a current table or active array
    t_atom_long count;
    t_hashtab *capture; // the restore capture, or null
    t_hashtab *source;  // the restore source, or null
    t_object *plug;     // the plug interface, or null
};
// The hub's "setautomationvalue" and "setmodulationvalue"; 0.
t_atom_long param_automation_set(const ParamAutomationTable *t, t_atom_long index, double value,
                                 double time, double ramptime, std::int64_t extra);
t_atom_long param_modulation_set(const ParamAutomationTable *t, t_atom_long index, double value,
                                 double time, double ramptime, std::int64_t extra);
// The hub's "tick": advances and outputs every active record at its scheduler's time.
void param_automation_tick(const ParamAutomationTable *t);
// A record's own change of value x, passed on to its hub's table.
void param_automation_value_entry(const ParamAutomationTable *t, t_param_object *x, double x_value);
// Writes x's change into the host's automation buffer: 0, or -1 when nothing was written.
t_atom_long create_param_automation(t_param_object *x, const ParamAutomationTable *t);
// The hub's "setsr": the milliseconds per sample of the sample rate.
double param_ms_per_sample(double samplerate);
