// MIDI layer tests over the loopback driver: bytes from the driver's thread reach the buses with
// each port's channel offset, running status and real-time bytes parse as they should, ports are
// found by name, letter and channel, the port settings survive a restart, the layer's messages
// and their errors, and the input queue's bounds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "objects/sysmidi_internal.h"
#include "tests/objects/sysmidi_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/preferences_switch.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_list.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_atom.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Texts = std::vector<std::string>;

// Sends one message to the layer that exists at the moment of the call, so it also works after a
// restart has replaced the layer. The atoms come in by value because typedmess takes a pointer it
// may write through; an empty list goes out as a count of 0.
void send(const char *selector, std::vector<t_atom> atoms) {
    typedmess(sysmidi_layer(), gensym(selector), static_cast<short>(atoms.size()), atoms.data());
}

t_atom sym(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

t_atom num(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

// The buses every test listens to, made before any input arrives.
struct Buses {
    BusListener note{"##stdin_notein##"};
    BusListener poly{"##stdin_polyin##"};
    BusListener ctl{"##stdin_ctlin##"};
    BusListener bend{"##stdin_bendin##"};
    BusListener touch{"##stdin_touchin##"};
    BusListener pgm{"##stdin_pgmin##"};
    BusListener raw{"##midiin_midiin##"};
    BusListener sysex{"##midiin_sysexin##"};
    BusListener rt{"##midiin_rtin##"};

    // Every bus's messages, each prefixed with the bus's short name.
    Texts all() const {
        // The result is grouped by bus in the order of the table below, not by arrival. A note
        // packet therefore yields its "note" line before its "raw" line whichever bus was served
        // first, and expected lists have to be written in that order.
        Texts out;
        // Pointers, because a BusListener cannot be copied.
        const std::pair<const char *, const BusListener *> named[] = {
            {"note", &note}, {"poly", &poly}, {"ctl", &ctl},     {"bend", &bend}, {"touch", &touch},
            {"pgm", &pgm},   {"raw", &raw},   {"sysex", &sysex}, {"rt", &rt}};
        for (auto [name, bus] : named)
            for (const std::string &t : bus->heard())
                out.push_back(std::string(name) + ": " + t);
        return out;
    }
};

// The layer is a member, so it is built before SetUp and outlives the listeners a test body
// declares; those leave their buses before the layer is replaced.
class SysmidiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stops here if the loopback driver was not loaded; the ports fetched by index in the
        // tests would otherwise be missing.
        ASSERT_NE(loop.driver(), nullptr);
        // The tests count on the state after this message: the two ports of each direction carry
        // abbreviations 1 and 2 and channel offsets 0 and 16.
        send("autosetup", {});
    }
    LoopLayer loop;
};

TEST_F(SysmidiTest, LoopbackBytesReachTheBusesWithEachPortsChannelOffset) {
    struct Case {
        t_atom_long port;
        Bytes bytes;
        Texts heard;
    };
    // The heard channel is the status byte's low nibble plus 1 plus the port's offset: 0xB2 on
    // port 1 gives 2 + 1 + 16 = 19. A note-off (0x82) is heard as a note with velocity 0, its own
    // 64 dropped, and the bend bus carries just the second data byte, 0x40 = 64. The clock byte
    // 0xF8 shows up on the real-time bus and not on the raw one.
    const Case cases[] = {
        {0, {0x90, 60, 100}, {"note: from loop 1 60 100 1", "raw: from loop 1 90 3C 64"}},
        {1, {0x90, 60, 100}, {"note: from loop 2 60 100 17", "raw: from loop 2 90 3C 64"}},
        {1, {0x82, 61, 64}, {"note: from loop 2 61 0 19", "raw: from loop 2 82 3D 40"}},
        {1, {0xB2, 7, 99}, {"ctl: from loop 2 7 99 19", "raw: from loop 2 B2 07 63"}},
        {0, {0xAF, 64, 5}, {"poly: from loop 1 64 5 16", "raw: from loop 1 AF 40 05"}},
        {0, {0xE0, 0x11, 0x40}, {"bend: from loop 1 64 1", "raw: from loop 1 E0 11 40"}},
        {1, {0xD5, 33}, {"touch: from loop 2 33 22", "raw: from loop 2 D5 21"}},
        {0, {0xC3, 12}, {"pgm: from loop 1 12 4", "raw: from loop 1 C3 0C"}},
        {0, {0xF8}, {"rt: from loop 1 F8"}},
        {1,
         {0xF0, 0x7E, 0x01, 0xF7},
         {"raw: from loop 2 F0 7E 01 F7", "sysex: from loop 2 F0 7E 01 F7"}},
        {0, {0xF1, 0x23}, {"raw: from loop 1 F1 23"}},
    };
    for (const Case &c : cases) {
        // New listeners for each case start with nothing heard, while the layer and its parsers
        // carry on from the case before. That works because each packet here opens with a status
        // byte of its own.
        Buses buses;
        loop.feed(loop.in(c.port), c.bytes);
        midi_deliver();
        EXPECT_EQ(buses.all(), c.heard) << "packet " << int(c.bytes[0]) << " on port " << c.port;
    }
}

