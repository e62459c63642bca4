// env_scope.h: sets an environment variable for the life of the object and restores it after.
#pragma once

#include <cstdlib>
#include <string>

class EnvScope {
  public:
    // A null value unsets the variable.
    EnvScope(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    EnvScope(const char *name, const std::string &value) : EnvScope(name, value.c_str()) {}
    ~EnvScope() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvScope(const EnvScope &) = delete;
    EnvScope &operator=(const EnvScope &) = delete;

  private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};
