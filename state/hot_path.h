#pragma once

// Marks the functions every command and every answer passes through. The
// compiler lays them out together, apart from the rest of the library's code,
// so that a round trip woken after another process ran touches a few cache
// lines and pages of code rather than one or two in each source file.
#if defined(__GNUC__)
#define NORVANE_HOT __attribute__((hot))
#else
#define NORVANE_HOT
#endif
