// mgraphics_internal.h: the records of message-driven drawing and the helpers its two files share.
#pragma once

#include "vek.h"

struct t_mgraphics {
    t_object ob;
    void *obex;
    t_atom_long autosketch;
    t_atom_long autopaint;
    t_atom_long autofill;
    t_atom_long relative_coords;
    t_jgraphics *jgraphics; // the own context, or the owner's during its drawing pass
    t_object *owner;        // null for an object with a surface of its own
    t_atom_long size[2];
};

struct t_mgraphics_pattern {
    t_object ob;
    t_jpattern *pattern; // one counted reference, or null
};

struct t_mgraphics_path {
    t_object ob;
    t_jpath *path; // owned, or null
};

struct t_mgraphics_svg {
    t_object ob;
    t_jsvg *svg; // owned, or null
    t_atom_long loaded;
};

// The atom as a double, with tiny (below 2^-1021), huge, infinite and NaN values made 0.
double mgraphics_filter(const t_atom *a);
// The i-th atom filtered, or fallback when there are not that many.
double mgraphics_arg(t_atom_long ac, const t_atom *av, t_atom_long i, double fallback);
// Registers "mgraphics_pattern", "mgraphics_path" and "mgraphics_svg" in "nobox".
void mgraphics_objects_initclasses();
// New holders owning what they are given (a pattern reference, a path); null when given null.
t_object *mgraphics_pattern_wrap(t_jpattern *p);
t_object *mgraphics_path_wrap(t_jpath *p);
// What a holder holds when the atom is an object of its class, else null.
t_jpattern *mgraphics_pattern_of(const t_atom *a);
t_jpath *mgraphics_path_of(const t_atom *a);
// svg_render: the drawing of an "mgraphics_svg" atom, or of one made from the atoms for the call.
void mgraphics_svg_render(t_jgraphics *g, t_atom_long ac, t_atom *av);
// The methods with results and the other messages outside the table.
void mgraphics_results_addmethods(t_class *c);
// A relative point in the object's pixels, and back; nothing back without a height or when the
// object's relative_coords is off.
void mgraphics_relative_point(const t_mgraphics *x, double &px, double &py);
void mgraphics_absolute_point(const t_mgraphics *x, double &px, double &py);

// An image source of the atoms: its surface (or null), the atoms past a skipped "qom_matrix",
// and a temporary "sketch_image" made for a name that nothing is registered under, freed with
// this record.
class MgraphicsImage {
  public:
    MgraphicsImage(t_atom_long count, t_atom *atoms);
    ~MgraphicsImage();
    MgraphicsImage(const MgraphicsImage &) = delete;
    MgraphicsImage &operator=(const MgraphicsImage &) = delete;
    t_jsurface *surface = nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;

  private:
    t_object *source();
    t_object *temporary = nullptr;
};
