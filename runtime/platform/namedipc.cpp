// named semaphores and shared memory over POSIX sem_open and shm_open, their names confined to
// the program's own prefix.
#include "runtime/platform/namedipc_internal.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace platform_ipc {

namespace {

// sem_open puts "sem." before the name in its folder, so semaphore names are kept 4 shorter.
constexpr size_t kLongestName = NAME_MAX - 4;
constexpr mode_t kOwnerOnly = 0600;

} // namespace

// For user 1000, "jobs/main" becomes "/vek.1000.jobs_main". POSIX names take a slash only at the
// front, so others turn into underscores, and "a/b" and "a_b" name the same object. A null, empty
// or too long name gives the empty string, which callers treat as failure.
std::string ipc_systemname(const char *name) {
    if (!name || !*name) return {};
    std::string out = "/vek." + std::to_string(static_cast<unsigned long>(getuid())) + ".";
    for (const char *c = name; *c; ++c)
        out += *c == '/' ? '_' : *c;
    // The leading slash is not part of the file name, so it is not counted.
    if (out.size() - 1 > kLongestName) return {};
    return out;
}

struct NamedSem {
    sem_t *sem;
    bool created;
    std::string sysname;
};

namespace {

// Takes over the open semaphore: when there is no memory for the wrapper it is closed, and
// unlinked if this call made it.
NamedSem *wrap(sem_t *sem, bool created, std::string sysname) {
    auto *s = new (std::nothrow) NamedSem{sem, created, std::move(sysname)};
    if (!s) {
        ::sem_close(sem);
        // sysname still holds the name here, since it is moved only when the object is built.
        if (created) ::sem_unlink(sysname.c_str());
    }
    return s;
}

} // namespace

// Tries an exclusive creation first, which tells whether this process made the semaphore and must
// unlink it later. An existing one is opened as it is, and initial is then ignored.
NamedSem *sem_create(const char *name, unsigned initial) {
    std::string sysname = ipc_systemname(name);
    if (sysname.empty() || initial > kSemMax) return nullptr;
    sem_t *sem = ::sem_open(sysname.c_str(), O_CREAT | O_EXCL, kOwnerOnly, initial);
    if (sem != SEM_FAILED) return wrap(sem, true, sysname);
    if (errno != EEXIST) return nullptr;
    sem = ::sem_open(sysname.c_str(), 0);
    return sem == SEM_FAILED ? nullptr : wrap(sem, false, sysname);
}

NamedSem *sem_openexisting(const char *name) {
    std::string sysname = ipc_systemname(name);
    if (sysname.empty()) return nullptr;
    sem_t *sem = ::sem_open(sysname.c_str(), 0);
    return sem == SEM_FAILED ? nullptr : wrap(sem, false, sysname);
}

// Frees s whatever the result. The creator also removes the name: processes that have the
// semaphore open go on using it, but a later open no longer finds it.
bool sem_close(NamedSem *s) {
    bool ok = ::sem_close(s->sem) == 0;
    if (s->created) ::sem_unlink(s->sysname.c_str());
    delete s;
    return ok;
}

// Blocks until the count can be taken; a signal handler that interrupts the wait doesn't end it.
bool sem_wait(NamedSem *s) {
    int r;
    while ((r = ::sem_wait(s->sem)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

// False also when the count is 0, not only on an error.
bool sem_trywait(NamedSem *s) {
    int r;
    while ((r = ::sem_trywait(s->sem)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

// Refuses to raise a count that has already reached kSemMax.
bool sem_post(NamedSem *s) {
    int value = 0;
    if (::sem_getvalue(s->sem, &value) != 0 || value >= static_cast<int>(kSemMax)) return false;
    return ::sem_post(s->sem) == 0;
}

// A size above 0 creates the memory or opens what exists; size 0 only opens what exists, at its
// present size. *out is filled only on success, and then holds the mapping and the descriptor
// until shm_unmap.
bool shm_map(const char *name, size_t size, bool readonly, NamedMemory *out) {
    std::string sysname = ipc_systemname(name);
    if (sysname.empty() || !out) return false;
    bool created = false;
    int fd = -1;
    if (size > 0) {
        // Opened for writing even when readonly is set, because ftruncate below needs it; readonly
        // then limits only the mapping.
        fd = ::shm_open(sysname.c_str(), O_RDWR | O_CREAT | O_EXCL, kOwnerOnly);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::shm_open(sysname.c_str(), O_RDWR, 0);
    } else {
        fd = ::shm_open(sysname.c_str(), readonly ? O_RDONLY : O_RDWR, 0);
    }
    if (fd < 0) return false;
    // Removes the name only if this call created it, so a failure never takes away another
    // process's memory.
    auto fail = [&] {
        ::close(fd);
        if (created) ::shm_unlink(sysname.c_str());
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail();
    size_t have = static_cast<size_t>(st.st_size);
    // Grows but never shrinks: asking for 8192 bytes of an existing 4096 extends it with zeros,
    // while asking for 100 maps all 4096.
    if (size > have) {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail();
        have = size;
    }
    // mmap refuses a length of 0, as for memory that was created but not yet sized.
    if (have == 0) return fail();
    void *address =
        ::mmap(nullptr, have, readonly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return fail();
    *out = NamedMemory{address, have, fd, created, sysname};
    return true;
}

bool shm_unmap(NamedMemory *m) {
    bool ok = ::munmap(m->address, m->size) == 0;
    // close stands before ok in the condition, so it runs even when munmap failed.
    ok = ::close(m->fd) == 0 && ok;
    if (m->created) ::shm_unlink(m->sysname.c_str());
    return ok;
}

} // namespace platform_ipc
