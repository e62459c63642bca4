// namedipc_internal.h: named semaphores and named shared memory that other processes of the
// same user can open. Every name given here is taken into the program's own family of system
// names ("/vek.<user id>.<name>", slashes of the name replaced), so no name reaches the objects
// of another program or of another user.
#pragma once

#include <cstddef>
#include <string>

namespace platform_ipc {

// The system name of a program name; empty when the name is null, empty or too long for the
// system's names.
std::string ipc_systemname(const char *name);

struct NamedSem;
// Creates the semaphore (or opens it when it exists) with the initial count; null on failure.
// A semaphore never counts above kSemMax: a post that would pass it fails.
constexpr unsigned kSemMax = 32768;
NamedSem *sem_create(const char *name, unsigned initial);
// Opens an existing semaphore; null when there is none.
NamedSem *sem_openexisting(const char *name);
// Closes it; the process that created the name also removes the name. False when a step failed.
bool sem_close(NamedSem *s);
bool sem_wait(NamedSem *s);
bool sem_trywait(NamedSem *s);
bool sem_post(NamedSem *s);

struct NamedMemory {
    void *address;
    size_t size;
    int fd;
    bool created; // this process made the name, and removes it when it closes its mapping
    std::string sysname;
};
// Creates shared memory of at least size bytes (size above 0), or opens the existing memory of
// the name (size 0) at its whole size; read-only maps it for reading only. False on failure, and
// then nothing of the call remains.
bool shm_map(const char *name, size_t size, bool readonly, NamedMemory *out);
// Unmaps and closes; false when a step failed.
bool shm_unmap(NamedMemory *m);

} // namespace platform_ipc