TEST_F(SysmidiTest, RunningStatusAndRealTimeBytesParseInOrder) {
    struct Case {
        const char *what;
        std::vector<Bytes> packets;
        Texts heard; // channel-message buses only
    };
    // Each inner list is a separate packet, so the parser has to keep its state between packets.
    // {62, 90} has no status byte and takes over 0x91, giving channel 2. A clock byte leaves the
    // running status alone, whereas 0xF1 ends it, so {61, 2} produces no note. Data bytes inside a
    // split system exclusive must not be taken for channel data either.
    const Case cases[] = {
        {"running status",
         {{0x91, 60, 100}, {62, 90}},
         {"note: from loop 1 60 100 2", "note: from loop 1 62 90 2"}},
        {"a clock byte between",
         {{0xB0, 1, 2}, {0xF8}, {3, 4}},
         {"ctl: from loop 1 1 2 1", "ctl: from loop 1 3 4 1"}},
        {"system common ends the running kind",
         {{0x90, 60, 1}, {0xF1, 5}, {61, 2}},
         {"note: from loop 1 60 1 1"}},
        {"a split system exclusive, then a note",
         {{0xF0, 1, 2}, {3, 0xF7}, {0x90, 9, 9}},
         {"note: from loop 1 9 9 1"}},
    };
    for (const Case &c : cases) {
        Buses buses;
        // The packets are all queued before any is dispatched; the queue's order is what keeps
        // {62, 90} behind the packet whose status it needs.
        for (const Bytes &p : c.packets)
            loop.feed(loop.in(0), p);
        midi_deliver();
        Texts heard;
        // rfind with position 0 matches just at the start of the text, so this drops the lines
        // whose bus prefix is raw, sysex or rt and leaves the channel messages.
        for (const std::string &t : buses.all())
            if (t.rfind("raw", 0) != 0 && t.rfind("sysex", 0) != 0 && t.rfind("rt", 0) != 0)
                heard.push_back(t);
        EXPECT_EQ(heard, c.heard) << c.what;
    }
}

// A message split over two packets is passed on as two pieces without waiting for the end. The
// note that follows must not reach the system exclusive bus, which shows that F7 closed the
// message.
TEST_F(SysmidiTest, SplitSystemExclusiveReachesItsBusOncePerPacketAndEndsWithF7) {
    Buses buses;
    loop.feed(loop.in(0), {0xF0, 0x43, 0x10});
    loop.feed(loop.in(0), {0x4C, 0xF7});
    loop.feed(loop.in(0), {0x90, 1, 1});
    midi_deliver();
    EXPECT_EQ(buses.sysex.heard(), (Texts{"from loop 1 F0 43 10", "from loop 1 4C F7"}));
    // The parse state belongs to the port and is back at 0 once F7 has been read.
    EXPECT_EQ(loop.in(0)->m_parse.p_sysex, 0);
    EXPECT_EQ(buses.rt.heard(), Texts{});
}

