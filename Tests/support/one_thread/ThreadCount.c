// Counts the threads a test binary starts, for binaries whose every file says their tests start
// none (KORVEL_ONE_THREAD_FILE): linked only where no sanitizer intercepts pthread_create itself.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>

static atomic_int started;

typedef int (*Create) (pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*run) (void*), void* argument)
{
    atomic_fetch_add (&started, 1);
    const Create create = (Create)dlsym (RTLD_NEXT, "pthread_create");
    return create (thread, attributes, run, argument);
}

int korvelThreadsStarted (void) { return atomic_load (&started); }
