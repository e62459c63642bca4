// named semaphores and named shared memory of the plug-in interface, over the platform layer.
#include "runtime/platform/namedipc_internal.h"
#include "vek_sysipc.h"
#include "vek_sysmem.h"

#include <new>

// Wraps platform semaphores and shared-memory mappings in small heap records that callers hold as
// handles. The create and open calls build a record around a platform object, the other calls pass
// that object on, and the close calls release both. A handle must not be used after its close
// call, even one that reports an error, because the record is freed either way.
struct syssem {
    platform_ipc::NamedSem *sem;
};

// The size and address are copied from the mapping, so the getters need no platform call.
struct sysshmem {
    t_ptr_size size;
    void *address;
    platform_ipc::NamedMemory *mapping;
};

namespace {

// Takes over the semaphore: if the record cannot be allocated, the semaphore is closed here so
// that it does not leak. The output is written only on success.
t_errcode give(t_syssem *out, platform_ipc::NamedSem *sem) {
    if (!sem) return VEK_ERR_GENERIC;
    auto *s = new (std::nothrow) syssem{sem};
    if (!s) {
        platform_ipc::sem_close(sem);
        return VEK_ERR_GENERIC;
    }
    *out = s;
    return VEK_ERR_NONE;
}

} // namespace

t_errcode syssem_create(t_syssem *sem, const char *name, t_atom_long, t_atom_long count) {
    // A negative count is refused because the cast to unsigned would turn -1 into 4294967295.
    if (!sem || !name || count < 0) return VEK_ERR_GENERIC;
    return give(sem, platform_ipc::sem_create(name, static_cast<unsigned>(count)));
}

t_errcode syssem_open(t_syssem *sem, const char *name) {
    if (!sem || !name) return VEK_ERR_GENERIC;
    return give(sem, platform_ipc::sem_openexisting(name));
}

t_errcode syssem_close(t_syssem sem) {
    if (!sem) return VEK_ERR_NONE;
    bool ok = platform_ipc::sem_close(sem->sem);
    delete sem;
    return ok ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode syssem_wait(t_syssem sem) {
    return sem && platform_ipc::sem_wait(sem->sem) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

// A null handle and a failed try give the same error code.
t_errcode syssem_trywait(t_syssem sem) {
    return sem && platform_ipc::sem_trywait(sem->sem) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode syssem_post(t_syssem sem) {
    return sem && platform_ipc::sem_post(sem->sem) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode sysshmem_alloc(t_sysshmem **mem, const char *name, t_ptr_size size, t_atom_long flags) {
    if (!mem || !name) return VEK_ERR_GENERIC;
    auto *x = static_cast<sysshmem *>(sysmem_newptrclear(sizeof(sysshmem)));
    auto *mapping = new (std::nothrow) platform_ipc::NamedMemory{};
    // Mapping is tried only when both allocations worked. The cleanup copes with either one
    // missing, as deleting null does nothing.
    if (!x || !mapping ||
        !platform_ipc::shm_map(name, size, (flags & SYSSHMEM_READONLY) != 0, mapping)) {
        delete mapping;
        if (x) sysmem_freeptr(x);
        return VEK_ERR_GENERIC;
    }
    // Read back from the mapping, not from the argument, which is 0 when sysshmem_open calls.
    x->size = mapping->size;
    x->address = mapping->address;
    x->mapping = mapping;
    *mem = x;
    return VEK_ERR_NONE;
}

t_errcode sysshmem_open(t_sysshmem **mem, const char *name, t_atom_long flags) {
    return sysshmem_alloc(mem, name, 0, flags);
}

t_errcode sysshmem_close(t_sysshmem *mem) {
    // Unlike syssem_close, closing null here is an error.
    if (!mem) return VEK_ERR_GENERIC;
    bool ok = platform_ipc::shm_unmap(mem->mapping);
    delete mem->mapping;
    sysmem_freeptr(mem);
    return ok ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_ptr_size sysshmem_getsize(t_sysshmem *mem) {
    return mem ? mem->size : 0;
}

void *sysshmem_getptr(t_sysshmem *mem) {
    return mem ? mem->address : nullptr;
}
