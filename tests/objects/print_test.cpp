// console output tests: the lines a print posts and the name the console shows for it; the error
// object and the relaying of errors to subscribers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "objects/errorbroadcast.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

t_symbol *postname(t_object *x) {
    t_symbol *name = nullptr;
    object_method(x, gensym("postname"), &name);
    return name;
}

// An object with none of the methods an error subscriber is reached through.
t_object *deaf_new() {
    static t_class *c = class_new("objtest_deaf", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    return static_cast<t_object *>(object_alloc(c));
}

struct t_freer {
    t_object ob;
    t_object *victim;
};

void *freer_error(t_freer *x, t_symbol *, t_atom_long, t_atom *) {
    if (x->victim) object_free(x->victim);
    x->victim = nullptr;
    return nullptr;
}

// An error subscriber that frees another object when it hears an error.
t_object *freer_new(t_object *victim) {
    static t_class *c = [] {
        t_class *k = class_new("objtest_freer", nullptr, nullptr, sizeof(t_freer), nullptr, 0);
        class_addmethod(k, as_method(freer_error), "error", ATOM_LISTARGS, 0);
        return k;
    }();
    auto *x = static_cast<t_freer *>(object_alloc(c));
    x->victim = victim;
    return &x->ob;
}

t_object *freer_victim(t_object *x) {
    return reinterpret_cast<t_freer *>(x)->victim;
}

} // namespace

TEST(Print, EachMessageIsOneLineUnderThePrint) {
    t_object *p = make("print");
    ASSERT_NE(p, nullptr);
    const struct {
        const char *message;
        const char *line;
    } cases[] = {{"bang", "bang"},          {"int -3", "-3"},        {"float 0.5", "0.500000"},
                 {"list 0.5 2.", "0.5 2."}, {"list 1 foo", "1 foo"}, {"foo", "foo "},
                 {"foo 1 bar", "foo 1 bar"}};
    for (const auto &c : cases) {
        ConsoleCapture capture;
        send_parsed(p, c.message);
        std::vector<PostedLine> lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << c.message;
        EXPECT_EQ(lines[0].text, c.line) << c.message;
        EXPECT_EQ(lines[0].object, p) << c.message;
        EXPECT_EQ(lines[0].kind, 0) << c.message;
    }
    object_free(p);
}

// A selector of 2047 characters or more fills the line alone; a shorter one leaves the atoms the
// rest of the 2048-byte line.
TEST(Print, LongMessagesAreCutToTheLine) {
    t_object *p = make("print");
    ConsoleCapture capture;
    std::string selector(3000, 'a');
    typedmess(p, gensym(selector.c_str()), 0, nullptr);
    std::string shorter(2040, 'b');
    t_atom words[4];
    for (t_atom &w : words)
        atom_setsym(&w, gensym("word"));
    typedmess(p, gensym(shorter.c_str()), 4, words);
    Texts texts = capture.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string(2047, 'a'));
    EXPECT_EQ(texts[1].size(), 2047u);
    EXPECT_EQ(texts[1].substr(0, 2046), shorter + " word ");
    object_free(p);
}

TEST(Print, ConsoleNameIsTheFirstArgumentOrNoneForPrint) {
    const struct {
        const char *text;
        const char *name;
    } cases[] = {{"print", ""},         {"print foo", "foo"},   {"print 5", "5"},
                 {"print 1.5", "1.50"}, {"print @popup 1", ""}, {"print bar @popup 1", "bar"}};
    for (const auto &c : cases) {
        t_object *p = make(c.text);
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_EQ(postname(p), gensym(c.name)) << c.text;
        object_free(p);
    }
}

TEST(ErrorObject, ListeningObjectOutputsEveryObjectError) {
    t_object *poster = make("print vekposter");
    t_object *listener = make("error 1");
    ASSERT_NE(listener, nullptr);
    Recorder rec;
    rec.listen(listener);
    ConsoleCapture capture;
    object_error(poster, "bad %s here", "thing");
    error("plain words");
    send_parsed(listener, "int 0");
    object_error(poster, "unheard");
    send_parsed(listener, "float 0.5");
    error("still unheard");
    send_parsed(listener, "float 1.5");
    error("again");
    send_parsed(listener, "int 0");
    t_atom nan;
    atom_setfloat(&nan, std::nan(""));
    typedmess(listener, gensym("float"), 1, &nan); // taken as -2^31
    error("after nan");
    EXPECT_EQ(rec.heard(), (Texts{"error vekposter: bad thing here", "error plain words",
                                  "error again", "error after nan"}));
    object_free(listener);
    object_free(poster);
}

TEST(ErrorObject, SubscriptionsAreCountedAndUnsubscribingAStrangerDoesNothing) {
    t_object *listener = make("error 0");
    Recorder rec;
    rec.listen(listener);
    ConsoleCapture capture;
    error_unsubscribe(listener); // never subscribed
    error_subscribe(listener);
    error_subscribe(listener);
    error("twice");
    error_unsubscribe(listener);
    error("once");
    error_unsubscribe(listener);
    error("never");
    EXPECT_EQ(rec.heard(), (Texts{"error twice", "error twice", "error once"}));
    object_free(listener);
}

// The relayed message holds 254 atoms, the poster's name among them.
TEST(ErrorObject, RelayedMessageIsCutToItsArray) {
    t_object *poster = make("print vekposter");
    t_object *listener = make("error 1");
    Recorder rec;
    rec.listen(listener);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "w" + std::to_string(i) + " ";
    ConsoleCapture capture;
    object_error(poster, "%s", text.c_str());
    error("%s", text.c_str());
    ASSERT_EQ(rec.heard().size(), 2u);
    std::vector<t_atom> first = parsed_atoms(rec.heard()[0]);
    std::vector<t_atom> second = parsed_atoms(rec.heard()[1]);
    ASSERT_EQ(first.size(), 255u); // the selector "error", then the message
    EXPECT_EQ(atom_getsym(&first[1]), gensym("vekposter:"));
    EXPECT_EQ(atom_getsym(&first.back()), gensym("w252"));
    ASSERT_EQ(second.size(), 255u);
    EXPECT_EQ(atom_getsym(&second.back()), gensym("w253"));
    object_free(listener);
    object_free(poster);
}

// A subscriber that cannot take the message makes the runtime report it, which is an error
// itself: it is posted, not relayed again. The others still hear the first one.
TEST(ErrorObject, ErrorOfASubscriberIsNotRelayedAgain) {
    t_object *deaf = deaf_new();
    t_object *listener = make("error 1");
    Recorder rec;
    rec.listen(listener);
    error_subscribe(deaf);
    ConsoleCapture capture;
    error("first");
    EXPECT_EQ(rec.heard(), (Texts{"error first"}));
    EXPECT_GE(capture.lines().size(), 2u);
    error_unsubscribe(deaf);
    object_free(deaf);
    object_free(listener);
}

// Relaying walks the subscribers as they were when it began: one that frees another while it
// hears the error does not make the relay reach the freed one.
TEST(ErrorObject, SubscriberFreedDuringTheRelayIsPassedOver) {
    t_object *victim = make("error 1");
    ASSERT_NE(victim, nullptr);
    t_object *freer = freer_new(victim);
    error_subscribe(freer); // newest: hears the error first
    ConsoleCapture capture;
    error("first");
    EXPECT_EQ(freer_victim(freer), nullptr);
    error_unsubscribe(freer);
    object_free(freer);
}
