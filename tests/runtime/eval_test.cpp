// evaluation tests: atom lists and packed buffers sent as messages, dollar arguments, receiver
// errors, and buffers that change while they are evaluated.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "runtime/core/sysmem_faults_internal.h"
#include "runtime/text/binbuf_store_internal.h"
#include "runtime/text/eval_internal.h"
#include "tests/doubles/app_shell.h"
#include "tests/runtime/dispatch_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Exercises message evaluation from two sides: atom lists passed to atoms_eval, and packed buffers
// run by binbuf_evalraw and binbuf_eval. Small builders make the atoms, recorder objects bound to
// symbols take the messages, and the tests compare the shared log with expected texts and, where
// errors matter, the console lines or the ouch count. Because that log outlives a test, it is
// cleared before an evaluation whose entries are counted. Later tests bring receivers of their own
// that evaluate again from inside a message, tally on several threads, or change the buffer while
// it is being read.
t_atom L(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}
t_atom F(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}
t_atom S(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}
// Sets the type by hand and stores v as a long, for atoms such as ATOM_DOLLAR, where v is the
// argument number.
t_atom typed(short type, t_atom_long v = 0) {
    t_atom a{};
    a.a_type = type;
    a.a_value.w_long = v;
    return a;
}
// The text is given without its dollar sign: "3-x" stands for $3-x.
t_atom dollsym(const char *s) {
    t_atom a = S(s);
    a.a_type = ATOM_DOLLSYM;
    return a;
}
const t_atom SEMI = typed(ATOM_SEMI);
const t_atom COMMA = typed(ATOM_COMMA);

// Without a receiver, returns the messages of every recorder in order of arrival.
std::vector<std::string> received(t_object *receiver = nullptr) {
    std::vector<std::string> texts;
    for (const ReceivedMessage &m : recorder_log())
        if (!receiver || m.receiver == receiver) texts.push_back(recorder_text(m));
    return texts;
}

std::vector<std::string> posted(const ConsoleCapture &capture) {
    std::vector<std::string> texts;
    for (const PostedLine &line : capture.lines())
        texts.push_back(line.text);
    return texts;
}

// A class of the given name whose "anything" method is m.
t_class *anything_class(const char *name, method m, t_atom_long size = sizeof(t_object)) {
    // size must cover the whole struct of a receiver with fields of its own, as for t_tally.
    // Callers keep the result in a static, so each class is made once.
    t_class *c = class_new(name, nullptr, nullptr, size, nullptr, 0);
    class_addmethod(c, m, "anything", ATOM_LISTARGS, 0);
    return c;
}

class EvalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recorder_log().clear();
        foo = recorder_new("etest_foo");
        bar = recorder_new("etest_bar");
        // The values cover the receiver cases: $1 names a bound object, $2 is a number and so no
        // name, and $3 is a symbol with no object behind it.
        args = {L(1000), S("etest_bar"), L(7), S("two")};
    }
    void TearDown() override {
        recorder_free(foo, "etest_foo");
        recorder_free(bar, "etest_bar");
    }
    void *eval(std::vector<t_atom> atoms, t_object *receiver = nullptr) {
        // The argument count leaves out element 0: four atoms in args give 3, which is also the
        // highest index that may be read.
        return atoms_eval(atoms.data(), static_cast<t_atom_long>(atoms.size()),
                          static_cast<t_atom_long>(args.size()) - 1, args.data(), receiver);
    }

    t_object *foo = nullptr;
    t_object *bar = nullptr;
    std::vector<t_atom> args; // "$0" then the arguments 1 to 3
};

TEST_F(EvalTest, SemicolonsNameTheNextReceiver) {
    // No receiver is passed, so the first atom names one, and so does the atom after the
    // semicolon.
    void *result = eval({S("etest_foo"), L(1), SEMI, S("etest_bar"), S("set"), L(2)});
    EXPECT_EQ(received(foo), std::vector<std::string>{"int 1"});
    EXPECT_EQ(received(bar), std::vector<std::string>{"set 2"});
    // A recorder returns itself, so this shows that the evaluation hands back the result of its
    // last message.
    EXPECT_EQ(result, bar);
}

