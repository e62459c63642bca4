// plug_device.h: a host's plug device as the parameter system meets it, for tests: stored in a
// top patcher's extras ("##plugdevice##"), it offers its menu items for a box's automated
// parameter ("contextmenu_items") and notes the item chosen ("contextmenu_action").
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

class PlugDevice {
  public:
    // The items it offers, in order; a name that begins with "(" is offered disabled, without
    // the "(".
    explicit PlugDevice(std::vector<std::string> offered);
    ~PlugDevice();
    PlugDevice(const PlugDevice &) = delete;
    PlugDevice &operator=(const PlugDevice &) = delete;

    // Becomes the plug device of the top patcher (not owned by it) until detached or destroyed.
    void attach(t_object *top);
    void detach();
    // The items it offers (as given to the constructor), and what it was asked, in order:
    // "items <parameter index> max <room>" and "action <parameter index> <item index>".
    std::vector<std::string> items;
    std::vector<std::string> log;

  private:
    t_object *object_ = nullptr;
    t_object *top_ = nullptr;
};
