/* Test MIDI driver "midiloop": two input and two output ports. Bytes handed to "feed" reach the
   layer's input queue from the driver's own thread; bytes written to an output port are kept
   for "written" and looped back to the input port at the same position. */
#include <pthread.h>
#include <string.h>

#include "vek.h"
#include "vek_midi.h"

#define LOOP_PORTS 2
#define LOOP_PENDING 512
#define LOOP_PACKET 1024
#define LOOP_WRITTEN 65536

/* Holds its own copy of the bytes, so the sender's buffer may be reused as soon as midiloop_push
   returns. */
typedef struct loop_packet {
    t_midiport *port;
    t_atom_long count;
    unsigned char bytes[LOOP_PACKET];
} t_loop_packet;

/* lock guards the packet queue and running. The single condition changed announces new packets,
   freed slots and the stop request, so it is broadcast and each waiter tests its own condition
   again. */
typedef struct midiloop {
    t_mididriver d;
    t_midiport *in[LOOP_PORTS];
    t_midiport *out[LOOP_PORTS];
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    t_loop_packet *pending; /* LOOP_PENDING of them */
    /* Both counters only grow and are reduced modulo LOOP_PENDING for the slot: head 513 and tail
       511 mean two packets, in slots 511 and 0. */
    t_atom_long head, tail; /* pending packets run from tail to head */
    /* started is nonzero only while there is a thread to join. */
    int running, started;
    unsigned char *written; /* LOOP_WRITTEN bytes */
    t_atom_long writtencount;
    t_atom_long openedcount;
} t_midiloop;

static t_class *midiloop_class;

/* Driver thread: takes packets in order and passes them to the input queue. After a stop request
   it still delivers what is pending, since the loop ends only on an empty queue. */
static void *midiloop_run(void *arg) {
    t_midiloop *x = (t_midiloop *)arg;
    pthread_mutex_lock(&x->lock);
    for (;;) {
        while (x->running && x->tail == x->head)
            pthread_cond_wait(&x->changed, &x->lock);
        if (x->tail == x->head) break;
        t_loop_packet *p = &x->pending[x->tail % LOOP_PENDING];
        /* The lock is released during delivery so that others can queue meanwhile. The slot stays
           untouched because tail has not moved yet. */
        pthread_mutex_unlock(&x->lock);
        sysmidi_enqbigpacket(p->port, p->bytes, 0, p->count, 1);
        pthread_mutex_lock(&x->lock);
        /* Advancing tail only after delivery is what lets midiloop_drain take tail == head to mean
           that every packet has been handed over. */
        ++x->tail;
        pthread_cond_broadcast(&x->changed);
    }
    pthread_mutex_unlock(&x->lock);
    return NULL;
}

/* Drops a packet without a port, an empty one or one over LOOP_PACKET bytes, without a report.
   With 512 packets pending it blocks until the thread frees a slot. */
static void midiloop_push(t_midiloop *x, t_midiport *port, const unsigned char *bytes,
                          t_atom_long count) {
    if (!port || count <= 0 || count > LOOP_PACKET) return;
    pthread_mutex_lock(&x->lock);
    while (x->head - x->tail >= LOOP_PENDING)
        pthread_cond_wait(&x->changed, &x->lock);
    t_loop_packet *p = &x->pending[x->head % LOOP_PENDING];
    p->port = port;
    p->count = count;
    memcpy(p->bytes, bytes, (size_t)count);
    ++x->head;
    pthread_cond_broadcast(&x->changed);
    pthread_mutex_unlock(&x->lock);
}

/* Output function of the driver, called through d_write. Returns the driver for a message of one
   to three bytes, NULL for another count. */
static void *midiloop_write(t_object *driver, t_midiport *port, t_atom_long count,
                            t_atom_long status, t_atom_long first, t_atom_long second) {
    t_midiloop *x = (t_midiloop *)driver;
    unsigned char bytes[3] = {(unsigned char)status, (unsigned char)first, (unsigned char)second};
    if (count < 1 || count > 3) return NULL;
    /* A message is kept whole or not at all: at 65534 bytes one of two still fits, one of three is
       left out. It is looped back either way. */
    if (x->writtencount + count <= LOOP_WRITTEN) {
        memcpy(x->written + x->writtencount, bytes, (size_t)count);
        x->writtencount += count;
    }
    /* A port that is not in out, such as one made on request, has its bytes kept but not looped. */
    for (int i = 0; i < LOOP_PORTS; ++i)
        if (x->out[i] == port) midiloop_push(x, x->in[i], bytes, count);
    return driver;
}

static void *midiloop_new(void) {
    t_midiloop *x = (t_midiloop *)object_alloc(midiloop_class);
    if (!x) return NULL;
    x->pending = (t_loop_packet *)sysmem_newptr(sizeof(t_loop_packet) * LOOP_PENDING);
    x->written = (unsigned char *)sysmem_newptr(LOOP_WRITTEN);
    x->d.d_name = gensym("midiloop");
    x->d.d_keep = 0;
    x->d.d_write = midiloop_write;
    x->d.d_inputdone = NULL;
    /* The lock, the condition, the counters and running must be ready before the thread starts, as
       it uses them at once. */
    pthread_mutex_init(&x->lock, NULL);
    pthread_cond_init(&x->changed, NULL);
    x->head = x->tail = 0;
    x->running = 1;
    /* If an allocation or the thread creation fails, started is 0 and the object is still
       returned. */
    x->started = x->pending && x->written && pthread_create(&x->thread, NULL, midiloop_run, x) == 0;
    x->writtencount = 0;
    x->openedcount = 0;
    return x;
}