TEST_F(EvalTest, CommasKeepTheReceiverAndNumbersPickTheSelector) {
    // A lone number picks int or float by its type, a number with more atoms after it picks list,
    // and a leading symbol is itself the selector. Nothing stands between the two adjacent commas,
    // so the six parts give five messages.
    eval({S("etest_foo"), L(1), COMMA, F(2.5), COMMA, L(1), L(2), COMMA, F(1), S("x"), COMMA, COMMA,
          S("go")});
    EXPECT_EQ(received(foo),
              (std::vector<std::string>{"int 1", "float 2.50", "list 1 2", "list 1.00 x", "go"}));
}

TEST_F(EvalTest, FirstReceiverTakesTheFirstMessages) {
    // With a receiver passed in, the first atom is already a selector. The comma keeps foo; the
    // semicolon ends its turn, and the next atom must be a name again.
    eval({S("set"), L(1), COMMA, L(2), SEMI, S("etest_bar"), L(3)}, foo);
    EXPECT_EQ(received(foo), (std::vector<std::string>{"set 1", "int 2"}));
    EXPECT_EQ(received(bar), std::vector<std::string>{"int 3"});
}

TEST_F(EvalTest, DollarArgumentOutOfRangeIsSentAsItsName) {
    ConsoleCapture capture;
    std::vector<t_atom> one = {L(0), S("a")};
    t_atom atom = typed(ATOM_DOLLAR, 2);
    // Only $1 exists here, so $2 is reported, yet the message still goes, with the symbol $2 as
    // its selector.
    atoms_eval(&atom, 1, 1, one.data(), foo);
    EXPECT_EQ(posted(capture), std::vector<std::string>{"\"$\" variable out of range (2)"});
    EXPECT_EQ(received(foo), std::vector<std::string>{"$2"});
}

TEST_F(EvalTest, DollarArgumentsAndSymbols) {
    ConsoleCapture capture;
    // Within range, $2 gives 7 and $3 gives two. $0 as an atom of its own is refused and sent as
    // its name, while inside a symbol it takes element 0: 0-y becomes 1000-y. Out of range, 4-z
    // stays as written. #f1 turns into a float zero and #i9 into an integer zero, but #i0 and #x1
    // pass unchanged.
    eval({S("set"), typed(ATOM_DOLLAR, 2), typed(ATOM_DOLLAR, 3), typed(ATOM_DOLLAR, 0),
          dollsym("3-x"), dollsym("0-y"), dollsym("4-z"), S("#f1"), S("#i9"), S("#i0"), S("#x1")},
         foo);
    EXPECT_EQ(received(foo),
              std::vector<std::string>{"set 7 two $0 two-x 1000-y 4-z 0.00 0 #i0 #x1"});
    EXPECT_EQ(posted(capture), (std::vector<std::string>{"\"$\" variable out of range (0)",
                                                         "\"$\" symbol variable out of range"}));
}

// Nothing past element argc of the argument array is read.
TEST_F(EvalTest, TenArgumentsEvaluatedWithNine) {
    // The block holds exactly elements 0 to 9, so fetching $10 would read beyond its end. $9 is
    // the last valid one and gives 109.
    auto *ten = static_cast<t_atom *>(sysmem_newptr(10 * sizeof(t_atom)));
    for (int i = 0; i < 10; ++i)
        atom_setlong(&ten[i], 100 + i);
    ConsoleCapture capture;
    t_atom atoms[] = {S("set"), typed(ATOM_DOLLAR, 9), typed(ATOM_DOLLAR, 10), dollsym("9a")};
    atoms_eval(atoms, 4, 9, ten, foo);
    EXPECT_EQ(received(foo), std::vector<std::string>{"set 109 $10 109a"});
    EXPECT_EQ(posted(capture), std::vector<std::string>{"\"$\" variable out of range (10)"});
    sysmem_freeptr(ten);
}