TEST_F(SysmidiTest, PortArgumentsResolveByNameLetterAndAbsoluteChannel) {
    // Abbreviations are numbers counted from 1, so 2 stands for the letter b.
    send("portabbrev", {sym("innum"), sym("from loop 2"), num(2)});
    struct Case {
        const char *name;
        short input;
        const char *port; // null: no match
        short abbrev;
        short found;
    };
    // The same letter means different ports by direction: "a" is "from loop 1" among inputs and
    // "to loop 1" among outputs. A name that matches nothing still gives the id of the first port
    // of that direction, with found and abbrev at 0, so a caller has to look at found and not at
    // the id to notice a miss.
    const Case cases[] = {
        {"from loop 2", 1, "from loop 2", 2, 1}, {"b", 1, "from loop 2", 2, 1},
        {"a", 1, "from loop 1", 1, 1},           {"a", 0, "to loop 1", 1, 1},
        {"z", 1, "from loop 1", 0, 0},           {"nothing here", 0, "to loop 1", 0, 0},
    };
    for (const Case &c : cases) {
        // Both start at -1, a value no case expects, so a 0 afterwards proves that the call stored
        // it.
        short abbrev = -1, found = -1;
        short id = sysmidi_findport(gensym(c.name), c.input, &abbrev, &found);
        t_midiport *p = sysmidi_idtoport(id, c.input);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_STREQ(p->m_name->s_name, c.port) << c.name;
        EXPECT_EQ(abbrev, c.abbrev) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
    // Channel 17 is channel 1 of the port whose offset is 16.
    const std::pair<t_atom_long, const char *> channels[] = {
        {1, "to loop 1"}, {16, "to loop 1"}, {17, "to loop 2"}, {32, "to loop 2"}, {33, nullptr}};
    for (auto [channel, name] : channels) {
        // Clearing the low four bits turns a channel counted from 1 into its port's offset: 16
        // gives 15 & ~15 = 0, 17 gives 16, and 33 gives 32, which no port has, so the lookup
        // returns null. EXPECT_STREQ treats two null pointers as equal.
        t_midiport *p = sysmidi_offsettoport(static_cast<short>((channel - 1) & ~15), 0);
        EXPECT_STREQ(p ? p->m_name->s_name : nullptr, name) << "channel " << channel;
    }
    EXPECT_EQ(sysmidi_idtooffset(loop.in(1)->m_id), 16);
    // An id that belongs to no port has offset 0.
    EXPECT_EQ(sysmidi_idtooffset(-5), 0);
}

TEST_F(SysmidiTest, ListingShowsLettersOffsetsAndDrivers) {
    ConsoleCapture capture;
    sysmidi_list();
    // Builds the expected line: position counted from 1, name, driver, letter, reference number,
    // id, channel offset. Reference number and id are read from the port, so the test does not
    // depend on how they are assigned.
    auto line = [](int pos, t_midiport *p, char letter, int offset) {
        return " " + std::to_string(pos) + " -- " + p->m_name->s_name + " (midiloop) " + letter +
               " " + std::to_string(p->m_refnum) + " " + std::to_string(p->m_id) + " " +
               std::to_string(offset);
    };
    EXPECT_EQ(capture.texts(),
              (Texts{"input ports", line(1, loop.in(0), 'a', 0), line(2, loop.in(1), 'b', 16),
                     "output ports", line(1, loop.out(0), 'a', 0), line(2, loop.out(1), 'b', 16)}));
}

TEST_F(SysmidiTest, PortSettingsSurviveARestartThroughTheDriversPreferenceFile) {
    TempFolder prefs;
    app_setpreferencesfolder(prefs.root());
    send("portabbrev", {sym("innum"), sym("from loop 1"), num(3)});
    send("portoffset", {sym("innum"), sym("from loop 1"), num(48)});
    send("portenable", {sym("to loop 2"), num(0), num(1)});
    // The driver name is given in capitals and still finds "midiloop". The new port goes behind
    // the driver's own two, at index 2.
    send("createinport", {sym("made later"), sym("MIDILOOP")});
    send("portabbrev", {sym("innum"), sym("made later"), num(9)});
    // Saves the settings, frees the layer and loads the driver again. SetUp's "autosetup" is not
    // repeated, so the values checked below have to come from the file. The ports of the old layer
    // are gone, which is why each one is looked up anew.
    loop.restart(true);
    std::ifstream file(prefs.full("midi@midiloop.txt"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("#SM portoffset innum \"from loop 1\" 48;"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("#SM createport innum \"made later\";"), std::string::npos);

    // The two result pointers may be null when just the id is wanted.
    t_midiport *in =
        sysmidi_idtoport(sysmidi_findport(gensym("from loop 1"), 1, nullptr, nullptr), 1);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->m_abbrev, 3);
    EXPECT_EQ(in->m_channeloffset, 48);
    t_midiport *made = sysmidi_indextoport(2, 1);
    ASSERT_NE(made, nullptr); // re-created from the file
    EXPECT_STREQ(made->m_name->s_name, "made later");
    EXPECT_EQ(made->m_abbrev, 9);
    EXPECT_EQ(loop.out(1)->m_enabled, 0);
    EXPECT_EQ(loop.out(0)->m_enabled, 1);
    // The driver's own line came back to it.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(loop.driver(), gensym("opened"))), 7000);
    app_setpreferencesfolder("");
}

TEST_F(SysmidiTest, MessagesThatNameNoPortOrDriverPostTheirErrorsAndChangeNothing) {
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        const char *posted;
    };
    // The checks have an order: "from loop 1" without a driver name is refused as existing before
    // the default driver, midi_mme, is looked for. Abbreviations end at 26, the letter z, so 27
    // fails. Offsets must be multiples of 16 from 0 up: 17 and -16 fail, and 32768, though a
    // multiple, is one more than a short can hold. A port the driver brought itself cannot be
    // deleted.
    const Case cases[] = {
        {"createinport", {}, "sysmidi: createinport: missing arguments"},
        {"createoutport", {num(3)}, "sysmidi: createoutport: bad arguments"},
        {"createinport",
         {sym("from loop 1")},
         "sysmidi: createinport: port from loop 1 already exists"},
        {"createinport",
         {sym("new"), sym("nodriver")},
         "sysmidi: createinport: no driver nodriver"},
        {"createinport", {sym("new")}, "sysmidi: createinport: no driver midi_mme"},
        {"deleteinport", {sym("gone")}, "sysmidi: deleteinport: no port gone"},
        {"deleteinport",
         {sym("from loop 1")},
         "sysmidi: deleteinport: port from loop 1 cannot be deleted"},
        {"inportinfo", {sym("gone"), sym("anyone")}, "sysmidi: inportinfo: no port gone"},
        {"outportinfo", {sym("gone"), sym("anyone")}, "sysmidi: outportinfo: no port gone"},
        {"driver", {num(1)}, "sysmidi_driver: bad message"},
        {"portabbrev",
         {sym("innum"), sym("from loop 1"), num(27)},
         "sysmidi: portabbrev: bad abbreviation 27"},
        {"abbrev", {sym("outnum"), num(0), num(-1)}, "sysmidi: abbrev: bad abbreviation -1"},
        {"portoffset",
         {sym("innum"), sym("from loop 1"), num(17)},
         "sysmidi: portoffset: bad channel offset 17"},
        {"offset", {sym("innum"), num(1), num(-16)}, "sysmidi: offset: bad channel offset -16"},
        {"offset", {sym("innum"), num(1), num(32768)}, "sysmidi: offset: bad channel offset 32768"},
    };
    for (const Case &c : cases) {
        ConsoleCapture capture;
        send(c.selector, c.atoms);
        EXPECT_TRUE(capture.posted(c.posted)) << c.posted;
        // The whole port state is compared after each message, so one that was partly applied
        // shows up at the case that sent it.
        EXPECT_EQ(sysmidi_numinports(), 2);
        EXPECT_EQ(sysmidi_numoutports(), 2);
        for (t_atom_long i = 0; i < 2; ++i) {
            EXPECT_EQ(loop.in(i)->m_abbrev, i + 1);
            EXPECT_EQ(loop.in(i)->m_channeloffset, 16 * i);
            EXPECT_EQ(loop.out(i)->m_abbrev, i + 1);
        }
    }
}

// An open patcher whose one object notes which output ports are deleted, by their names then.
Texts g_told;

// The name is copied into a string during the call, since the port is on its way out and the
// pointer is no use later.
void portuser_deleted(t_object *, t_midiport *port) {
    g_told.push_back(port->m_name->s_name);
}

// Stands in for a patcher's walk over its boxes: it makes one object, passes it to the callback
// with the data argument first, and frees it again. The object lives just for the call, so what it
// learns has to go into g_told.
void *portholder_iterate(t_object *, method f, void *data, t_ptr_int, t_object **) {
    // The class is registered on the first call and reused afterwards.
    static t_class *c = [] {
        t_class *k = class_new("miditest_portuser", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(portuser_deleted), "outportdeleted", ATOM_CCALL, 0);
        return k;
    }();
    auto *user = static_cast<t_object *>(object_alloc(c));
    f(data, user);
    object_free(user);
    return nullptr;
}

// The patcher walk's view of the holder: itself as its one patcher.
void *portholder_subpatcher(t_object *x, t_atom_long index, void *) {
    // Null for index 1 and up ends a walk that counts through subpatchers.
    return index == 0 ? x : nullptr;
}

void *portholder_traverse(t_object *x, t_patcher_eachfn fn, void *arg, void *, t_ptr_int *) {
    fn(x, arg);
    return nullptr;
}

TEST_F(SysmidiTest, PortsMadeOnRequestAreDeletedThroughTheirDriverAfterTheObjectsWereTold) {
    static t_class *holder = [] {
        t_class *k =
            class_new("miditest_portholder", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(portholder_iterate), "iterate", ATOM_CCALL, 0);
        class_addmethod(k, as_method(portholder_subpatcher), "subpatcher", ATOM_CCALL, 0);
        class_addmethod(k, as_method(portholder_traverse), "traverseunique", ATOM_CCALL, 0);
        return k;
    }();
    auto *patcher = static_cast<t_object *>(object_alloc(holder));
    // The layer reaches the objects through the open patcher windows, so the holder has to be
    // listed before the port is deleted.
    ui_openpatcherwindow(patcher);
    g_told.clear();
    send("createoutport", {sym("extra"), sym("midiloop")});
    ASSERT_EQ(sysmidi_numoutports(), 3);
    // A port made by a message is marked for re-creation; it sits at index 2, after the driver's
    // two.
    EXPECT_EQ(sysmidi_indextoport(2, 0)->m_recreate, 1);
    ConsoleCapture capture;
    send("deleteoutport", {sym("extra")});
    // The window list is emptied before the patcher is freed, so it never holds a pointer to a
    // freed object.
    ui_closepatcherwindows();
    object_free(patcher);
    EXPECT_EQ(capture.texts(), Texts{});
    EXPECT_EQ(g_told, Texts{"extra"});
    EXPECT_EQ(sysmidi_numoutports(), 2);
}

// These messages address ports by an index from 0, followed by the new value, where the "port"
// variants used in other tests take a name. "enable" acts on inputs and "outenable" on outputs:
// {1, 0} switches off the second input.
TEST_F(SysmidiTest, PortsSetByIndexAndEnabledByName) {
    send("abbrev", {sym("outnum"), num(1), num(5)});
    send("offset", {sym("innum"), num(0), num(32)});
    send("enable", {num(1), num(0)});
    send("outenable", {num(0), num(0)});
    send("abbrev", {sym("innum"), num(7), num(5)}); // no such port: nothing
    EXPECT_EQ(loop.out(1)->m_abbrev, 5);
    EXPECT_EQ(loop.in(0)->m_channeloffset, 32);
    EXPECT_EQ(loop.in(1)->m_enabled, 0);
    EXPECT_EQ(loop.out(0)->m_enabled, 0);
}

// Loading the driver leaves its ports closed, hence 0 at first. The second sysmidi_openports and
// the message passed on to the driver must not open them again, so the count stays at 1.
TEST_F(SysmidiTest, TheDriversOpenTheirPortsOnce) {
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(loop.driver(), gensym("opened"))), 0);
    sysmidi_openports();
    sysmidi_openports();
    send("driver", {sym("setupdialog")});
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(loop.driver(), gensym("opened"))), 1);
}

