// MIDI object port menu tests: the popup on double-click and the inspector's item list choose a
// port, "All Devices by Channel" or nothing, as each family allows.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/host/bindingscope.h"
#include "runtime/host/nativecall.h"
#include "tests/objects/midi_test_driver.h"
#include "tests/objects/objects_test_support.h"
#include "tests/objects/outlet_recorder.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/popup_answer.h"
#include "graphics/sysmenu.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

using Log = std::vector<std::string>;

// Chooses ports for MIDI objects by popup, by inspector item or through a host, and judges most
// choices by the traffic that follows: the bytes written for outputs, the outlet messages for
// inputs. The fixture sends popups to PopupAnswer, so choose sets the answer first and then has
// "dblclick" run the object's own menu code. The inspector test needs no popup and goes through
// the enumerate and itemchosen messages. Writes recorded earlier are taken before a case that
// compares them, or they would count as its own.
class MidiPortMenu : public ::testing::Test {
  protected:
    // The driver comes first, so that its ports exist before a test makes an object. The handler
    // being replaced is kept for TearDown.
    void SetUp() override {
        miditest::driver();
        miditest::takewrites();
        PopupAnswer::reset();
        previous_ = sysmenu_setpopuphandler(PopupAnswer::answer);
    }
    // The popup handler outlives the fixture, so without this later tests would still get scripted
    // answers.
    void TearDown() override { sysmenu_setpopuphandler(previous_); }

    // Double-clicks the object with the seam choosing the item of that text.
    static void choose(t_object *x, const char *text) {
        // Set before the message, because the popup is answered while "dblclick" is still running.
        PopupAnswer::choose = text;
        object_method(x, gensym("dblclick"));
    }

  private:
    juce::ScopedJuceInitialiser_GUI toolkit_; // the menu reads the mouse through the desktop
    t_sysmenu_popuphandler previous_ = nullptr;
};

// Asks for the items by message, as an inspector would. The names are copied into strings before
// the array, which the caller owns, is freed.
Log enumerate(t_object *x) {
    t_atom_long count = 0;
    t_symbol **items = nullptr;
    object_method(x, gensym("objectspecific_enumerate"), &count, &items);
    Log out;
    for (t_atom_long i = 0; i < count; ++i)
        out.push_back(items[i]->s_name);
    sysmem_freeptr(items);
    return out;
}

// A chosen port is explicit for channel outputs; "All Devices by Channel" lets the channel
// choose again, and a dismissed menu changes nothing.
TEST_F(MidiPortMenu, ChannelOutputsTakeTheChosenPortUntilAllDevicesIsChosen) {
    // Channel 17 is the first channel of the second port: (17 - 1) / 16 = 1 picks objtest_out_b,
    // and the remainder 0 gives the status byte 144 + 0.
    ObjectPtr x(make("noteout 17"));
    ASSERT_NE(x, nullptr);
    // The steps run on one object and build on each other. Each list is the menu as it opened,
    // before the choice took effect, so the port chosen in the first step is first seen marked in
    // the second.
    const struct {
        const char *choice;
        Log shown;
        const char *written;
    } steps[] = {
        {"objtest_out_a",
         {"All Devices by Channel", "-", "objtest_out_a", "!objtest_out_b"},
         "objtest_out_a: 144 60 0"},
        {"",
         {"All Devices by Channel", "-", "!objtest_out_a", "objtest_out_b"},
         "objtest_out_a: 144 60 0"},
        {"All Devices by Channel",
         {"All Devices by Channel", "-", "!objtest_out_a", "objtest_out_b"},
         "objtest_out_b: 144 60 0"},
    };
    for (const auto &s : steps) {
        choose(x.get(), s.choice);
        EXPECT_EQ(PopupAnswer::shown, s.shown) << s.choice;
        send_text(x.get(), "int 60");
        // Taking the writes also empties the record, so each step is compared with its own note
        // alone.
        EXPECT_EQ(miditest::takewrites(), Log{s.written}) << s.choice;
    }
}