// A dollar symbol of digits only ($10 read from text) is the argument of that number; one
// starting with 0 keeps the $0 form.
TEST_F(EvalTest, DigitDollarSymbolsAreArguments) {
    auto *ten = static_cast<t_atom *>(sysmem_newptr(11 * sizeof(t_atom)));
    for (int i = 0; i < 11; ++i)
        atom_setlong(&ten[i], 100 + i);
    ConsoleCapture capture;
    // With arguments up to 10, "10" gives element 10, which is 110, and "11" is out of range. "1a"
    // joins 101 and a. "01" is $0 followed by the text 1, so 100 and 1 join into 1001.
    t_atom atoms[] = {S("set"), dollsym("10"), dollsym("11"), dollsym("1a"), dollsym("01")};
    atoms_eval(atoms, 5, 10, ten, foo);
    EXPECT_EQ(received(foo), std::vector<std::string>{"set 110 $11 101a 1001"});
    EXPECT_EQ(posted(capture), std::vector<std::string>{"\"$\" variable out of range (11)"});
    sysmem_freeptr(ten);
}

// typedmess counts in 16 bits: a longer message is refused whole, and the next one still goes.
TEST_F(EvalTest, MessagesTypedmessCannotCountAreRefused) {
    std::vector<t_atom> atoms = {S("set")};
    // 40000 is above 32767, the largest signed 16-bit count.
    atoms.insert(atoms.end(), 40000, L(5));
    atoms.insert(atoms.end(), {COMMA, S("go")});
    ConsoleCapture capture;
    eval(atoms, foo);
    EXPECT_EQ(received(foo), std::vector<std::string>{"go"});
    EXPECT_EQ(posted(capture), std::vector<std::string>{"set: message too long"});
}

TEST_F(EvalTest, ReceiverErrorsSkipTheirMessage) {
    ConsoleCapture capture;
    // A message whose receiver fails leaves no receiver for a comma to keep: after "5 x" is
    // refused, the atom following the comma is read as a name, and so etest_foo gets 4. Dollar
    // atoms are replaced before the lookup: $1 reaches etest_bar, $2 is reported as 7 and $3 as
    // two, while $5 and $5x have no argument and are reported under their own names.
    eval({S("etest_nosuch"),
          L(1),
          L(2),
          SEMI,
          S("etest_foo"),
          L(3),
          SEMI,
          L(5),
          S("x"),
          COMMA,
          S("etest_foo"),
          L(4),
          SEMI,
          typed(ATOM_DOLLAR, 1),
          S("hi"),
          SEMI,
          typed(ATOM_DOLLAR, 2),
          S("no"),
          SEMI,
          typed(ATOM_DOLLAR, 3),
          S("no"),
          SEMI,
          typed(ATOM_DOLLAR, 5),
          S("no"),
          SEMI,
          dollsym("5x"),
          S("no"),
          SEMI,
          S("etest_bar"),
          L(9)});
    EXPECT_EQ(received(foo), (std::vector<std::string>{"int 3", "int 4"}));
    EXPECT_EQ(received(bar), (std::vector<std::string>{"hi", "int 9"}));
    EXPECT_EQ(posted(capture), (std::vector<std::string>{
                                   "etest_nosuch: no such object", "5: not a symbol",
                                   "7: not a symbol", "two: no such object",
                                   "$5: argument out of range", "$5x: argument out of range"}));
}

TEST_F(EvalTest, BadAtomsDropTheirMessage) {
    ConsoleCapture capture;
    // The bad atom stands once among the arguments and once in the selector's place. Either way
    // one line is posted with the atom's type number, and the message after the comma still goes.
    eval({S("set"), typed(ATOM_OBJ), L(1), COMMA, typed(ATOM_OBJ), COMMA, S("ok")}, foo);
    EXPECT_EQ(received(foo), std::vector<std::string>{"ok"});
    EXPECT_EQ(posted(capture), (std::vector<std::string>{"bad argument (4)", "bad argument (4)"}));
}

TEST_F(EvalTest, AtomOfTypeZeroEndsTheEvaluation) {
    // The message in progress is still sent: 2 arrives, and only what follows the zero type, the
    // 3, is left out.
    eval({S("etest_foo"), L(1), COMMA, L(2), typed(ATOM_NONE), COMMA, L(3)});
    EXPECT_EQ(received(foo), (std::vector<std::string>{"int 1", "int 2"}));
}

