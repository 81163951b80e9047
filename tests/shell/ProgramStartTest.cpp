// The program's start before its main window: numbers keep their decimal point whatever the
// user's locale.
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/ProgramStart.h"
#include "support/CommaDecimalLocale.h"

// Puts the process under a comma-decimal locale, proves with snprintf that it took hold, then runs
// applyProgramLocale and checks that C formatting, C parsing and Qt's default QLocale all use the
// point afterwards.
TEST(ProgramLocale, NumbersKeepTheirPointUnderAGermanLocale)
{
    CommaDecimalLocale german;
    if (!german.active())
        GTEST_SKIP() << "no German locale can be made here";
    char before[16];
    std::snprintf(before, sizeof before, "%.2f", 2.5);
    ASSERT_STREQ(before, "2,50") << "the German locale is not in effect";

    ::testing::internal::CaptureStdout();
    applyProgramLocale();
    const std::string out = ::testing::internal::GetCapturedStdout();

    char after[16];
    std::snprintf(after, sizeof after, "%.2f", 2.5);
    EXPECT_STREQ(after, "2.50");
    // Under a comma locale strtod would stop at the point and return 0.
    EXPECT_EQ(std::strtod("0.75", nullptr), 0.75);
    EXPECT_EQ(QLocale().toString(2.5), "2.5");
    EXPECT_NE(out.find("LOCALE (language_country): "), std::string::npos);
    EXPECT_NE(out.find("LOCALE decimalPoint: "), std::string::npos);
}