// A "notein" without a port listens to all ports and has the "All Devices" item marked, while a
// "midiin" without one is on the first port. The choice is therefore tested by sending a packet to
// both ports and noting which of them gets through.
TEST_F(MidiPortMenu, InputsTakeTheChosenPortAndRawObjectsOfferNoAllDevicesItem) {
    const struct {
        const char *box;
        const char *choice;
        Log shown;
        bool hears[2]; // whether the object then hears a packet of each port
    } cases[] = {
        {"notein",
         "objtest_in_b",
         {"!All Devices by Channel", "-", "objtest_in_a", "objtest_in_b"},
         {false, true}},
        {"notein b",
         "All Devices by Channel",
         {"All Devices by Channel", "-", "objtest_in_a", "!objtest_in_b"},
         {true, true}},
        {"midiin", "objtest_in_b", {"!objtest_in_a", "objtest_in_b"}, {false, true}},
        {"midiin b", "", {"objtest_in_a", "!objtest_in_b"}, {false, true}},
    };
    for (const auto &c : cases) {
        Probe p(make(c.box));
        ASSERT_NE(p.object(), nullptr) << c.box;
        choose(p.object(), c.choice);
        EXPECT_EQ(PopupAnswer::shown, c.shown) << c.box;
        for (int port : {0, 1}) {
            miditest::receive(miditest::inport(port), {0x90, 1, 2}, true);
            // take empties the probe, so what port 0 caused is not counted for port 1.
            EXPECT_EQ(!p.take().empty(), c.hears[port]) << c.box << " port " << port;
        }
    }
}

TEST(MidiPortList, InspectorItemsMarkTheCurrentPortAndChooseByIndex) {
    miditest::driver();
    // For "notein" the items are separator 0, "All Devices" 1, separator 2 and the ports 3 and 4,
    // so 4 chooses objtest_in_b. "rtin" and "midiout" lack the "All Devices" item, which puts
    // their second port at 2.
    const struct {
        const char *box;
        Log items;
        t_atom_long chosen; // index into the items, the leading separator 0
        Log after;
    } cases[] = {
        {"notein",
         {"-", "!All Devices by Channel", "-", "objtest_in_a", "objtest_in_b"},
         4,
         {"-", "All Devices by Channel", "-", "objtest_in_a", "!objtest_in_b"}},
        {"notein b",
         {"-", "All Devices by Channel", "-", "objtest_in_a", "!objtest_in_b"},
         1,
         {"-", "!All Devices by Channel", "-", "objtest_in_a", "objtest_in_b"}},
        {"rtin", {"-", "!objtest_in_a", "objtest_in_b"}, 2, {"-", "objtest_in_a", "!objtest_in_b"}},
        {"ctlout 1 17",
         {"-", "All Devices by Channel", "-", "objtest_out_a", "!objtest_out_b"},
         3,
         {"-", "All Devices by Channel", "-", "!objtest_out_a", "objtest_out_b"}},
        {"midiout",
         {"-", "!objtest_out_a", "objtest_out_b"},
         2,
         {"-", "objtest_out_a", "!objtest_out_b"}},
    };
    for (const auto &c : cases) {
        ObjectPtr x(make(c.box));
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(enumerate(x.get()), c.items) << c.box;
        // The index itself travels in the pointer-wide argument; it is not an address.
        object_method(x.get(), gensym("objectspecific_itemchosen"),
                      reinterpret_cast<void *>(c.chosen));
        EXPECT_EQ(enumerate(x.get()), c.after) << c.box;
    }
}

// A host that supplies MIDI itself: its "plugcontext" attribute and the ports it answers.
struct t_midihost {
    // Has to stay the first member, since the allocated object is used both as a t_object and as a
    // t_midihost.
    t_object ob;
    // Backs the attribute by its offset, so the test can switch the host on with 1 and off with 0
    // by writing the field.
    t_atom_long plugcontext;
    // Both ports belong to the driver; the host only points to them.
    t_midiport *in;
    t_midiport *out;
};