TEST_F(EvalTest, LongListsUseAnAllocatedScratch) {
    // The first atom is a number, so the selector list is supplied and all 300 atoms remain
    // arguments.
    std::vector<t_atom> atoms(300, L(4));
    eval(atoms, foo);
    ASSERT_EQ(recorder_log().size(), 1u);
    EXPECT_EQ(recorder_log()[0].selector, "list");
    EXPECT_EQ(recorder_log()[0].atoms.size(), 300u);
}

// A buffer record with its storage, freed at the end of the test.
struct Buffer {
    t_binbuf b{};
    Buffer() { binbuf_storage_init(&b); }
    // A Buffer must not be copied, since both copies would hold the same b_storage and free it
    // twice.
    ~Buffer() { binbuf_storage_free(&b); }
    // Fetch this again after an insertion, because resizing the handle may move its data.
    const unsigned char *bytes() const {
        return reinterpret_cast<const unsigned char *>(b.b_storage->h_data);
    }
};

TEST(EvalBinbuf, VinsertPacksOneMessage) {
    Buffer buf;
    t_binbuf *b = &buf.b;
    // An empty buffer already holds four type bytes, the first of them the closing zero, and no
    // values.
    EXPECT_EQ(b->b_typesize, 4);
    EXPECT_EQ(b->b_used, 4);
    EXPECT_EQ(buf.bytes()[0], 0);
    // The test only compares this pointer's value and never sends to it, so it need not be a real
    // object.
    t_object *o = reinterpret_cast<t_object *>(&buf);
    binbuf_vinsert(b, "lfsxo", (t_atom_long)7, 1.5, gensym("sym"), o);
    EXPECT_EQ(b->b_count, 5);
    EXPECT_EQ(b->b_typesize, 8);
    // The type bytes come first: five types, counting the added semicolon, and a closing zero take
    // 8 bytes. The values follow without padding: 4 for the long, 8 each for the float, symbol and
    // object, none for the semicolon, 36 in total.
    EXPECT_EQ(b->b_used, 8 + 4 + 8 + 8 + 8);
    const unsigned char types[] = {ATOM_LONG, ATOM_FLOAT, ATOM_SYM, ATOM_OBJ, ATOM_SEMI, 0};
    EXPECT_EQ(std::memcmp(buf.bytes(), types, sizeof types), 0);
    const unsigned char *v = buf.bytes() + 8;
    int32_t l;
    double d;
    t_symbol *s;
    t_object *p;
    // Copied with memcpy because the 8-byte values lie at 12, 20 and 28 from the start of the
    // data, which are not multiples of 8.
    std::memcpy(&l, v, 4);
    std::memcpy(&d, v + 4, 8);
    std::memcpy(&s, v + 12, 8);
    std::memcpy(&p, v + 20, 8);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(s, gensym("sym"));
    EXPECT_EQ(p, o);

    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    std::vector<short> read;
    // index steps through the types and offset through the values; both must start at zero and be
    // passed back unchanged. The call that finds the end returns nonzero and still sets the atom,
    // to ATOM_NONE.
    while (binbuf_getatom(b, &index, &offset, &a) == 0)
        read.push_back(a.a_type);
    EXPECT_EQ(read, (std::vector<short>{ATOM_LONG, ATOM_FLOAT, ATOM_SYM, ATOM_OBJ, ATOM_SEMI}));
    EXPECT_EQ(a.a_type, ATOM_NONE);
    // 4 + 8 + 8 + 8, counted from the first value and not from the start of the type bytes.
    EXPECT_EQ(offset, 28);
}

TEST(EvalBinbuf, VinsertTakesAtMostThirtyTwoValues) {
    Buffer buf;
    binbuf_vinsert(&buf.b, "llllllllllllllllllllllllllllllllllll", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                   11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                   31, 32, 33, 34, 35, 36);
    // 32 values and the semicolon that closes the message; the rest of the format is ignored.
    EXPECT_EQ(buf.b.b_count, 33);
    // An empty format adds nothing, not even a semicolon.
    binbuf_vinsert(&buf.b, "");
    EXPECT_EQ(buf.b.b_count, 33);
}

