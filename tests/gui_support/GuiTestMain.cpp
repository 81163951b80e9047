// The main of every GUI test program: a QApplication for the widgets, the C locale for numbers.
#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>

#include "support/OpenCVHeadless.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    // QApplication took the user's locale; numbers are read and written in C, as in the program.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