void *host_inport(t_midihost *x) {
    return x->in;
}

void *host_outport(t_midihost *x) {
    return x->out;
}

// The static initialiser builds and registers the class on the first call only; later calls return
// the same class.
t_class *host_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("objtest_midihost", nullptr, nullptr, sizeof(t_midihost), nullptr, 0);
        class_addattr(k, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(t_midihost, plugcontext)));
        class_addmethod(k, as_method(host_inport), "midiinport", ATOM_CCALL, 0);
        class_addmethod(k, as_method(host_outport), "midioutport", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// In a host, the objects take the host's ports and ignore port arguments, messages and channels
// (but sysexin and rtin, which never ask a host); outside one, the host is ignored.
TEST(MidiHostPorts, ObjectsInAHostAskItForTheirPort) {
    miditest::driver();
    auto *patcher =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    auto *host = static_cast<t_midihost *>(object_alloc(host_class()));
    ASSERT_NE(patcher, nullptr);
    ASSERT_NE(host, nullptr);
    // The second input and the first output are picked because they differ from what the objects
    // would take by themselves: "midiin" alone hears port 0, and "noteout 17" alone writes to
    // objtest_out_b.
    host->in = miditest::inport(1);
    host->out = miditest::outport(0);
    // The objects are not given the host; they can reach it only through the patcher, under this
    // key.
    object_obex_store(patcher, gensym("##pluginterface##"), &host->ob);
    const struct {
        t_atom_long plugcontext;
        const char *box;
        std::vector<std::string> messages;
        Log written;
        bool hears[2]; // whether the object hears a packet of each input port
    } cases[] = {
        {1, "noteout 17", {"port b", "int 60"}, {"objtest_out_a: 144 60 0"}, {}},
        {1, "midiout b", {"int 1"}, {"objtest_out_a: 1"}, {}},
        {0, "noteout 17", {"int 60"}, {"objtest_out_b: 144 60 0"}, {}},
        {1, "notein a", {"port a"}, {}, {false, true}},
        {1, "midiin", {}, {}, {false, true}},
        {1, "rtin", {}, {}, {true, false}},
        {0, "notein b", {}, {}, {false, true}},
        {0, "midiin", {}, {}, {true, false}},
    };
    for (const auto &c : cases) {
        host->plugcontext = c.plugcontext;
        miditest::takewrites();
        ObjectPtr x;
        {
            // "#P" names the patcher only while the object is made. The messages are sent after
            // the scope has ended.
            BindingScope inside(gensym("#P"), patcher);
            x.reset(make(c.box));
        }
        ASSERT_NE(x, nullptr) << c.box;
        for (const std::string &m : c.messages)
            send_text(x.get(), m);
        EXPECT_EQ(miditest::takewrites(), c.written) << c.plugcontext << " " << c.box;
        Recorder heard;
        // The output objects have no outlet to listen to. Their hears entries are both false,
        // which a recorder without a source satisfies.
        if (outlet_count(x.get()) > 0) heard.listen(x.get());
        for (int port : {0, 1}) {
            heard.clear();
            // 0xF8 is the MIDI timing clock, a real-time byte that "rtin" passes on, and the
            // note-on after it serves "notein". The same pair of packets thus tests all the
            // inputs.
            miditest::receive(miditest::inport(port), {0xF8}, true);
            miditest::receive(miditest::inport(port), {0x90, 1, 2});
            EXPECT_EQ(!heard.heard().empty(), c.hears[port])
                << c.plugcontext << " " << c.box << " port " << port;
        }
    }
    // The object under test is released at the end of each pass, so none is left that could still
    // refer to the host or the patcher.
    object_free(host);
    object_free(patcher);
}

} // namespace
