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
