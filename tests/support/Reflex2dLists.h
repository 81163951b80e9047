// Comparison of two lists of 2D reflections, record by record and exactly, for the search tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "krvcore/data/Reflex2d.h"

inline void expectSameReflex2dList(const Reflex2dVector* a, const Reflex2dVector* b, const char* what)
{
    ASSERT_NE(a, nullptr) << what;
    ASSERT_NE(b, nullptr) << what;
    ASSERT_EQ(a->size(), b->size()) << what;
    for (std::size_t i = 0; i < a->size(); ++i) {
        EXPECT_EQ((*a)[i].x, (*b)[i].x) << what << " #" << i;
        EXPECT_EQ((*a)[i].y, (*b)[i].y) << what << " #" << i;
        EXPECT_EQ((*a)[i].slice, (*b)[i].slice) << what << " #" << i;
        EXPECT_EQ((*a)[i].intensity, (*b)[i].intensity) << what << " #" << i;
    }
}