TEST(EvalBinbuf, InsertConvertsHashSymbols) {
    Buffer buf;
    std::vector<t_atom> atoms = {S("#1"), S("#12"), S("#1a"), S("#0"), S("#x")};
    binbuf_insert(&buf.b, nullptr, 5, atoms.data());
    std::vector<std::string> texts;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(&buf.b, &index, &offset, &a) == 0)
        texts.push_back(std::to_string(a.a_type) + ":" + atom_string(&a));
    // The number before the colon is the atom's type: 12 is ATOM_DOLLAR, 13 ATOM_DOLLSYM, 3 a
    // plain symbol and 10 the semicolon added at the end. One digit alone becomes an argument, a
    // digit followed by a letter a dollar symbol, but the two digits of #12 leave it a plain
    // symbol.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"12:$1", "3:#12", "13:$1a", "12:$0", "3:#x", "10:;"}));
}

TEST(EvalBinbuf, InsertKeepsTheFirst4096Atoms) {
    Buffer buf;
    std::vector<t_atom> atoms(5000, L(1));
    ConsoleCapture capture;
    binbuf_insert(&buf.b, nullptr, 5000, atoms.data());
    // The 4096 atoms kept and the closing semicolon, which is added even when the input is cut.
    EXPECT_EQ(buf.b.b_count, 4097);
    EXPECT_TRUE(capture.posted("message too long"));
}

class EvalPacked : public EvalTest {};

TEST_F(EvalPacked, MessagesOfAPackedBuffer) {
    Buffer buf;
    // binbuf_vinsert closes each message with a semicolon, so what is added next has to begin with
    // a receiver's name.
    binbuf_vinsert(&buf.b, "sl", gensym("etest_foo"), (t_atom_long)1);
    binbuf_vinsert(&buf.b, "ssf", gensym("etest_bar"), gensym("set"), 2.5);
    t_atom mid[] = {S("etest_foo"), L(1), COMMA, L(2)};
    binbuf_addatoms(&buf.b, 4, mid, true, false);
    void *result =
        binbuf_evalraw(static_cast<t_atom_long>(args.size()) - 1, args.data(), nullptr, &buf.b);
    EXPECT_EQ(received(foo), (std::vector<std::string>{"int 1", "int 1", "int 2"}));
    EXPECT_EQ(received(bar), std::vector<std::string>{"set 2.50"});
    EXPECT_EQ(result, foo);
}

TEST_F(EvalPacked, ErrorTextsOfThePackedForm) {
    Buffer buf;
    t_atom object;
    // A live object is used here because the expected error names its class, dtest_recorder.
    atom_setobj(&object, foo);
    t_atom atoms[] = {S("set"),       typed(ATOM_DOLLAR, 4),
                      dollsym("4q"),  SEMI,
                      F(1.5),         S("x"),
                      SEMI,           dollsym("4q"),
                      S("x"),         SEMI,
                      S("etest_foo"), S("set"),
                      object,         SEMI,
                      S("etest_foo"), S("done")};
    binbuf_addatoms(&buf.b, 16, atoms, false, false);
    ConsoleCapture capture;
    binbuf_evalraw(static_cast<t_atom_long>(args.size()) - 1, args.data(), foo, &buf.b);
    EXPECT_EQ(received(foo), (std::vector<std::string>{"set $4 4q", "done"}));
    // The packed form words its errors differently from the list form: an out-of-range variable is
    // posted without its number, with the same text for $4 and $4q, and a receiver that is a
    // number shows as "?". As in the list form, "set" still goes out with the unreplaced names.
    EXPECT_EQ(posted(capture),
              (std::vector<std::string>{
                  "\"$\" variable out of range", "\"$\" variable out of range", "?: not a symbol",
                  "$4q: argument out of range", "dtest_recorder: bad argument"}));
}

