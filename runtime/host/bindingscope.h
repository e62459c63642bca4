// binding scope: a name bound to an object for the extent of a block, the outer binding
// back on every way out. The current patcher ("#P"), the current box ("#B") and the loader's
// other context names are set this way, so that an early return inside a nested load cannot leave
// an inner object bound.
#pragma once

#include "vek_types.h"

class BindingScope {
  public:
    // Keeps name's binding to restore at the end of the scope.
    explicit BindingScope(t_symbol *name) : name_(name), outer_(name->s_thing) {}
    // Keeps name's binding and binds thing in its place.
    BindingScope(t_symbol *name, t_object *thing) : BindingScope(name) { name->s_thing = thing; }
    ~BindingScope() { name_->s_thing = outer_; }
    BindingScope(const BindingScope &) = delete;
    BindingScope &operator=(const BindingScope &) = delete;

    // The binding found on entry, which the scope restores.
    t_object *outer() const { return outer_; }

  private:
    t_symbol *name_;
    t_object *outer_;
};
