#pragma once

// Threads, semaphores and time. Threads are pthreads underneath; a thread
// made by spawn_thread waits until resume_thread lets it start, and keeps its
// exit value until wait_for_thread collects it (the values of the last few
// thousand threads nobody waited for are kept; older ones are forgotten, so
// threads that are never waited for cost nothing for long).
// The OS thread carries the name given (cut to the 15 characters Linux
// allows).

#include <SupportDefs.h>

typedef int32 (*thread_func)(void* data);

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;
constexpr int B_OS_NAME_LENGTH = 32;

enum {
	B_TIMEOUT = 0x8,           // acquire_sem_etc: the timeout is relative
	B_RELATIVE_TIMEOUT = 0x8,
	B_ABSOLUTE_TIMEOUT = 0x10, // acquire_sem_etc: the timeout is system_time()-based
};

// Makes a thread that starts running `function(data)` once resume_thread is
// called for it. Returns its id (> 0) or a negative status.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for the thread to end and gives its return value. B_BAD_THREAD_ID for
// an unknown thread (one that ended and was collected by an earlier wait),
// B_DONT_DO_THAT when a thread waits for itself. A thread that was never
// resumed is started first, so the wait always ends. Several threads may
// wait for one thread at the same time: each returns once it has ended, with
// its value.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// The calling thread's id when name is null; otherwise the id of a thread made
// by spawn_thread with that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* name);
status_t set_thread_priority(thread_id thread, int32 priority);
// Ends the calling thread (only a thread made by spawn_thread) with a value.
[[noreturn]] void exit_thread(status_t value);
// Waits until every thread that ended with nobody waiting for it is entirely
// gone, its thread-local data destroyed (their exit values stay kept). Done
// at exit too; a library whose globals such data refers to calls it before
// those globals go.
void reap_ended_threads();

status_t snooze(bigtime_t microseconds);
status_t snooze_until(bigtime_t time);
// Microseconds on a monotonic clock.
bigtime_t system_time();
// Microseconds since the epoch (wall clock).
bigtime_t real_time_clock_usecs();

// Counting semaphores.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
// The count less what blocked acquirers ask for: negative while threads
// wait for more than there is (-1: one thread waits for one).
status_t get_sem_count(sem_id sem, int32* count);