TEST_F(EvalPacked, FullScratchDropsTheMessage) {
    Buffer buf;
    t_atom atoms[] = {S("a"), L(1), L(2), COMMA, S("b"), L(1)};
    binbuf_addatoms(&buf.b, 6, atoms, false, false);
    // The count runs on across tests, so only its increase is compared.
    t_atom_long before = app_record().ouchcount;
    // The scratch of 2 counts the selector as well: "a 1 2" needs three places and is dropped,
    // while "b 1" fits and still goes, since the overflow costs only its own message.
    binbuf_evalraw_scratch(0, nullptr, foo, &buf.b, 2);
    EXPECT_EQ(app_record().ouchcount, before + 1);
    EXPECT_EQ(app_record().lastouch, "Message stack overflow");
    EXPECT_EQ(received(foo), std::vector<std::string>{"b 1"});
}

// A buffer of one message of n atoms: the selector "big", then the longs 1 to n - 1.
void fill_big(Buffer &buf, t_atom_long n) {
    std::vector<t_atom> atoms = {S("big")};
    for (t_atom_long i = 1; i < n; ++i)
        atoms.push_back(L(i));
    binbuf_addatoms(&buf.b, n, atoms.data(), false, false);
}

// A message is collected on the stack up to 256 atoms and in a block of the heap beyond, up to
// the scratch size; a longer one is dropped.
TEST_F(EvalPacked, LongMessagesOutgrowTheStackUpToTheScratchSize) {
    struct Case {
        t_atom_long atoms, scratch;
        bool sent;
    };
    // Sizes include the selector. 256 and 257 lie on either side of the stack's limit, 4096 and
    // 4097 on either side of the scratch; 300 in 300 shows that a message may fill the scratch
    // exactly. The last two rows apply the same limit to a message that would fit the stack.
    const Case cases[] = {{256, 4096, true},  {257, 4096, true},   {1000, 4096, true},
                          {4096, 4096, true}, {4097, 4096, false}, {300, 300, true},
                          {301, 300, false},  {3, 2, false},       {2, 2, true}};
    for (const Case &c : cases) {
        Buffer buf;
        fill_big(buf, c.atoms);
        recorder_log().clear();
        t_atom_long before = app_record().ouchcount;
        binbuf_evalraw_scratch(0, nullptr, foo, &buf.b, c.scratch);
        EXPECT_EQ(recorder_log().size(), c.sent ? 1u : 0u) << c.atoms << " in " << c.scratch;
        if (c.sent) {
            // The selector is not among the arguments, so 1000 atoms arrive as 999, and fill_big
            // makes the last of them 999. Checking the last value shows that the end of the
            // message came through.
            EXPECT_EQ(recorder_log()[0].atoms.size(), static_cast<size_t>(c.atoms - 1));
            EXPECT_EQ(recorder_log()[0].atoms.back().a_value.w_long, c.atoms - 1);
        }
        EXPECT_EQ(app_record().ouchcount, before + (c.sent ? 0 : 1)) << c.atoms;
    }
}

// binbuf_eval keeps the scratch of 4096 atoms.
TEST_F(EvalPacked, EvalTakesMessagesOfUpTo4096Atoms) {
    for (t_atom_long n : {4096, 4097}) {
        Buffer buf;
        fill_big(buf, n);
        recorder_log().clear();
        binbuf_eval(&buf.b, 0, nullptr, foo);
        EXPECT_EQ(recorder_log().size(), n == 4096 ? 1u : 0u) << n;
    }
}

// Short messages take no memory; a long one whose block cannot be had is dropped as too long.
TEST_F(EvalPacked, ShortMessagesTakeNoMemory) {
    Buffer shortbuf, longbuf;
    // Both buffers are filled before the fault is armed, so that their own allocations do not use
    // it up.
    fill_big(shortbuf, 256);
    fill_big(longbuf, 257);
    recorder_log().clear();
    // Makes the next allocation fail. The short message makes none, so the fault stays armed and
    // hits the long one.
    sysmem_fault_failnth(1);
    binbuf_eval(&shortbuf.b, 0, nullptr, foo);
    EXPECT_FALSE(sysmem_fault_fired());
    t_atom_long before = app_record().ouchcount;
    binbuf_eval(&longbuf.b, 0, nullptr, foo);
    EXPECT_TRUE(sysmem_fault_fired());
    // Disarmed here so that later allocations succeed.
    sysmem_fault_failnth(0);
    EXPECT_EQ(app_record().ouchcount, before + 1);
    EXPECT_EQ(recorder_log().size(), 1u);
}