TEST_F(SysmidiTest, WrittenBytesReachTheDriverAndLoopBackToTheInput) {
    Buses buses;
    // The second argument is the number of bytes to send. With 1, the two trailing zeros are
    // ignored, so the driver is given four bytes in all and not six.
    sysmidi_write(loop.out(1), 3, 0x90, 64, 100);
    sysmidi_write(loop.out(1), 1, 0xFA, 0, 0);
    EXPECT_EQ(loop.written(), (Bytes{0x90, 64, 100, 0xFA}));
    // LoopLayer::feed waits for the driver's thread by itself; writing does not, so the wait has
    // to be asked for before the queue is read.
    object_method(loop.driver(), gensym("drain"));
    midi_deliver();
    // What goes out on the second output returns on the second input and picks up its offset:
    // channel 1 + 16 = 17.
    EXPECT_EQ(buses.note.heard(), Texts{"from loop 2 64 100 17"});
    EXPECT_EQ(buses.rt.heard(), Texts{"from loop 2 FA"});
    EXPECT_EQ(sysmidi_write(nullptr, 1, 0xFA, 0, 0), nullptr);
}

// The queue: stamped and timed packets, a packet longer than a record carries, and a full queue
// that refuses packets rather than overwriting the ones waiting.
TEST_F(SysmidiTest, QueueKeepsTimesSplitsLongPacketsAndRefusesWhenFull) {
    t_midiport *port = loop.in(0);
    const Bytes note{0x90, 1, 2};
    // With 0 as the last argument the time passed in comes back unchanged from the poll.
    sysmidi_enqbigpacket(port, note.data(), 1234.5, 3, 0);
    t_midiport *got = nullptr;
    unsigned char *bytes = nullptr;
    double time = 0;
    t_atom_long count = 0;
    ASSERT_EQ(sysmidi_pollinput(&got, &bytes, &time, &count), 0);
    EXPECT_EQ(got, port);
    EXPECT_DOUBLE_EQ(time, 1234.5);
    EXPECT_EQ(Bytes(bytes, bytes + count), note);
    // Polling returns 0 with a packet and -1 once the queue is empty; the loops below end on that.
    EXPECT_EQ(sysmidi_pollinput(&got, &bytes, &time, &count), -1);

    Bytes sysex(1000, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    sysmidi_enqbigpacket(port, sysex.data(), 0, static_cast<t_atom_long>(sysex.size()), 1);
    Bytes joined;
    while (sysmidi_pollinput(&got, &bytes, &time, &count) == 0) {
        // A long packet is cut into records of at most SYSMIDI_SLACK bytes. Joined in the order
        // they are read, they must give the 1000 bytes back with nothing added at the seams.
        EXPECT_LE(count, SYSMIDI_SLACK);
        joined.insert(joined.end(), bytes, bytes + count);
    }
    EXPECT_EQ(joined, sysex);

    // The counter runs on over the layer's use, so the test works with the difference from here.
    const t_atom_long before = sysmidi_droppedpackets();
    t_atom_long taken = 0;
    // Nothing reads the queue during this loop, so it fills up and the remaining packets are
    // refused.
    for (int i = 0; i < 20000; ++i)
        sysmidi_enqbigpacket(port, note.data(), 0, 3, 1);
    EXPECT_GT(sysmidi_droppedpackets(), before);
    const t_atom_long dropped = sysmidi_droppedpackets() - before;
    // The message about the full queue is expected while the queue is being read, not while
    // packets are refused, and it comes once with the total instead of once per packet.
    ConsoleCapture capture;
    while (sysmidi_pollinput(&got, &bytes, &time, &count) == 0) {
        ASSERT_EQ(Bytes(bytes, bytes + count), note);
        ++taken;
    }
    // Each packet was either delivered intact or counted as dropped; none may vanish uncounted.
    EXPECT_EQ(taken + dropped, 20000);
    EXPECT_EQ(capture.texts(),
              Texts{"sysmidi: input queue full: " + std::to_string(dropped) + " packets dropped"});
}

// Uses no fixture, because the layer must have no driver. With no ports there is no first port to
// fall back on, so sysmidi_findport gives -1 here. An empty queue is reported without storing
// anything, which is why null pointers will do for the poll.
TEST(Sysmidi, WithoutDriversTheLayerSaysSoOnceAndFindsNoPorts) {
    ConsoleCapture capture;
    looplayer_make(nullptr);
    EXPECT_EQ(capture.texts(), Texts{"No midi driver folder or default driver"});
    EXPECT_EQ(sysmidi_numinports(), 0);
    short abbrev = 0, found = 0;
    EXPECT_EQ(sysmidi_findport(gensym("a"), 1, &abbrev, &found), -1);
    EXPECT_EQ(sysmidi_pollinput(nullptr, nullptr, nullptr, nullptr), -1);
}

} // namespace
