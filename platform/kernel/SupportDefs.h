#pragma once

// Fixed-width integer names, status_t and the time type used throughout the
// platform layer. Header only; every other platform folder sees it.

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;   // microseconds
typedef uint32 type_code;
typedef int32 thread_id;
typedef int32 team_id;    // a process id
typedef int32 sem_id;
typedef uint32 color_space_t;

#include <Errors.h>

template <typename T>
constexpr T min_c(T a, T b) { return a < b ? a : b; }
template <typename T>
constexpr T max_c(T a, T b) { return a > b ? a : b; }