// A receiver that evaluates the buffer again from inside the message it gets, two levels deep;
// every level's messages are longer than the stack's run.
t_binbuf *g_nested = nullptr;
std::vector<std::string> g_nestlog;

// The first argument is the level, filled in from $1; the sum leaves it out. The entry is logged
// before evaluating again, so the log shows the order of delivery. Only "deep" below level 2
// evaluates again, which ends the nesting after three evaluations.
void *nester_anything(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    t_atom_long sum = 0;
    for (t_atom_long i = 1; i < ac; ++i)
        sum += av[i].a_value.w_long;
    t_atom_long level = av[0].a_value.w_long;
    g_nestlog.push_back(std::string(s->s_name) + " " + std::to_string(level) + " " +
                        std::to_string(ac) + " " + std::to_string(sum));
    if (s == gensym("deep") && level < 2) {
        t_atom next = L(level + 1);
        binbuf_eval(g_nested, 1, &next, x);
    }
    return nullptr;
}

TEST(EvalNesting, EvaluationsNestWithLongMessagesAtEveryLevel) {
    static t_class *c = anything_class("etest_nester", as_method(nester_anything));
    auto *nester = static_cast<t_object *>(object_alloc(c));
    Buffer buf;
    for (const char *selector : {"deep", "after"}) {
        std::vector<t_atom> atoms = {S(selector), typed(ATOM_DOLLAR, 1)};
        for (t_atom_long i = 1; i <= 300; ++i)
            atoms.push_back(L(i));
        // A comma keeps the receiver for the next message; after a semicolon, "after" would be
        // looked up as an object's name.
        atoms.push_back(COMMA);
        binbuf_addatoms(&buf.b, static_cast<t_atom_long>(atoms.size()), atoms.data(), false, false);
    }
    g_nested = &buf.b;
    g_nestlog.clear();
    t_atom first = L(0);
    binbuf_eval(&buf.b, 1, &first, nester);
    // Each "deep" starts the next level before its own evaluation goes on, so the levels rise from
    // 0 to 2 and the "after" messages come back from 2 to 0. The count is 301, the level and 300
    // longs, and 1 to 300 add up to 45150. Right values in "after 0" show that the inner
    // evaluations left the outer one's position and arguments intact.
    EXPECT_EQ(g_nestlog, (std::vector<std::string>{"deep 0 301 45150", "deep 1 301 45150",
                                                   "deep 2 301 45150", "after 2 301 45150",
                                                   "after 1 301 45150", "after 0 301 45150"}));
    object_free(nester);
}

// Counts what one thread's evaluations deliver: messages and the sum of their longs.
struct t_tally {
    // Must stay the first member, so that a pointer to the tally is also a pointer to its object.
    t_object ob;
    t_atom_long messages;
    t_atom_long sum;
};

// Takes no lock: each thread sends to its own tally, and the totals are read only after the
// threads have been joined.
void *tally_anything(t_tally *x, t_symbol *, t_atom_long ac, t_atom *av) {
    ++x->messages;
    for (t_atom_long i = 0; i < ac; ++i)
        x->sum += av[i].a_value.w_long;
    return nullptr;
}

