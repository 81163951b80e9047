// Fine-calibration table: comments, rows of three numbers, missing values, the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "krvcore/data/FineCalibrationImport.h"
#include "krvcore/data/KRVLogger.h"
#include "support/CommaDecimalLocale.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

using Rows = std::vector<std::vector<double>>;

struct Recorder : KRVLogObserver {
    std::vector<std::pair<std::string, KRV::MessageType>> messages;
    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType) override
    {
        messages.emplace_back(text, type);
    }
};

// Reads the table and takes its rows over, freeing them as the caller must.
Rows readTable(const std::string& fileName, int& count, bool& isNull)
{
    double** table = FineCalibrationImport::initFineCalibration(fileName, &count);
    isNull = table == nullptr;
    Rows rows;
    if (!table)
        return rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back({table[i][0], table[i][1], table[i][2]});
        delete[] table[i];
    }
    delete[] table;
    return rows;
}

}  // namespace

TEST(FineCalibrationImport, TableCases)
{
    struct Case { const char* what; std::string text; Rows rows; };
    const std::string twoRows = "# camera length, slope, intercept\n#\n800 1.0 0.5\n1000 2 -1\n";
    const Case cases[] = {
        {"two comments and two rows", twoRows, {{800, 1, 0.5}, {1000, 2, -1}}},
        {"no final line break", "# c\n# d\n800 1.0 0.5\n1000 2 -1", {{800, 1, 0.5}, {1000, 2, -1}}},
        {"comment between rows", "800 1.0 0.5\n# between\n1000 2 -1\n", {{800, 1, 0.5}, {1000, 2, -1}}},
        {"empty line is a row of zeros", "800 1.0 0.5\n\n1000 2 -1\n", {{800, 1, 0.5}, {0, 0, 0}, {1000, 2, -1}}},
        {"missing third number", "900 3\n", {{900, 3, 0}}},
        {"blanks, tabs and trailing text", "  \t600\t0.25   -3e-2 rest of line\n", {{600, 0.25, -0.03}}},
        {"longest valid prefix, the rest read on", "700 1.5.5 +2\n", {{700, 1.5, 0.5}}},
        {"reading stops at what no number begins", "700abc 1.5 2\n", {{700, 0, 0}}},
        {"plus sign", "+700 +1.5 -2\n", {{700, 1.5, -2}}},
        {"unreadable numbers are zero", "x y z\n", {{0, 0, 0}}},
        {"comma is no decimal point", "800,5 1 2\n", {{800, 0, 0}}},
        {"windows line ends", "800 1.0 0.5\r\n1000 2 -1\r\n", {{800, 1, 0.5}, {1000, 2, -1}}},
        {"hash not in first column is data", " # 1 2\n", {{0, 0, 0}}},
        {"line longer than 255 characters", std::string(300, ' ') + "5 6 7\n8 9 10\n", {{5, 6, 7}, {8, 9, 10}}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        int count = -1;
        bool isNull = true;
        const Rows rows = readTable(dir.write("fineCalibration.txt", c.text), count, isNull);
        ASSERT_FALSE(isNull) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.rows.size())) << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST(FineCalibrationImport, NumbersOutOfRangeFollowTheCReader)
{
    ScratchDir dir;
    int count = 0;
    bool isNull = true;
    const Rows rows = readTable(dir.write("t.txt", "1e999 -1e999 1e-999\n"), count, isNull);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], HUGE_VAL);
    EXPECT_EQ(rows[0][1], -HUGE_VAL);
    EXPECT_EQ(rows[0][2], 0.0);
}

TEST(FineCalibrationImport, NoRowsGiveNullWithoutMessageAndCountUnchanged)
{
    Recorder recorder;
    KRVLogger::getInstance()->registerObserver(&recorder);
    ScratchDir dir;
    for (const char* text : {"", "# only\n# comments\n", "#"}) {
        int count = 42;
        bool isNull = false;
        readTable(dir.write("t.txt", text), count, isNull);
        EXPECT_TRUE(isNull) << "'" << text << "'";
        EXPECT_EQ(count, 42);
    }
    KRVLogger::getInstance()->registerObserver(nullptr);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(FineCalibrationImport, MissingFileOrFolderWarnsAndGivesNull)
{
    Recorder recorder;
    KRVLogger::getInstance()->registerObserver(&recorder);
    ScratchDir dir;
    for (const std::string& name : {dir.file("missing.txt"), dir.path()}) {
        int count = 42;
        bool isNull = false;
        readTable(name, count, isNull);
        EXPECT_TRUE(isNull) << name;
        EXPECT_EQ(count, 42);
    }
    KRVLogger::getInstance()->registerObserver(nullptr);
    ASSERT_GE(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].first, "Error while opening file. Fine calibration file does not exist.");
    EXPECT_EQ(recorder.messages[0].second, KRV::Warning);
}

TEST(FineCalibrationImport, ReadsDecimalPointsUnderACommaLocale)
{
    ScratchDir dir;
    const std::string name = dir.write("fineCalibration.txt", "800 1.25 0.5\n");
    CommaDecimalLocale german;
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    int count = 0;
    bool isNull = true;
    const Rows rows = readTable(name, count, isNull);
    EXPECT_EQ(rows, (Rows{{800, 1.25, 0.5}}));
}