/* Serves both the "stop" message and midiloop_free; started makes a second call do nothing. The
   lock is given up before the join because the thread needs it to wake and finish. */
static void midiloop_stop(t_midiloop *x) {
    if (!x->started) return;
    pthread_mutex_lock(&x->lock);
    x->running = 0;
    pthread_cond_broadcast(&x->changed);
    pthread_mutex_unlock(&x->lock);
    pthread_join(x->thread, NULL);
    x->started = 0;
}

static void midiloop_free(t_midiloop *x) {
    /* The thread must be gone before the lock, the condition and the packets it uses are
       destroyed. */
    midiloop_stop(x);
    pthread_cond_destroy(&x->changed);
    pthread_mutex_destroy(&x->lock);
    sysmem_freeptr(x->pending);
    sysmem_freeptr(x->written);
}

static void midiloop_info(t_midiloop *x) {
    x->d.d_keep = 1;
}

static void midiloop_setup(t_midiloop *x, t_object *layer) {
    static const char *const innames[LOOP_PORTS] = {"from loop 1", "from loop 2"};
    static const char *const outnames[LOOP_PORTS] = {"to loop 1", "to loop 2"};
    (void)layer;
    /* Input and output i belong together: midiloop_write finds the output's index and feeds the
       input at the same one. Their numbers, 0 and 1, keep midiloop_deleteport from allowing their
       removal. */
    for (int i = 0; i < LOOP_PORTS; ++i) {
        x->in[i] = sysmidi_createport(sysmidi_uniqueid(), i, gensym(innames[i]), &x->d.d_ob, 1,
                                      MIDIPORT_ENABLED | MIDIPORT_SAVED);
        x->out[i] = sysmidi_createport(sysmidi_uniqueid(), i, gensym(outnames[i]), &x->d.d_ob, 0,
                                       MIDIPORT_ENABLED | MIDIPORT_SAVED);
    }
}

/* Writes a preference line with the value 7; read back as "loopmark", it adds 7000 to openedcount. */
static void midiloop_saveprefs(t_midiloop *x, t_symbol *md, t_binbuf *b) {
    (void)x;
    textpreferences_addraw(b, "ssl", md, gensym("loopmark"), (t_atom_long)7);
}

/* The factor keeps marks apart from the count of openports calls: one mark of 7 and two openings
   give 7002. */
static void midiloop_loopmark(t_midiloop *x, t_atom_long v) {
    x->openedcount += 1000 * v; /* visible to tests as proof the driver's own line was read */
}

/* Accepts the message without acting on it; midiloop_write does not look at whether a port is
   enabled. */
static void midiloop_portenable(t_midiloop *x, t_midiport *port, t_atom_long previous) {
    (void)x, (void)port, (void)previous;
}

static void midiloop_openports(t_midiloop *x) {
    ++x->openedcount;
}

/* Handles both creation messages, with the selector choosing the direction. The first atom must be
   a symbol, the port's name; otherwise no port is made. */
static void midiloop_createport(t_midiloop *x, t_symbol *s, long argc, t_atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    short input = s == gensym("createinport");
    sysmidi_createport(sysmidi_uniqueid(), 100, atom_getsym(argv), &x->d.d_ob, input,
                       MIDIPORT_ENABLED | MIDIPORT_RECREATE | MIDIPORT_SAVED);
}

/* Only answers through ok whether the port may go; it deletes nothing itself. */
static void midiloop_deleteport(t_midiloop *x, t_midiport *port, t_atom_long input, short *ok) {
    (void)x, (void)input;
    *ok = port->m_refnum == 100; /* only ports made on request can go */
}

/* Test calls: feed bytes to an input port; wait until the thread queued everything; read what
   the output ports were given. */
static void midiloop_feed(t_midiloop *x, t_midiport *port, const unsigned char *bytes,
                          t_atom_long count) {
    /* Returns once the packet is queued, so a test calls "drain" before it looks for the result. */
    midiloop_push(x, port, bytes, count);
}

/* Must not run on the driver thread while a packet is pending, as that thread alone advances tail. */
static void midiloop_drain(t_midiloop *x) {
    pthread_mutex_lock(&x->lock);
    while (x->tail != x->head)
        pthread_cond_wait(&x->changed, &x->lock);
    pthread_mutex_unlock(&x->lock);
}

/* Hands out the driver's own buffer, not a copy, so it is valid only until the driver is freed.
   The return value is the byte count carried in a pointer. */
static void *midiloop_written(t_midiloop *x, unsigned char **bytes) {
    *bytes = x->written;
    return (void *)(t_ptr_int)x->writtencount;
}

static void *midiloop_opened(t_midiloop *x) {
    return (void *)(t_ptr_int)x->openedcount;
}

VEK_EXPORT void main(void *module) {
    (void)module;
    t_class *c = class_new("midiloop", (method)midiloop_new, (method)midiloop_free,
                           sizeof(t_midiloop), NULL, 0);
    class_addmethod(c, (method)midiloop_info, "mididriverinfo", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_setup, "setup", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_saveprefs, "saveprefs", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_loopmark, "loopmark", ATOM_LONG, 0);
    class_addmethod(c, (method)midiloop_portenable, "portenable", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_openports, "openports", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_stop, "stop", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_createport, "createinport", ATOM_LISTARGS, 0);
    class_addmethod(c, (method)midiloop_createport, "createoutport", ATOM_LISTARGS, 0);
    class_addmethod(c, (method)midiloop_deleteport, "deleteinport", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_deleteport, "deleteoutport", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_feed, "feed", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_drain, "drain", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_written, "written", ATOM_CCALL, 0);
    class_addmethod(c, (method)midiloop_opened, "opened", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    midiloop_class = c;
}
