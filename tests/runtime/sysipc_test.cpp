// semaphores and shared memory between two processes of the test, their names kept to the
// program's own prefix; symbol objects and the string-list table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/containers/symobject_internal.h"
#include "runtime/platform/namedipc_internal.h"
#include "tests/support/unique_name.h"
#include "vek_atom.h"
#include "vek_linklist.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"
#include "vek_sysipc.h"

namespace {

// A name no other test process (shards run side by side) or earlier test uses.
std::string ipc_name(const char *base) {
    // The pid is that of the calling process, so a name must be built before spawn and captured by
    // the child's body; built again in the child it would differ.
    return unique_name(std::string(base) + "." + std::to_string(getpid()));
}

// Runs the body in a child process; its exit status (0 when the body returned true).
template <class Body> pid_t spawn(Body body) {
    pid_t pid = fork();
    // The child works on a copy of the parent's memory, so what it assigns to captured variables
    // never reaches the parent; only the exit status and the shared objects do. _exit ends it
    // without running exit handlers or flushing stdio buffers copied from the parent, and keeps it
    // from going on with the remaining tests.
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
}

int join(pid_t pid) {
    int status = 0;
    // A child killed by a signal has no exit status and answers -1, which differs from the 0 and 1
    // that spawn's children exit with.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Tries the semaphore until the deadline: how a caller of trywait builds a timed wait.
bool acquire_within(t_syssem sem, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The deadline is looked at only after a failed try, so even a limit of zero tries once. The
    // steady clock keeps changes of the system time out of the wait.
    while (syssem_trywait(sem) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SysSemTest, CountsLimitTrywaitAndPost) {
    std::string name = ipc_name("count");
    t_syssem sem = nullptr;
    // The last argument is the starting count. It goes 1, 0, stays 0 on the refused trywait, then
    // 1, 0, 1, and the closing wait takes it to 0 without blocking.
    ASSERT_EQ(syssem_create(&sem, name.c_str(), 0, 1), 0);
    EXPECT_EQ(syssem_trywait(sem), 0);
    EXPECT_EQ(syssem_trywait(sem), -1); // no waiting: fails at once
    EXPECT_EQ(syssem_post(sem), 0);
    EXPECT_EQ(syssem_trywait(sem), 0);
    EXPECT_EQ(syssem_post(sem), 0);
    EXPECT_EQ(syssem_wait(sem), 0);
    EXPECT_EQ(syssem_close(sem), 0);

    t_syssem full = nullptr;
    std::string top = ipc_name("full");
    ASSERT_EQ(syssem_create(&full, top.c_str(), 0, 32768), 0);
    EXPECT_EQ(syssem_post(full), -1); // past the maximum
    // The refused post must have left the count at 32768: one trywait takes it to 32767, and the
    // next post fits again.
    EXPECT_EQ(syssem_trywait(full), 0);
    EXPECT_EQ(syssem_post(full), 0);
    EXPECT_EQ(syssem_close(full), 0);
}

TEST(SysSemTest, FailuresAnswerMinusOne) {
    t_syssem sem = nullptr;
    std::string name = ipc_name("fail");
    struct Case {
        const char *what;
        t_errcode result;
    } cases[] = {
        {"create without out", syssem_create(nullptr, name.c_str(), 0, 1)},
        {"create without name", syssem_create(&sem, nullptr, 0, 1)},
        {"create with an empty name", syssem_create(&sem, "", 0, 1)},
        {"create above the maximum", syssem_create(&sem, name.c_str(), 0, 32769)},
        {"create below zero", syssem_create(&sem, name.c_str(), 0, -1)},
        {"open of a name nobody made", syssem_open(&sem, name.c_str())},
        {"open without out", syssem_open(nullptr, name.c_str())},
        {"wait on null", syssem_wait(nullptr)},
        {"trywait on null", syssem_trywait(nullptr)},
        {"post on null", syssem_post(nullptr)},
        {"a name too long", syssem_create(&sem, std::string(300, 'x').c_str(), 0, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, -1) << c.what;
    // One handle is shared by the whole table, so this shows that no failing call stored anything
    // in it.
    EXPECT_EQ(sem, nullptr);
    EXPECT_EQ(syssem_close(nullptr), 0);
}

TEST(SysSemTest, TwoProcessesShareASemaphore) {
    std::string name = ipc_name("pair");
    t_syssem sem = nullptr;
    ASSERT_EQ(syssem_create(&sem, name.c_str(), 0, 0), 0);
    EXPECT_FALSE(acquire_within(sem, std::chrono::milliseconds(20))); // nobody posted
    pid_t child = spawn([&] {
        t_syssem other = nullptr;
        if (syssem_open(&other, name.c_str()) != 0) return false;
        bool ok = syssem_post(other) == 0 && syssem_post(other) == 0;
        // The close comes first in the condition, so the handle is closed even when a post failed.
        return syssem_close(other) == 0 && ok;
    });
    EXPECT_EQ(join(child), 0);
    // The child has ended by now, so both its posts are counted: the wait and the first trywait
    // take them, 2 to 0, and the third try fails. The count outlives the handle that raised it.
    EXPECT_EQ(syssem_wait(sem), 0);
    EXPECT_EQ(syssem_trywait(sem), 0);
    EXPECT_EQ(syssem_trywait(sem), -1);

    // The child blocks until the parent posts, then answers on a second semaphore.
    std::string answer = ipc_name("answer");
    t_syssem back = nullptr;
    ASSERT_EQ(syssem_create(&back, answer.c_str(), 0, 0), 0);
    child = spawn([&] {
        t_syssem in = nullptr, out = nullptr;
        // Opening the first name again works because the earlier child's close did not remove it;
        // only the creator's close does, as the end of the test shows.
        if (syssem_open(&in, name.c_str()) != 0 || syssem_open(&out, answer.c_str()) != 0)
            return false;
        bool ok = syssem_wait(in) == 0 && syssem_post(out) == 0;
        syssem_close(in);
        syssem_close(out);
        return ok;
    });
    // The child cannot have answered yet: the count of the first semaphore is 0, so it is either
    // still starting or held in its wait.
    EXPECT_FALSE(acquire_within(back, std::chrono::milliseconds(20)));
    EXPECT_EQ(syssem_post(sem), 0);
    // The long limit leaves a slow machine time to run the child, while a missing answer is still
    // reported as a failure here.
    EXPECT_TRUE(acquire_within(back, std::chrono::seconds(30)));
    EXPECT_EQ(join(child), 0);
    EXPECT_EQ(syssem_close(back), 0);
    EXPECT_EQ(syssem_close(sem), 0);
    t_syssem gone = nullptr;
    EXPECT_EQ(syssem_open(&gone, name.c_str()), -1); // the creator took the name away
}

TEST(SysShmemTest, ASegmentWrittenByOneProcessIsReadByTheOther) {
    std::string name = ipc_name("segment");
    std::string ready = ipc_name("ready");
    t_sysshmem *mem = nullptr;
    t_syssem sem = nullptr;
    ASSERT_EQ(sysshmem_alloc(&mem, name.c_str(), 4096, 0), 0);
    ASSERT_EQ(syssem_create(&sem, ready.c_str(), 0, 0), 0);
    EXPECT_EQ(sysshmem_getsize(mem), 4096u);
    auto *bytes = static_cast<unsigned char *>(sysshmem_getptr(mem));
    ASSERT_NE(bytes, nullptr);
    // The 16 bytes are 15 letters and spaces plus the terminator, which the child's strcmp needs.
    // The child's answer is 15 bytes with its terminator and ends at 4015, within the 4096.
    std::memcpy(bytes, "from the parent", 16);

    pid_t child = spawn([&] {
        t_sysshmem *view = nullptr;
        t_syssem done = nullptr;
        if (sysshmem_open(&view, name.c_str(), 0) != 0 || syssem_open(&done, ready.c_str()) != 0)
            return false;
        auto *p = static_cast<char *>(sysshmem_getptr(view));
        // The opener's size is checked only as a lower bound, while the creator's must be exactly
        // the 4096 it asked for.
        bool ok = sysshmem_getsize(view) >= 4096 && std::strcmp(p, "from the parent") == 0;
        std::memcpy(p + 4000, "from the child", 15);
        // The post follows the write, so the parent's wait returns only once the text is in place.
        // It also stands before ok in the condition, so the parent is released even when the
        // comparison failed.
        ok = syssem_post(done) == 0 && ok;
        return sysshmem_close(view) == 0 && syssem_close(done) == 0 && ok;
    });
    EXPECT_EQ(syssem_wait(sem), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(bytes + 4000), "from the child");
    EXPECT_EQ(join(child), 0);

    t_sysshmem *readonly = nullptr;
    // A second view is opened while the creator still holds the segment, because the creator's
    // close takes the name away and the last open below must fail.
    ASSERT_EQ(sysshmem_open(&readonly, name.c_str(), SYSSHMEM_READONLY), 0);
    EXPECT_GE(sysshmem_getsize(readonly), 4096u);
    EXPECT_STREQ(static_cast<char *>(sysshmem_getptr(readonly)), "from the parent");
    EXPECT_EQ(sysshmem_close(readonly), 0);
    EXPECT_EQ(sysshmem_close(mem), 0);
    EXPECT_EQ(syssem_close(sem), 0);
    t_sysshmem *gone = nullptr;
    EXPECT_EQ(sysshmem_open(&gone, name.c_str(), 0), -1);
    EXPECT_EQ(gone, nullptr);
}

TEST(SysShmemTest, FailuresLeaveNothing) {
    std::string name = ipc_name("nothing");
    t_sysshmem *mem = nullptr;
    EXPECT_EQ(sysshmem_open(&mem, name.c_str(), 0), -1);
    EXPECT_EQ(sysshmem_alloc(nullptr, name.c_str(), 16, 0), -1);
    EXPECT_EQ(sysshmem_alloc(&mem, nullptr, 16, 0), -1);
    EXPECT_EQ(sysshmem_alloc(&mem, std::string(300, 'y').c_str(), 16, 0), -1);
    EXPECT_EQ(mem, nullptr);
    // Closing null is a failure here, unlike syssem_close, which answers 0 for it.
    EXPECT_EQ(sysshmem_close(nullptr), -1);
    EXPECT_EQ(sysshmem_getsize(nullptr), 0u);
    EXPECT_EQ(sysshmem_getptr(nullptr), nullptr);
    struct stat st {};
    // Linux shows POSIX shared memory as files under /dev/shm, so a stat that fails means the
    // refused calls created no segment under this name.
    EXPECT_NE(stat(("/dev/shm" + platform_ipc::ipc_systemname(name.c_str())).c_str(), &st), 0);
}

TEST(SysIpcNamesTest, NamesStayInTheProgramsOwnFamily) {
    // The user id in the prefix keeps the names of different users apart. Slashes become
    // underscores while dots stay, so "/dev/shm/../x" ends as "_dev_shm_.._x", a single path
    // component. An empty or null name gives an empty text without the prefix.
    std::string prefix = "/vek." + std::to_string(getuid()) + ".";
    struct Case {
        const char *name;
        std::string expected;
    } cases[] = {
        {"plain", prefix + "plain"},
        {"/dev/shm/../x", prefix + "_dev_shm_.._x"},
        {"sem.other", prefix + "sem.other"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform_ipc::ipc_systemname(c.name), c.expected) << (c.name ? c.name : "null");

    // What a shared segment makes on the system is a file of that family, and no other.
    std::string name = ipc_name("../escape");
    t_sysshmem *mem = nullptr;
    ASSERT_EQ(sysshmem_alloc(&mem, name.c_str(), 64, 0), 0);
    struct stat st {};
    std::string file = "/dev/shm" + platform_ipc::ipc_systemname(name.c_str());
    // "/dev/shm" fills positions 0 to 7 and the system name's own leading slash is at 8, so the
    // search from 9 finds any slash that would lead into another directory.
    EXPECT_EQ(file.find('/', 9), std::string::npos) << file;
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    // The mask keeps the nine permission bits: the owner may read and write, and no one else has
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(sysshmem_close(mem), 0);
}

TEST(SymobjectTest, HoldsItsSymbolAndMatchesInLists) {
    t_symobject *empty = symobject_new(nullptr);
    ASSERT_NE(empty, nullptr);
    // gensym gives the same pointer for the same text, so symbols are compared by address. A null
    // symbol is replaced by the empty one.
    EXPECT_EQ(empty->sym, gensym(""));
    EXPECT_EQ(empty->flags, 0);
    EXPECT_EQ(empty->thing, nullptr);
    EXPECT_EQ(object_classname(empty), gensym("symobject"));

    t_linklist *list = linklist_new();
    linklist_append(list, empty);
    linklist_append(list, symobject_new(gensym("b")));
    t_atom a;
    atom_setsym(&a, gensym("c"));
    // The third object is made through the class by name, with the symbol passed as an atom, so
    // both ways of construction must yield objects that the match function can find.
    auto *byclass =
        static_cast<t_symobject *>(object_new_typed(gensym("nobox"), gensym("symobject"), 1, &a));
    ASSERT_NE(byclass, nullptr);
    linklist_append(list, byclass);
    for (const char *wanted : {"b", "c", ""}) {
        void *found = nullptr;
        // The answer is the item's index, so 0 is a hit too: the object with the empty symbol
        // stands first in the list. A search without a match gives -1, as for "z" below.
        EXPECT_GE(linklist_findfirst(list, &found, symobject_linklist_match, gensym(wanted)), 0)
            << wanted;
        ASSERT_NE(found, nullptr) << wanted;
        EXPECT_EQ(static_cast<t_symobject *>(found)->sym, gensym(wanted));
    }
    void *none = nullptr;
    EXPECT_EQ(linklist_findfirst(list, &none, symobject_linklist_match, gensym("z")), -1);
    object_free(list);
}

TEST(StringlistTest, EveryLookupFindsNoList) {
    for (t_atom_long id : {0, 1, 3000, -5}) {
        // The buffer starts with text so that the check shows a failed lookup clears it instead of
        // leaving the old content.
        char text[8] = "junk";
        EXPECT_EQ(stringlist_get(text, sizeof text, id, 1), -1) << id;
        EXPECT_STREQ(text, "") << id;
    }
    char assist[256] = "junk";
    // assist_string gets no buffer size and returns nothing that is checked, so the emptied text
    // is the only sign that no list was found.
    assist_string(3000, 1, 0, 1, 2, assist, 5);
    EXPECT_STREQ(assist, "");
}

} // namespace
