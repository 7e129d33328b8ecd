// ORVANE_API marks the classes and functions that the library exports. The library is built with
// hidden symbols, so a shared build exports only what carries this mark.
#pragma once

#if defined(_WIN32)
#if defined(ORVANE_BUILDING_SHARED)
#define ORVANE_API __declspec(dllexport)
#elif defined(ORVANE_SHARED)
#define ORVANE_API __declspec(dllimport)
#else
#define ORVANE_API
#endif
#elif defined(__GNUC__)
#define ORVANE_API __attribute__((visibility("default")))
#else
#define ORVANE_API
#endif
