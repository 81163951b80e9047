// Tests that need something from outside the program (a locale, gnuplot, python3) and what they
// do when the machine lacks it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// CI runs on a machine that tools/install-deps.sh has set up: there a missing dependency is a broken
// set-up, not a reason to skip, and a skip would hide that the test never ran.
inline bool krvRunsUnderCI()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Ends the test when `available` is false: skipped with `reason`, or failed under CI.
#define KRV_REQUIRE_DEPENDENCY(available, reason)                                                      \
    do {                                                                                               \
        if (!(available)) {                                                                            \
            if (krvRunsUnderCI())                                                                      \
                FAIL() << "missing under CI (tools/install-deps.sh installs it): " << reason;         \
            GTEST_SKIP() << reason;                                                                    \
        }                                                                                              \
    } while (0)
