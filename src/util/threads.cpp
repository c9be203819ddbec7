// SPDX-License-Identifier: GPL-3.0-or-later
// Threads and recursive locks over POSIX threads.
#include <mutex>
#include <new>

#include "util/util.h"

ProcessLocks locks;

struct Lock {
    std::recursive_mutex mutex;
};

namespace {

// Thrown by exitThread and caught at the top of every thread we start, so a
// thread can end from deep inside a recursion while C++ frames unwind normally
// (pthread_exit's forced unwinding aborts through noexcept frames).
struct ThreadExit {
    int code;
};

struct ThreadStart {
    ThreadFunction function;
    void* argument;
};

void* threadTrampoline(void* raw) {
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    try {
        start.function(start.argument);
    } catch (const ThreadExit&) {
    }
    return nullptr;
}

bool startThread(pthread_t* id, ThreadFunction function, void* argument, size_t stackBytes) {
    auto* start = new (std::nothrow) ThreadStart{function, argument};
    if (!start) return false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackBytes) pthread_attr_setstacksize(&attr, stackBytes);
    int rc = pthread_create(id, &attr, threadTrampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return false;
    }
    return true;
}

}  // namespace

bool createThread(ThreadHandle* handle, ThreadFunction function, void* argument, size_t stackBytes) {
    pthread_t id;
    if (!startThread(&id, function, argument, stackBytes)) return false;
    *handle = id;
    return true;
}

bool createDetachedThread(ThreadFunction function, void* argument, size_t stackBytes) {
    pthread_t id;
    if (!startThread(&id, function, argument, stackBytes)) return false;
    pthread_detach(id);
    return true;
}

void joinThread(ThreadHandle handle) { pthread_join(handle, nullptr); }

bool tryJoinThread(ThreadHandle handle) { return pthread_tryjoin_np(handle, nullptr) == 0; }

void exitThread(int code) { throw ThreadExit{code}; }

void createLock(Lock** variable) { *variable = new Lock; }
void lock(Lock* l) { l->mutex.lock(); }
void unlock(Lock* l) { l->mutex.unlock(); }
void destroyLock(Lock* l) { delete l; }
