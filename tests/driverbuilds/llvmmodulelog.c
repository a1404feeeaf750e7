/* Counts the LLVM modules the software Vulkan driver creates. The driver makes one module per
 * program build ("fs12_variant0", "draw_llvm_vs_variant3", ...), so a program that it builds
 * again at every draw shows as one more module per draw.
 *
 * Preloaded into a program (LD_PRELOAD), it writes the name of every module, one a line, to the
 * file named by KV_LLVM_MODULE_LOG; each line is written at once, so the log is complete however
 * the program ends. Linked into a test program that exports LLVMModuleCreateWithNameInContext,
 * the test reads the count with kvLlvmModuleCount(). Either way the call is passed on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct LLVMOpaqueModule* LLVMModuleRef;
typedef struct LLVMOpaqueContext* LLVMContextRef;
typedef LLVMModuleRef (*CreateModuleFunction)(const char*, LLVMContextRef);

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static CreateModuleFunction g_next;
static int g_log = -2;
static unsigned long g_count;

unsigned long kvLlvmModuleCount(void);
unsigned long kvLlvmModuleCount(void) {
  pthread_mutex_lock(&g_lock);
  unsigned long count = g_count;
  pthread_mutex_unlock(&g_lock);
  return count;
}

/* The driver is opened with its own symbol scope, so the call is looked up in the LLVM library
 * already loaded beside it rather than along the global search order. */
static int findLlvm(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  if (!info->dlpi_name || !strstr(info->dlpi_name, "libLLVM")) return 0;
  void* handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return 0;
  *(CreateModuleFunction*)data = (CreateModuleFunction)dlsym(handle, "LLVMModuleCreateWithNameInContext");
  dlclose(handle);
  return *(CreateModuleFunction*)data != NULL;
}

LLVMModuleRef LLVMModuleCreateWithNameInContext(const char* name, LLVMContextRef context) {
  pthread_mutex_lock(&g_lock);
  if (!g_next) g_next = (CreateModuleFunction)dlsym(RTLD_NEXT, "LLVMModuleCreateWithNameInContext");
  if (!g_next) dl_iterate_phdr(findLlvm, &g_next);
  ++g_count;
  if (g_log == -2) {
    const char* path = getenv("KV_LLVM_MODULE_LOG");
    g_log = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (g_log >= 0) {
    const char* text = name ? name : "";
    size_t length = strlen(text);
    char line[256];
    if (length > sizeof(line) - 1) length = sizeof(line) - 1;
    memcpy(line, text, length);
    line[length] = '\n';
    ssize_t written = write(g_log, line, length + 1);
    (void)written;
  }
  CreateModuleFunction next = g_next;
  pthread_mutex_unlock(&g_lock);
  if (!next) abort();
  return next(name, context);
}