// Several threads evaluate one buffer at once, each to a receiver of its own, with a message
// short enough for the stack and one that is not.
TEST(EvalThreads, OneBufferEvaluatesOnSeveralThreadsAtOnce) {
    static t_class *c = anything_class("etest_tally", as_method(tally_anything), sizeof(t_tally));
    constexpr int kThreads = 4, kRounds = 300;
    Buffer buf;
    // The first message has three atoms; the second has 1001 with its selector, past the 256 that
    // the stack holds.
    std::vector<t_atom> atoms = {S("short"), typed(ATOM_DOLLAR, 1), L(2), COMMA, S("long")};
    for (t_atom_long i = 0; i < 1000; ++i)
        atoms.push_back(typed(ATOM_DOLLAR, 1));
    binbuf_addatoms(&buf.b, static_cast<t_atom_long>(atoms.size()), atoms.data(), false, false);
    std::vector<t_tally *> tallies;
    for (int t = 0; t < kThreads; ++t)
        tallies.push_back(static_cast<t_tally *>(object_alloc(c)));
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run. The
    // buffer is shared and must outlive them.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            t_atom arg = L(t + 1);
            for (int r = 0; r < kRounds; ++r)
                binbuf_eval(&buf.b, 1, &arg, tallies[t]);
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(tallies[t]->messages, 2 * kRounds) << t;
        // One round adds the argument once and 2 from the short message, then the argument 1000
        // times from the long one. The first thread, with argument 1, gets 300 * (1001 + 2) =
        // 300900.
        EXPECT_EQ(tallies[t]->sum, kRounds * ((t + 1) * 1001 + 2)) << t;
        object_free(tallies[t]);
    }
}

// Receivers that change the buffer being evaluated.
t_binbuf *g_changing = nullptr;
enum class Change { Clear, Shrink, Grow } g_change;

// Only "a", the first message, changes the buffer, so the change falls between its delivery and
// the reading of the second message. The other selectors are just logged.
void *changer_anything(t_object *, t_symbol *s, t_atom_long, t_atom *) {
    recorder_log().push_back({nullptr, s->s_name, {}});
    if (s != gensym("a")) return nullptr;
    t_binbuf *b = g_changing;
    switch (g_change) {
    case Change::Clear:
        // Frees the very storage being evaluated, so the evaluator has to look at the buffer again
        // after each message.
        binbuf_storage_free(b);
        binbuf_storage_init(b);
        break;
    case Change::Shrink: // keep the first message's two atoms only
        // The third type byte, the semicolon after the first message, becomes the closing zero.
        // b_typesize stays as it is, so the two symbols keep their place and only the values
        // behind them are cut off.
        b->b_count = 2;
        b->b_storage->h_data[2] = 0;
        b->b_used = b->b_typesize + 2 * sizeof(void *);
        sysmem_resizehandle(b->b_storage, b->b_used);
        break;
    case Change::Grow:
        // The new messages carry "z", which does not trigger another change, so the growth stops
        // at 20.
        for (int i = 0; i < 20; ++i)
            binbuf_vinsert(b, "ss", gensym("etest_changer"), gensym("z"));
        break;
    }
    return nullptr;
}

TEST(EvalChanging, ReceiverChangesTheBufferBeingEvaluated) {
    static t_class *c = anything_class("etest_changer", as_method(changer_anything));
    auto *changer = static_cast<t_object *>(object_alloc(c));
    // Every message in the buffer names its receiver, so the object has to be reachable through
    // its symbol.
    gensym("etest_changer")->s_thing = changer;
    struct Case {
        Change change;
        size_t messages;
    };
    // After clearing or shrinking, only "a" has been delivered. After growing, the evaluation goes
    // on into the added part: a, b and c with 20 times z make 23.
    for (const Case &k :
         {Case{Change::Clear, 1}, Case{Change::Shrink, 1}, Case{Change::Grow, 23}}) {
        Buffer buf;
        g_changing = &buf.b;
        g_change = k.change;
        for (const char *m : {"a", "b", "c"})
            binbuf_vinsert(&buf.b, "ss", gensym("etest_changer"), gensym(m));
        recorder_log().clear();
        binbuf_evalraw(0, nullptr, nullptr, &buf.b);
        EXPECT_EQ(recorder_log().size(), k.messages) << static_cast<int>(k.change);
    }
    // Unbound before the object is freed, so that the symbol does not keep pointing at released
    // memory.
    gensym("etest_changer")->s_thing = nullptr;
    object_free(changer);
}

} // namespace
