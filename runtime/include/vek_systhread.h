/* vek_systhread.h: threads, mutexes, conditions, read-write locks and thread-local keys.
   Threads: any thread. */
#ifndef VEK_SYSTHREAD_H
#define VEK_SYSTHREAD_H

#include "vek_types.h"
#include "vek_critical.h"

VEK_BEGIN_C

/* A thread's number; never reused within the process; 0 is no thread. */
typedef t_ptr_uint t_systhread;
/* A recursive mutex (a critical region); 0 and -1 stand for the global critical region. */
typedef t_critical t_systhread_mutex;
typedef struct systhread_cond *t_systhread_cond;
typedef struct systhread_rwlock *t_systhread_rwlock;
typedef struct systhread_key *t_systhread_key;

/* A thread's entry: its result becomes the thread's exit code (the low 32 bits). */
typedef void *(*t_systhread_entry)(void *arg);

/* Priorities run from -30 (lowest) to 30 (highest); 0 is normal. */
enum { SYSTHREAD_PRIORITY_MIN = -30, SYSTHREAD_PRIORITY_DEFAULT = 0, SYSTHREAD_PRIORITY_MAX = 30 };

/* Starts entry(arg) on a new thread (stack size 0: the default; flags are ignored). 0 and the
   thread in *thread, else the system's error code (or -1 without memory) and 0 in *thread.
   The thread runs with denormal numbers flushed to zero. */
VEK_EXPORT t_errcode systhread_create(t_systhread_entry entry, void *arg, t_ptr_size stacksize,
                                      t_atom_long priority, t_atom_long flags, t_systhread *thread);
/* Ends a thread started by systhread_create at its next cancellation point (a sleep or a
   blocking system call); 0, or -1 when it is unknown or has ended. */
VEK_EXPORT t_errcode systhread_terminate(t_systhread thread);
/* Waits for a thread started by systhread_create to end; its exit code into *retval when not
   null. 0, or -1 for thread 0, the calling thread, an unknown thread or one already joined. */
VEK_EXPORT t_errcode systhread_join(t_systhread thread, t_atom_ulong *retval);
/* Sleeps for the milliseconds. */
VEK_EXPORT void systhread_sleep(t_atom_long milliseconds);
/* Ends the calling thread with the status as its exit code. */
VEK_EXPORT void systhread_exit(t_atom_long status);
/* The calling thread's number. */
VEK_EXPORT t_systhread systhread_self(void);
/* Sets the system priority to the priority halved (toward zero); 0. */
VEK_EXPORT t_errcode systhread_setpriority(t_systhread thread, t_atom_long priority);
/* Twice the thread's system priority; 0 when the thread is unknown. */
VEK_EXPORT t_atom_long systhread_getpriority(t_systhread thread);
/* 1 on the thread that ran the start-up step systhread_init, else 0. */
VEK_EXPORT short systhread_ismainthread(void);
/* 1 when the calling thread has polled the scheduler away from the main thread, else 0. */
VEK_EXPORT short systhread_istimerthread(void);
/* The lowest stack address the calling thread may use (the stack's base plus 64 KB). */
VEK_EXPORT void *systhread_getstacklimit(void);
/* Sets the flush-to-zero and denormals-are-zero bits of the calling thread. */
VEK_EXPORT void systhread_eliminatedenormals(void);

/* A new mutex into *pmutex (attributes ignored): 0, or 1 with 0 in *pmutex. Free it with
   systhread_mutex_free. */
VEK_EXPORT t_errcode systhread_mutex_new(t_systhread_mutex *pmutex, t_atom_long attr);
/* Frees a mutex made by systhread_mutex_new (0 and -1 are left alone); 0. */
VEK_EXPORT t_errcode systhread_mutex_free(t_systhread_mutex mutex);
/* Recursive for the holding thread; 0. */
VEK_EXPORT t_errcode systhread_mutex_lock(t_systhread_mutex mutex);
VEK_EXPORT t_errcode systhread_mutex_unlock(t_systhread_mutex mutex);
/* 0 when locked, 1 when another thread holds it. */
VEK_EXPORT t_errcode systhread_mutex_trylock(t_systhread_mutex mutex);
/* Makes the mutex of the slot when the slot is 0 (once, whatever the threads), then locks it;
   0, or the creation's result. */
VEK_EXPORT t_errcode systhread_mutex_newlock(t_systhread_mutex *pmutex, t_atom_long attr);

/* A new condition into *pcond (attributes ignored); 0, or -1 without memory. */
VEK_EXPORT t_errcode systhread_cond_new(t_systhread_cond *pcond, t_atom_long attr);
/* 0. */
VEK_EXPORT t_errcode systhread_cond_free(t_systhread_cond cond);
/* Leaves the mutex (held once by the caller), waits for a signal or a broadcast, and enters the
   mutex again; 0, or -1 for a null condition. */
VEK_EXPORT t_errcode systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex);
/* Wakes one waiter / every waiter; nothing when none waits. 0. */
VEK_EXPORT t_errcode systhread_cond_signal(t_systhread_cond cond);
VEK_EXPORT t_errcode systhread_cond_broadcast(t_systhread_cond cond);

/* A new read-write lock into *plock (attributes 0 or 1); 0, -1 for other attributes or no
   memory, 1 when its writer mutex cannot be made. Waits without limit until a spin time is
   set. */
VEK_EXPORT t_errcode systhread_rwlock_new(t_systhread_rwlock *plock, t_atom_long attr);
/* 0, or -1 for null. */
VEK_EXPORT t_errcode systhread_rwlock_free(t_systhread_rwlock lock);
/* Each 0, or -1 on timeout, when the lock is taken (the try forms) or for a null lock. */
VEK_EXPORT t_errcode systhread_rwlock_rdlock(t_systhread_rwlock lock);
VEK_EXPORT t_errcode systhread_rwlock_tryrdlock(t_systhread_rwlock lock);
VEK_EXPORT t_errcode systhread_rwlock_rdunlock(t_systhread_rwlock lock);
VEK_EXPORT t_errcode systhread_rwlock_wrlock(t_systhread_rwlock lock);
VEK_EXPORT t_errcode systhread_rwlock_trywrlock(t_systhread_rwlock lock);
VEK_EXPORT t_errcode systhread_rwlock_wrunlock(t_systhread_rwlock lock);
/* The longest wait in milliseconds (0: without limit); 0, or -1 for a null lock. */
VEK_EXPORT t_errcode systhread_rwlock_setspintime(t_systhread_rwlock lock, double spintime_ms);
VEK_EXPORT t_errcode systhread_rwlock_getspintime(t_systhread_rwlock lock, double *spintime_ms);

/* A new thread-local slot into *pkey; the destructor must be null ("systhread_key_create:
   destructor must be NULL!"). 0, or -1. Free it with systhread_key_delete. */
VEK_EXPORT t_errcode systhread_key_create(t_systhread_key *pkey, void (*destructor)(void *));
/* 0, or -1 for a null key. */
VEK_EXPORT t_errcode systhread_key_delete(t_systhread_key key);
/* The calling thread's value (null for a null key or when none was set). */
VEK_EXPORT void *systhread_getspecific(t_systhread_key key);
/* 0, or -1 for a null key or on failure. */
VEK_EXPORT t_errcode systhread_setspecific(t_systhread_key key, const void *value);

VEK_END_C

#endif
