/* Preloaded into a run of the tool by the tests: the dynamic loader refuses ISA-L, as on a host
 * where it is not installed, and loads every other library as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

typedef void* (*DlopenFn)(const char*, int);

void* dlopen(const char* file, int mode) {
    if (file != NULL && strstr(file, "libisal") != NULL) {
        return NULL;
    }
    void* next = dlsym(RTLD_NEXT, "dlopen");
    DlopenFn real = NULL;
    memcpy(&real, &next, sizeof real);
    return real != NULL ? real(file, mode) : NULL;
}
