// The main window's cell, reflection and difference-vector file commands, driven through scripted
// dialogs on data sets registered in the real registry and hub.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CommandsFixture.h"
#include "WindowDoubles.h"
#include "gui_support/PromptsOver.h"
#include "../krvcore_cell/CellTestSupport.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/data/PeakFileImportExport.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DialogFolder.h"
#include "shell/Prompts.h"

namespace {

const double kA[3] = {10.0, 0.5, 0.25}, kB[3] = {0.0, 12.0, 1.0}, kC[3] = {0.5, 0.0, 14.0};
const double kA1[3] = {8.0, 0.0, 0.0}, kB1[3] = {0.0, 9.0, 0.0}, kC1[3] = {0.0, 0.0, 11.0};

void expectBase(const UnitCell* cell, const double* a, const double* b, const double* c, double tolerance)
{
    ASSERT_NE(cell, nullptr);
    double x[3], y[3], z[3];
    cell->getBase(x, y, z);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(x[i], a[i], tolerance) << "a[" << i << "]";
        EXPECT_NEAR(y[i], b[i], tolerance) << "b[" << i << "]";
        EXPECT_NEAR(z[i], c[i], tolerance) << "c[" << i << "]";
    }
}

bool isVersion2(const std::string& bytes)
{
    return bytes.rfind("#KRVCELLVERSION 2", 0) == 0;
}

ReflexVector* reflectionsAt(std::initializer_list<std::array<double, 3>> points)
{
    auto* list = new ReflexVector();
    for (const auto& p : points)
        list->push_back(new Reflex(p[0], p[1], p[2]));
    return list;
}

}  // namespace

class CellFileCommands : public CommandsWindow {};

TEST_F(CellFileCommands, TheFirstCellIsWrittenInTheVersionItsNameAsksFor)
{
    struct Case {
        const char* name;
        bool version2;  // else version 1 of 36 bytes
    };
    const Case cases[] = {
        {"main.cell", true},
        {"main.CELLV1", false},
        {"main.cellv1", false},
        {"main.CELL", true},
        // The blanks choose nothing; the file is written under the name as the dialog returned it.
        {"blanks.cell  ", true},
        // Another suffix is part of the name: the first filter's is added, and its version written.
        {"main.txt", true},
    };
    // The file a typed name is written to: only a suffix of the dialog's filters counts as present.
    const auto writtenAs = [](const std::string& name) {
        return name == "main.txt" ? name + ".cell" : name;
    };
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    for (const Case& c : cases) {
        const std::string target = data.file(writtenAs(c.name));
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file(c.name)));
        window->SaveCellParametersPressed();
        ASSERT_TRUE(std::filesystem::exists(target)) << c.name;
        const std::string bytes = ScratchDir::read(target);
        if (c.version2)
            EXPECT_TRUE(isVersion2(bytes)) << c.name;
        else
            EXPECT_EQ(bytes.size(), 36u) << c.name;
        UnitCell back;
        ASSERT_TRUE(CellFileImportExport::loadCellFile(target, &back, 1.0)) << c.name;
        expectBase(&back, kA, kB, kC, 1e-5);
        EXPECT_TRUE(logged("NORMAL: Cell saved sucessfully to file!"));
    }
    EXPECT_FALSE(std::filesystem::exists(data.file("blanks.cell"))) << "the blanks were cut off the name";
}

TEST_F(CellFileCommands, AnUnwritableTargetOrAFlatCellFailWithTheBox)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);

    // The writer's own Error opens the routing's box, then the failure box follows; no question
    // about the second cell.
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("missing/main.cell")))
        .expectMessage(QMessageBox::Critical, "Error")
        .expectMessage(QMessageBox::Critical, "SAVE CELL parameters from file");
    window->SaveCellParametersPressed();
    EXPECT_EQ(countLines("WARNING: ERROR: MainWindow::SaveCellParametersPressed failed!!!"), 1);
    EXPECT_EQ(prompts.pendingSteps(), 0u);

    // A cell without volume is refused by the writer in either version.
    const double sum[3] = {kA[0] + kB[0], kA[1] + kB[1], kA[2] + kB[2]};
    setCell(handle, 0, kA, kB, sum);
    for (const char* name : {"flat.cell", "flat.cellV1"}) {
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file(name)))
            .expectMessage(QMessageBox::Critical, "Error")
            .expectMessage(QMessageBox::Critical, "SAVE CELL parameters from file");
        window->SaveCellParametersPressed();
        EXPECT_FALSE(std::filesystem::exists(data.file(name))) << name;
    }
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(CellFileCommands, TheSecondCellIsSavedOnlyWhenAskedFor)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    setCell(handle, 1, kA1, kB1, kC1);

    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("first.cell")))
            .expectMessage(QMessageBox::Warning, "Second cell availible.", answer);
        window->SaveCellParametersPressed();
    }
    // Yes: the second dialog, and cell 1 goes by the same rule of names.
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("first.cell")))
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::Yes)
        .expectSaveFile("Save SECOND CELL file", QString::fromStdString(data.file("second.cellV1")));
    window->SaveCellParametersPressed();
    // The second dialog's filters list ".cell" files only, yet ".cellV1" is a cell file's suffix: the
    // name is written as typed, in version 1.
    ASSERT_EQ(ScratchDir::read(data.file("second.cellV1")).size(), 36u);
    EXPECT_FALSE(std::filesystem::exists(data.file("second.cellV1.cell")));
    UnitCell second;
    ASSERT_TRUE(CellFileImportExport::loadCellFile(data.file("second.cellV1"), &second, 1.0));
    expectBase(&second, kA1, kB1, kC1, 1e-5);

    // Cancelling the second dialog logs its own line.
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("first.cell")))
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::Yes)
        .expectSaveFile("Save SECOND CELL file", "");
    window->SaveCellParametersPressed();
    EXPECT_TRUE(logged("NORMAL: save cell second file canceled!"));

    // Both dialogs propose a file in the data set's folder, never in the working directory.
    for (const ScriptedPrompts::Record& record : prompts.records()) {
        if (record.kind == ScriptedPrompts::Kind::SaveFile) {
            EXPECT_EQ(QFileInfo(record.folder).absolutePath().toStdString(), data.path()) << record.title.toStdString();
        }
    }
}

TEST_F(CellFileCommands, SaveProposesTheDataSetsNameAndANameTypedWithoutSuffixTakesTheFilters)
{
    const int handle = addVolume(QString::fromStdString(data.file("run.1.mrc")));
    setCell(handle, 0, kA, kB, kC);
    setCell(handle, 1, kA1, kB1, kC1);
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("typed")))
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::Yes)
        .expectSaveFile("Save SECOND CELL file", QString::fromStdString(data.file("second")),
                        "cell version 1 - binary file (*.cell)");
    window->SaveCellParametersPressed();
    EXPECT_TRUE(isVersion2(ScratchDir::read(data.file("typed.cell"))));
    EXPECT_EQ(ScratchDir::read(data.file("second.cell")).size(), 36u) << "version 1, as its filter says";
    std::vector<std::string> proposals;
    for (const ScriptedPrompts::Record& record : prompts.records())
        if (record.kind == ScriptedPrompts::Kind::SaveFile)
            proposals.push_back(record.folder.toStdString());
    EXPECT_EQ(proposals, (std::vector<std::string>{data.file("run.1.cell"), data.file("run.1_2.cell")}));

    // The version-1 filter gives its own suffix; a name with another suffix keeps it and is written
    // in the chosen filter's version.
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("old")),
                           "cell binary file - version 1(*.cellV1)")
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::No);
    window->SaveCellParametersPressed();
    EXPECT_EQ(ScratchDir::read(data.file("old.cellV1")).size(), 36u);
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("c.txt")),
                           "cell binary file - version 1(*.cellV1)")
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::No);
    window->SaveCellParametersPressed();
    // Another suffix is part of the name, which gets the chosen filter's.
    EXPECT_EQ(ScratchDir::read(data.file("c.txt.cellV1")).size(), 36u);
    EXPECT_FALSE(std::filesystem::exists(data.file("c.txt")));
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_TRUE(prompts.messages(QMessageBox::Critical).empty());
}

TEST_F(CellFileCommands, ACancelledSaveDialogWritesNothing)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    prompts.expectSaveFile("Save main CELL file", "");
    window->SaveCellParametersPressed();
    EXPECT_TRUE(logged("NORMAL: save cell file canceled!"));
    EXPECT_TRUE(folderEntries(data.path()).empty());
}

TEST_F(CellFileCommands, ALoadedVersion1FileBecomesCell0AndTheHeaderVectors)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    double a[3] = {9.5, 0.25, 0.0}, b[3] = {0.0, 11.0, 0.5}, c[3] = {0.125, 0.0, 13.0};
    const std::string file = data.file("loaded.cell");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_1(file, a, b, c));
    ASSERT_EQ(ScratchDir::read(file).size(), 36u);

    prompts.expectOpenFile("Open CELL file", QString::fromStdString(file))
        .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::No);
    window->LoadCellParametersPressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);

    UnitCell* cell = registry->getCell(handle, 0);
    expectBase(cell, a, b, c, 1e-6);
    EXPECT_FALSE(cell->isRealCell());
    EXPECT_TRUE(cell->isPrimitiv());
    EXPECT_TRUE(registry->getCell(handle, 1)->isStandartCell());
    const float* header = registry->getVolumeByHandle(handle)->header.cellBaseVectors;
    const float expected[9] = {9.5f, 0.25f, 0.0f, 0.0f, 11.0f, 0.5f, 0.125f, 0.0f, 13.0f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(header[i], expected[i]) << i;
    EXPECT_TRUE(logged("NORMAL: a 9.5  0.25  0"));
}

// The hand of a cell is judged where its lattice stands among the reflections: the stored base
// holds x and y exchanged, a mirror. A cell the program makes from right-handed difference vectors
// is saved without the warning and its mirror image with it, and the determinant that opening the
// file logs has the sign of that hand.
TEST_F(CellFileCommands, TheHandIsJudgedAmongTheReflectionsAtSaveAndOpen)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    const double a[3] = {10, 0, 0}, b[3] = {0, 12, 0}, right[3] = {0, 0, 14}, left[3] = {0, 0, -14};
    const struct {
        const char* name;
        const double* c;
        int warnings;
        const char* determinant;
    } cases[] = {
        {"right.cell", right, 0, "Determinat: 1680"},
        {"left.cell", left, 1, "Determinat: -1680"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnitCell made = CellFrame::cellFromDifferenceVectors(a, b, c.c, 1.0, false, true);
        window->windowHub()->SetCell(unsigned(handle), 0, &made);
        const std::size_t beforeSave = logLines().size();
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file(c.name)));
        window->SaveCellParametersPressed();
        const std::vector<std::string> saved = linesFrom(beforeSave);
        EXPECT_EQ(std::count(saved.begin(), saved.end(), "WARNING: The cell is not right-handed."), c.warnings);

        const std::size_t beforeOpen = logLines().size();
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(data.file(c.name)))
            .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::No);
        window->LoadCellParametersPressed();
        const std::vector<std::string> opened = linesFrom(beforeOpen);
        EXPECT_EQ(std::count(opened.begin(), opened.end(), c.determinant), 1) << ::testing::PrintToString(opened);
        EXPECT_EQ(prompts.pendingSteps(), 0u);
    }
}

TEST_F(CellFileCommands, AFailedLoadChangesNoCell)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"35 bytes", std::string(35, '\x01')},
        {"37 bytes", std::string(37, '\x01')},
        {"unknown text", "#SOMETHING ELSE\n1 2 3\n"},
        {"version 2 with a malformed line", "#KRVCELLVERSION 2 (written by KRV3D 1.3.1)\nno numbers here\n"},
    };
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    for (const Case& c : cases) {
        const std::string file = data.write("bad.cell", c.bytes);
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(file))
            .expectMessage(QMessageBox::Critical, "Error")
            .expectMessage(QMessageBox::Critical, "load cell parameters from file");
        window->LoadCellParametersPressed();
        expectBase(registry->getCell(handle, 0), kA, kB, kC, 0.0);
        EXPECT_EQ(prompts.pendingSteps(), 0u) << c.name;
    }
    EXPECT_EQ(countLines("WARNING: ERROR: MainWindow::LoadCellParametersPressed failed!!!"), 4);

    prompts.expectOpenFile("Open CELL file", "");
    window->LoadCellParametersPressed();
    EXPECT_TRUE(logged("NORMAL: open cell file canceled!"));
}

TEST_F(CellFileCommands, AFailedSecondLoadKeepsTheFirst)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    double a[3] = {7.0, 0.0, 0.0}, b[3] = {0.0, 8.0, 0.0}, c[3] = {0.0, 0.0, 9.0};
    const std::string good = data.file("good.cell");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_1(good, a, b, c));
    const std::string bad = data.write("bad.cell", std::string(37, '\0'));
    setCell(handle, 1, kA1, kB1, kC1);

    prompts.expectOpenFile("Open CELL file", QString::fromStdString(good))
        .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::Yes)
        .expectOpenFile("Open CELL file", QString::fromStdString(bad))
        .expectMessage(QMessageBox::Critical, "Error")
        .expectMessage(QMessageBox::Critical, "load cell parameters from file");
    window->LoadCellParametersPressed();
    expectBase(registry->getCell(handle, 0), a, b, c, 1e-6);
    expectBase(registry->getCell(handle, 1), kA1, kB1, kC1, 0.0);

    // A good second file becomes cell 1 and leaves the header with cell 0.
    prompts.expectOpenFile("Open CELL file", QString::fromStdString(good))
        .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::Yes)
        .expectOpenFile("Open CELL file", QString::fromStdString(good));
    window->LoadCellParametersPressed();
    expectBase(registry->getCell(handle, 1), a, b, c, 1e-6);
}

// The registry gives every data set a placeholder second cell, the unit cube: there is nothing to
// save, so no save question; but a second cell can always be loaded, so the load question comes,
// and Yes makes the second file cell 1. No is the default of both questions.
TEST_F(CellFileCommands, OnlyARealSecondCellIsOfferedForSavingButEveryDataSetForLoading)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    ASSERT_TRUE(registry->getCell(handle, 1)->isStandartCell());
    const std::string first = data.file("first.cell");
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(first));
    window->SaveCellParametersPressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_TRUE(prompts.messages(QMessageBox::Warning).empty()) << "no save question about the placeholder";

    double a1[3] = {kA1[0], kA1[1], kA1[2]}, b1[3] = {kB1[0], kB1[1], kB1[2]}, c1[3] = {kC1[0], kC1[1], kC1[2]};
    const std::string second = data.file("second.cell");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_1(second, a1, b1, c1));
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(first))
            .expectMessage(QMessageBox::Warning, "Second cell necessary?.", answer);
        window->LoadCellParametersPressed();
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        EXPECT_TRUE(registry->getCell(handle, 1)->isStandartCell()) << "no second file was asked for";
    }
    prompts.expectOpenFile("Open CELL file", QString::fromStdString(first))
        .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::Yes)
        .expectOpenFile("Open CELL file", QString::fromStdString(second));
    window->LoadCellParametersPressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    expectBase(registry->getCell(handle, 0), kA, kB, kC, 1e-5);
    expectBase(registry->getCell(handle, 1), kA1, kB1, kC1, 1e-6);
    EXPECT_FALSE(registry->getCell(handle, 1)->isRealCell());
    EXPECT_TRUE(registry->getCell(handle, 1)->isPrimitiv());

    // The loaded cell 1 is one of its own: now saving asks about it too.
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(first))
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::No);
    window->SaveCellParametersPressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    const std::vector<ScriptedPrompts::Record> questions = prompts.messages(QMessageBox::Warning);
    ASSERT_EQ(questions.size(), 4u);
    for (const ScriptedPrompts::Record& question : questions) {
        EXPECT_EQ(question.defaultButton, QMessageBox::No) << question.title.toStdString();
        EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }
}

// A second cell is one of its own when any of its nine components differs from cell 0: a cell 1
// that differs only in one component of c is offered for saving, and is asked about when loading.
TEST_F(CellFileCommands, ASecondCellDifferingFromCell0OnlyInCIsAskedAboutByBothCommands)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    const std::string first = data.file("first.cell");
    for (int component = 0; component < 3; ++component) {
        SCOPED_TRACE("c differs in component " + std::to_string(component));
        double c1[3] = {kC[0], kC[1], kC[2]};
        c1[component] += 0.25;
        setCell(handle, 1, kA, kB, c1);
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(first))
            .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::No);
        window->SaveCellParametersPressed();
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(first))
            .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::No);
        window->LoadCellParametersPressed();
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        expectBase(registry->getCell(handle, 1), kA, kB, c1, 0.0);
    }
    EXPECT_EQ(prompts.messages(QMessageBox::Warning).size(), 6u);
}

// A volume saved with its cell and opened again holds the header's cell as cell 0 and as cell 1: that
// copy is no second cell of the user's, so it is not offered for saving; a cell 1 of its own is.
// Loading asks about a second cell either way.
TEST_F(CellFileCommands, AVolumeOpenedAgainIsNotOfferedTheCopyOfItsCellForSaving)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    const std::string saved = data.file("again.mrc");
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(saved));
    window->SavePressed();
    // The test volume's header holds no pixel size, which the loader points out.
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(saved))
        .expectMessage(QMessageBox::Warning, "Attention", QMessageBox::No);
    window->OpenMRCFile();
    const int again = registry->getCurrentHandle();
    ASSERT_NE(again, handle);
    ASSERT_EQ(registry->getFileName(again).toStdString(), saved);
    expectBase(registry->getCell(again, 0), kA, kB, kC, 1e-5);
    expectBase(registry->getCell(again, 1), kA, kB, kC, 1e-5);

    const std::string cellFile = data.file("again.cell");
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(cellFile));
    window->SaveCellParametersPressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u) << "no save question about the copy of cell 0";
    prompts.expectOpenFile("Open CELL file", QString::fromStdString(cellFile))
        .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::No);
    window->LoadCellParametersPressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);

    // A cell 1 of its own, unlike cell 0 and the placeholder, is offered for saving.
    setCell(again, 1, kA1, kB1, kC1);
    prompts.expectSaveFile("Save main CELL file", QString::fromStdString(cellFile))
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::Yes)
        .expectSaveFile("Save SECOND CELL file", QString::fromStdString(data.file("own.cell")));
    window->SaveCellParametersPressed();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    UnitCell own;
    ASSERT_TRUE(CellFileImportExport::loadCellFile(data.file("own.cell"), &own, 1.0));
    expectBase(&own, kA1, kB1, kC1, 1e-5);
}

// What the save dialog writes under its version-1 filter, the open dialogs list.
TEST_F(CellFileCommands, TheOpenDialogsListFilesSavedWithTheVersion1Filter)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    setCell(handle, 1, kA1, kB1, kC1);
    const QString saved = QString::fromStdString(data.file("binary.cellV1"));
    prompts.expectSaveFile("Save main CELL file", saved, "cell binary file - version 1(*.cellV1)")
        .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::No);
    window->SaveCellParametersPressed();
    ASSERT_EQ(ScratchDir::read(saved.toStdString()).size(), 36u);

    prompts.expectOpenFile("Open CELL file", saved)
        .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::Yes)
        .expectOpenFile("Open CELL file", saved);
    window->LoadCellParametersPressed();
    std::vector<QString> filters;
    for (const ScriptedPrompts::Record& record : prompts.records())
        if (record.kind == ScriptedPrompts::Kind::OpenFile)
            filters.push_back(record.filter);
    ASSERT_EQ(filters.size(), 2u);
    for (const QString& filter : filters) {
        // The patterns between the parentheses, as the file dialog applies them.
        const QString patterns = filter.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
        EXPECT_TRUE(QDir::match(patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts), QFileInfo(saved).fileName()))
            << filter.toStdString();
        EXPECT_TRUE(QDir::match(patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts), QStringLiteral("text.cell")))
            << filter.toStdString();
    }
    expectBase(registry->getCell(handle, 0), kA, kB, kC, 1e-5);
    expectBase(registry->getCell(handle, 1), kA, kB, kC, 1e-5);
}

// A name ending in ".cell" fits both versions: the filter chosen in the dialog says which is written,
// and the file is read back by that version's reader.
TEST_F(CellFileCommands, EachSaveFilterWritesTheVersionItNames)
{
    struct Case {
        const char* what;
        bool second;  // the second cell's dialog, else the first's
        const char* filter;
        const char* name;
        int version;
    };
    const Case cases[] = {
        {"first, version 2", false, "cell file - version 2 (*.cell)", "a.cell", 2},
        {"first, version 1 by its filter", false, "cell binary file - version 1(*.cellV1)", "b.cell", 1},
        {"first, version 1 by its name", false, "cell file - version 2 (*.cell)", "c.cellV1", 1},
        {"second, version 1", true, "cell version 1 - binary file (*.cell)", "d.cell", 1},
        {"second, version 2", true, "cell version 2 - text file (*.cell)", "e.cell", 2},
        // ".cellV1" asks for version 1 in the second dialog too, whichever filter was chosen.
        {"second, version 1 by its name", true, "cell version 2 - text file (*.cell)", "j.cellV1", 1},
        // A name of another suffix gets the chosen filter's, and its version.
        {"first, another suffix, version 1 filter", false, "cell binary file - version 1(*.cellV1)", "f.txt.cellV1", 1},
        {"first, another suffix, version 2 filter", false, "cell file - version 2 (*.cell)", "g.txt.cell", 2},
        {"second, another suffix, version 1 filter", true, "cell version 1 - binary file (*.cell)", "h.txt.cell", 1},
        {"second, another suffix, version 2 filter", true, "cell version 2 - text file (*.cell)", "i.txt.cell", 2},
    };
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    setCell(handle, 1, kA1, kB1, kC1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = data.file(c.name);
        // Typed as "f.txt": the file written is named with the filter's suffix after it.
        const std::string name = c.name;
        const std::string typed = data.file(name.substr(0, name.find(".txt") == std::string::npos ? name.size()
                                                                                                  : name.find(".txt") + 4));
        if (c.second) {
            prompts.expectSaveFile("Save main CELL file", QString::fromStdString(data.file("main.cell")))
                .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::Yes)
                .expectSaveFile("Save SECOND CELL file", QString::fromStdString(typed), c.filter);
        } else {
            prompts.expectSaveFile("Save main CELL file", QString::fromStdString(typed), c.filter)
                .expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::No);
        }
        window->SaveCellParametersPressed();
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        const std::string bytes = ScratchDir::read(target);
        UnitCell back;
        if (c.version == 1) {
            EXPECT_EQ(bytes.size(), 36u);
            ASSERT_TRUE(CellFileImportExport::loadCellFile_version_1(target, &back));
        } else {
            EXPECT_TRUE(isVersion2(bytes));
            ASSERT_TRUE(CellFileImportExport::loadCellFile_version_2(target, &back, 1.0));
        }
        if (c.second)
            expectBase(&back, kA1, kB1, kC1, 1e-4);
        else
            expectBase(&back, kA, kB, kC, 1e-4);
    }
}

// A conventional cell of a centred lattice as the list of conventional cells sends it, saved by
// "&Save CELL file" and opened again by "&Open CELL file": the same cell, every bit of its base, with
// its lattice type, centring, case and quality, so the next indexing writes the same HKL file. A
// version-1 file cannot hold the lattice: it gives a primitive cell, and the log says how to choose
// the lattice type.
TEST_F(CellFileCommands, ASentConventionalCellComesBackWithItsLatticeAndIndexesAlike)
{
    const std::string kNotKnown = "WARNING: The lattice type of the loaded cell is not known";
    for (const CentredLattice& t : centredLattices()) {
        if (t.type != LATTICE::mC && t.type != LATTICE::hR)
            continue;
        SCOPED_TRACE(t.name);
        const std::string stem = t.name;
        const int handle = addVolume(QString::fromStdString(data.file(stem + ".mrc")), 64, 64, 64);
        const double pixelSize = double(registry->getPixelSize(handle));
        // About 15 pixels per reciprocal cell edge.
        const SentLattice lattice = sentLattice(t, 100.0);
        const double(&r)[3][3] = lattice.reciprocalConventional;
        UnitCell sent(r[0], r[1], r[2], pixelSize, false, false, reciprocalType(t.type));
        sent.setCellCase(t.cellCase);
        sent.setQualityIndex(1.0 / 3.0);
        window->windowHub()->SetCell(unsigned(handle), 0, &sent);

        // The points of the reciprocal lattice within two primitive steps, in the reflections' frame.
        auto* reflections = new ReflexVector();
        for (int u = -2; u <= 2; ++u)
            for (int v = -2; v <= 2; ++v)
                for (int w = -2; w <= 2; ++w) {
                    double p[3], unused1[3] = {0, 0, 0}, unused2[3] = {0, 0, 0};
                    for (int i = 0; i < 3; ++i)
                        p[i] = u * lattice.reciprocalReduced[0][i] + v * lattice.reciprocalReduced[1][i] +
                               w * lattice.reciprocalReduced[2][i];
                    CellFrame::exchangeXY(p, unused1, unused2);
                    reflections->push_back(new Reflex(32 + p[0], 32 + p[1], 32 + p[2]));
                }
        registry->setReflections(unsigned(handle), reflections);

        const auto indexInto = [&](const std::string& hkl) {
            prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes)
                .expectSaveFile("Save hkl file", QString::fromStdString(hkl));
            window->IndicateReflexesPressed();
            return ScratchDir::read(hkl);
        };
        const std::string before = indexInto(data.file(stem + "_sent.hkl"));
        ASSERT_FALSE(before.empty());

        const std::string cellFile = data.file(stem + ".cell");
        prompts.expectSaveFile("Save main CELL file", QString::fromStdString(cellFile));
        window->SaveCellParametersPressed();
        // Another cell in between, so that only the file can give the sent one back.
        setCell(handle, 0, kA, kB, kC);
        const std::size_t mark = logLines().size();
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(cellFile))
            .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::No);
        window->LoadCellParametersPressed();
        EXPECT_EQ(prompts.pendingSteps(), 0u);

        const UnitCell* opened = registry->getCell(handle, 0);
        EXPECT_TRUE(opened->equal(&sent)) << "every bit of the base";
        EXPECT_EQ(opened->getBravaisType(), sent.getBravaisType());
        EXPECT_FALSE(opened->isPrimitiv());
        EXPECT_EQ(opened->getCellCase(), t.cellCase);
        EXPECT_EQ(opened->getQualityIndex(), 1.0 / 3.0);
        for (const std::string& line : linesFrom(mark))
            EXPECT_EQ(line.rfind(kNotKnown, 0), std::string::npos) << line;
        EXPECT_EQ(indexInto(data.file(stem + "_opened.hkl")), before) << "the HKL file after the cell was opened";

        // Version 1: the vectors in single precision, as a primitive cell of type aP, and the log says so.
        const std::string binary = data.file(stem + ".cellV1");
        ASSERT_TRUE(CellFileImportExport::writeCellFile_version_1(binary, &sent));
        const std::size_t mark1 = logLines().size();
        prompts.expectOpenFile("Open CELL file", QString::fromStdString(binary))
            .expectMessage(QMessageBox::Warning, "Second cell necessary?.", QMessageBox::No);
        window->LoadCellParametersPressed();
        EXPECT_TRUE(registry->getCell(handle, 0)->isPrimitiv());
        EXPECT_EQ(registry->getCell(handle, 0)->getBravaisType(), LATTICE::aP);
        int told = 0;
        for (const std::string& line : linesFrom(mark1))
            if (line.rfind(kNotKnown, 0) == 0) {
                ++told;
                EXPECT_NE(line.find("primitive (aP)"), std::string::npos) << line;
                EXPECT_NE(line.find("\"conventional setting\""), std::string::npos) << line;
                EXPECT_NE(line.find("\"Sent to 3D Viewer\""), std::string::npos) << line;
            }
        EXPECT_EQ(told, 1);
    }
}

class PeakFileCommands : public CommandsWindow {};

TEST_F(PeakFileCommands, ProposalsSitBesideTheDataSetOrInTheStartFolder)
{
    struct Case {
        std::string dataSetFile;
        std::string saveProposal;
        std::string loadProposal;
    };
    const Case cases[] = {
        {"/data/run.1.mrc", "/data/run.1.peaks", "/data/run.1.peaks"},
        // No dot in the file's name, one in its folder's: beside the data set all the same.
        {data.file("run.2/series"), data.file("run.2/series.peaks"), data.file("run.2/series.peaks")},
    };
    for (const Case& c : cases) {
        addVolume(QString::fromStdString(c.dataSetFile));
        prompts.expectSaveFile("Save peak file", "");
        window->saveReflections();
        prompts.expectOpenFile("Open peak file", "");
        window->loadReflections();
    }
    std::vector<std::string> folders;
    for (const ScriptedPrompts::Record& record : prompts.records())
        if (record.kind == ScriptedPrompts::Kind::SaveFile || record.kind == ScriptedPrompts::Kind::OpenFile)
            folders.push_back(record.folder.toStdString());
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], cases[0].saveProposal);
    EXPECT_EQ(folders[1], cases[0].loadProposal);
    EXPECT_EQ(folders[2], cases[1].saveProposal);
    EXPECT_EQ(folders[3], cases[1].loadProposal);
}

TEST_F(PeakFileCommands, SavedReflectionsReadBackAndOnlyIndexedOnesWhenAsked)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    ReflexVector* list = reflectionsAt({{9.0, 8.0, 4.0}, {3.5, 7.25, 2.0}, {12.0, 1.0, 6.0}});
    (*list)[1]->setHKL(1, -2, 3);
    registry->setReflections(unsigned(handle), list);

    prompts.expectSaveFile("Save peak file", QString::fromStdString(data.file("all.peaks")));
    window->saveReflections();
    prompts.expectSaveFile("Save peak file", QString::fromStdString(data.file("indexed.peaks")));
    window->saveIndicatedReflections();
    EXPECT_EQ(countLines("NORMAL: ...finished."), 2);

    ReflexVector all, indexed;
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(data.file("all.peaks"), &all));
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(data.file("indexed.peaks"), &indexed));
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_NEAR(indexed[0]->getCenterInX(), 3.5, 1e-6);
    EXPECT_NEAR(indexed[0]->getCenterInY(), 7.25, 1e-6);
    EXPECT_NEAR(indexed[0]->getCenterInZ(), 2.0, 1e-6);

    // A name typed without a suffix gets the filter's.
    prompts.expectSaveFile("Save peak file", QString::fromStdString(data.file("typed")));
    window->saveReflections();
    ReflexVector typed;
    EXPECT_TRUE(PeakFileImportExport::loadPeakFile(data.file("typed.peaks"), &typed));
    EXPECT_EQ(typed.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(data.file("typed")));
}

// "save indicated reflections" after "&Peak integration" writes the reflections the indexing counts
// as indexed, and the log says how many: the peaks of the direct beam, which the indexing gives
// 0 0 0, are no reflections for either, as for the HKL file.
TEST_F(PeakFileCommands, TheIndexedPeakFileHoldsWhatTheIndexingCounted)
{
    const int handle = addVolume(QString::fromStdString(data.file("run.mrc")), 32, 32, 16);
    const double a[3] = {4, 0, 0}, b[3] = {0, 6, 0}, c[3] = {0, 0, 8};
    setCell(handle, 0, a, b, c);
    struct Peak {
        double h, k, l;  // fractional indices of the cell
    };
    // Four reflections, the direct beam found as two peaks, one peak between lattice points.
    const Peak peaks[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 2}, {0, 0, 0}, {0.05, 0, 0}, {0.5, 0.5, 0.5}};
    auto* list = new ReflexVector();
    for (const Peak& p : peaks) {
        double point[3], unused1[3] = {0, 0, 0}, unused2[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            point[i] = p.h * a[i] + p.k * b[i] + p.l * c[i];
        CellFrame::exchangeXY(point, unused1, unused2);
        list->push_back(new Reflex(16 + point[0], 16 + point[1], 8 + point[2]));
    }
    registry->setReflections(unsigned(handle), list);

    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    int indexed = -1, of = -1;
    for (const std::string& line : logLines()) {
        const std::size_t at = line.find(" - ");
        if (at != std::string::npos && line.find("reflections could be indicated.") != std::string::npos) {
            ASSERT_EQ(std::sscanf(line.c_str() + at, " - %d of %d", &indexed, &of), 2) << line;
        }
    }
    EXPECT_EQ(indexed, 4);
    EXPECT_EQ(of, 5);

    const std::string file = data.file("indexed.peaks");
    prompts.expectSaveFile("Save peak file", QString::fromStdString(file));
    window->saveIndicatedReflections();
    ReflexVector written;
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(file, &written));
    EXPECT_EQ(int(written.size()), indexed);
    EXPECT_TRUE(logged("NORMAL: 4 indexed reflections written to " + file +
                       ". The direct beam (2 peaks at 0 0 0) is no reflection and is left out."));
    EXPECT_TRUE(logged("NORMAL: ...finished."));
}

TEST_F(PeakFileCommands, ACancelledDialogIsLoggedAsCanceledAndKeepsTheList)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    ReflexVector* list = reflectionsAt({{1.0, 2.0, 3.0}});
    registry->setReflections(unsigned(handle), list);

    // Like the MRC and cell dialogs: the "canceled" line, no Error and no box.
    prompts.expectSaveFile("Save peak file", "");
    window->saveReflections();
    EXPECT_TRUE(logged("NORMAL: save peak file canceled!"));
    EXPECT_FALSE(logged("ERROR: Save reflections failed."));

    prompts.expectOpenFile("Open peak file", "");
    window->loadReflections();
    EXPECT_TRUE(logged("NORMAL: open peak file canceled!"));
    EXPECT_FALSE(logged("ERROR: Load reflections failed."));
    EXPECT_EQ(registry->getReflections(unsigned(handle)), list);
    EXPECT_EQ(list->size(), 1u);
    EXPECT_FALSE(registry->getParameter(unsigned(handle))->reflectionLoaded());
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(PeakFileCommands, AWrongFirstLineKeepsTheOldReflections)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    ReflexVector* list = reflectionsAt({{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}});
    registry->setReflections(unsigned(handle), list);
    const std::string file = data.write("old.peaks", "#KRVPEAKSVERSION 1\n1 2 3\n");

    prompts.expectOpenFile("Open peak file", QString::fromStdString(file))
        .expectMessage(QMessageBox::Critical, "Error")
        .expectMessage(QMessageBox::Critical, "Error");
    window->loadReflections();
    EXPECT_EQ(registry->getReflections(unsigned(handle)), list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_TRUE(logged("ERROR: Load reflections failed."));
}

TEST_F(PeakFileCommands, AGoodFileReplacesTheListAndCountsAsLoaded)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    ReflexVector written;
    written.push_back(new Reflex(1.0, 2.0, 3.0));
    written.push_back(new Reflex(-4.0, 5.5, 0.0));
    const std::string file = data.file("good.peaks");
    ASSERT_TRUE(PeakFileImportExport::writePeakFile_version_2(file, &written, 2, 16, 16, 8, 0, 0, 1, 0, 0, false));
    registry->setReflections(unsigned(handle), reflectionsAt({{7.0, 7.0, 7.0}}));
    registry->getParameter(unsigned(handle))->setLoadedReflections(false);

    prompts.expectOpenFile("Open peak file", QString::fromStdString(file));
    window->loadReflections();
    ReflexVector* loaded = registry->getReflections(unsigned(handle));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_NEAR((*loaded)[1]->getCenterInX(), -4.0, 1e-6);
    EXPECT_TRUE(registry->getParameter(unsigned(handle))->reflectionLoaded());
    EXPECT_TRUE(logged("NORMAL: Load reflections..."));
    EXPECT_TRUE(logged("NORMAL: ...finished."));
}

TEST_F(PeakFileCommands, AnOpen3DWindowRedrawsTheLoadedReflectionsAtOnce)
{
    RecordingViewerServices viewers;
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    window->windowHub()->Open3DViewer(unsigned(handle), QStringLiteral("volume"));
    ASSERT_NE(viewers.lastAxisWindow, nullptr);
    RecordingAxisWindow* axis = viewers.lastAxisWindow;
    ReflexVector written;
    written.push_back(new Reflex(1.0, 2.0, 3.0));
    const std::string file = data.file("shown.peaks");
    ASSERT_TRUE(PeakFileImportExport::writePeakFile_version_2(file, &written, 2, 16, 16, 8, 0, 0, 1, 0, 0, false));

    prompts.expectOpenFile("Open peak file", QString::fromStdString(file));
    window->loadReflections();
    EXPECT_EQ(axis->reflectionUpdates, 1) << "the window reads the new list";

    // A cancelled load leaves the list, and the window, as they were.
    prompts.expectOpenFile("Open peak file", "");
    window->loadReflections();
    EXPECT_EQ(axis->reflectionUpdates, 1);
}

TEST_F(PeakFileCommands, WithoutADataSetOnlyTheWarning)
{
    window->currentDataSet().clear();
    window->saveReflections();
    window->saveIndicatedReflections();
    window->loadReflections();
    EXPECT_EQ(countLines("WARNING: No data set open. Please load data set first."), 3);
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(PeakFileCommands, DifferenceVectorFilesAreNotImplemented)
{
    prompts.expectMessage(QMessageBox::Warning, "ERROR").expectMessage(QMessageBox::Warning, "ERROR");
    window->saveDiffVectors();
    window->loadDiffVectors();
    for (const ScriptedPrompts::Record& record : prompts.records())
        EXPECT_EQ(record.text.toStdString(), "Not implemented yet.");
}

TEST(FileNameProposal, TheDataSetsFileNameUpToItsLastDotBesideIt)
{
    struct Case {
        const char* dataSet;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/run.1.mrc", ".peaks", "/data/run.1.peaks"},
        {"/data/a.b/run.mrc", ".hkl", "/data/a.b/run.hkl"},
        // A dot in a folder's name is no extension: the proposal stays beside the data set.
        {"/data/run.2/series", ".peaks", "/data/run.2/series.peaks"},
        {"/tmp/krv.dot test/run.2/series", ".hkl", "/tmp/krv.dot test/run.2/series.hkl"},
        {"run.2/series", ".peaks", "run.2/series.peaks"},
        {"/data/run", ".hkl", "/data/run.hkl"},
        {"/data/.mrc", ".hkl", "/data/.mrc.hkl"},
        {"/data/run.2/", ".hkl", "fallback"},
        {"", ".hkl", "fallback"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proposedFileNameFor(c.dataSet, c.extension, "fallback").toStdString(), c.expected)
            << c.dataSet;
}

TEST(FileNameProposal, ANameWithoutTheFiltersSuffixTakesTheChosenFiltersFirst)
{
    struct Case {
        const char* typed;
        const char* filters;
        const char* chosen;
        const char* expected;
        const char* alsoPresent = nullptr;
    };
    const char* cells = "cell file - version 2 (*.cell);;cell binary file - version 1(*.cellV1)";
    const Case cases[] = {
        {"/data/run", "cluster file (*.cluster)", "", "/data/run.cluster"},
        {"/data/run ", "cell file - version 2 (*.cell)", "", "/data/run.cell"},
        {"/data/run", "cell binary file - version 1(*.cellV1)", "", "/data/run.cellV1"},
        {"/data/run.cell  ", "cell file - version 2 (*.cell)", "", "/data/run.cell  "},
        // Only the filter's own suffix counts, in any case: another one is part of the name.
        {"/data/run.txt", "cluster file (*.cluster)", "", "/data/run.txt.cluster"},
        {"/data/mP_sh_rot22.7_re", "MRC tilt series or volume (*.mrc)", "", "/data/mP_sh_rot22.7_re.mrc"},
        {"/data/t5.MRC", "MRC tilt series or volume (*.mrc)", "", "/data/t5.MRC"},
        {"/data/t5.Mrc", "MRC tilt series or volume (*.mrc)", "", "/data/t5.Mrc"},
        // The suffix of any of the dialog's filters is present; a missing one is the chosen filter's.
        {"/data/run.CELLV1", cells, "", "/data/run.CELLV1"},
        {"/data/run.cell", cells, "cell binary file - version 1(*.cellV1)", "/data/run.cell"},
        {"/data/run", cells, "cell binary file - version 1(*.cellV1)", "/data/run.cellV1"},
        {"/data/run", cells, "", "/data/run.cell"},
        // A suffix the caller names as present besides the filters' own.
        {"/data/run.cellV1", "cell version 1 - binary file (*.cell)", "", "/data/run.cellV1", ".cellV1"},
        {"/data/run.CELLv1", "cell version 1 - binary file (*.cell)", "", "/data/run.CELLv1", ".cellV1"},
        {"/data/run.cellV1", "cell version 1 - binary file (*.cell)", "", "/data/run.cellV1.cell"},
        {"/data/run.V1", "cell version 1 - binary file (*.cell)", "", "/data/run.V1.cell", ".cellV1"},
        // A dot in a folder's name is no suffix of the file's; a leading dot makes a hidden name.
        {"/data/a.b/run", "cluster file (*.cluster)", "", "/data/a.b/run.cluster"},
        {"/data/.hidden", "cluster file (*.cluster)", "", "/data/.hidden.cluster"},
        // A final dot is where the suffix was to follow: it gets no second dot.
        {"/data/series.", "MRC tilt series or volume (*.mrc)", "", "/data/series.mrc"},
        {"/data/series.. ", "MRC tilt series or volume (*.mrc)", "", "/data/series.mrc"},
        {"/data/run.1.", cells, "cell binary file - version 1(*.cellV1)", "/data/run.1.cellV1"},
        {"/data/run", "any file (*)", "", "/data/run"},
        {"", "cluster file (*.cluster)", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withFilterSuffix(c.typed, c.filters, c.chosen,
                                   c.alsoPresent ? QStringList{QString::fromLatin1(c.alsoPresent)} : QStringList())
                      .toStdString(),
                  c.expected)
            << c.typed << " | " << c.filters << " | " << c.chosen;
}

class MRCFileCommand : public CommandsWindow {};

TEST_F(MRCFileCommand, SavesUnderTheChosenNameOrLogsTheCancel)
{
    const std::string source = data.file("volume.mrc");
    const int handle = addVolume(QString::fromStdString(source));
    registry->setUnsaved(unsigned(handle), true);

    prompts.expectSaveFile("Save MRC file", "");
    window->SavePressed();
    EXPECT_TRUE(logged("NORMAL: save MRC file canceled!"));
    EXPECT_TRUE(registry->isUnsaved(unsigned(handle)));

    const std::string target = data.file("saved.mrc");
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(target));
    window->SavePressed();
    ASSERT_TRUE(std::filesystem::exists(target));
    TyxMRCFileHandler reader;
    std::unique_ptr<TyxMRCData> back(reader.readMRCFile(target));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->header.nx, 16);
    EXPECT_FALSE(registry->isUnsaved(unsigned(handle)));
    EXPECT_FALSE(window->progress()->isVisible());

    // The dialog proposes the data set's own file.
    for (const ScriptedPrompts::Record& record : prompts.records())
        EXPECT_EQ(record.folder.toStdString(), source);
}

// The Open and Save dialogs list only names with the filter's suffix: a name typed without one gets it.
TEST_F(MRCFileCommand, ANameTypedWithoutSuffixIsSavedWithTheFilters)
{
    addVolume(QString::fromStdString(data.file("volume.mrc")));
    const std::string typed = data.file("vol4renamed");
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(typed));
    window->SavePressed();
    EXPECT_TRUE(std::filesystem::exists(typed + ".mrc"));
    EXPECT_FALSE(std::filesystem::exists(typed));
    EXPECT_EQ(registry->getFileName(registry->getCurrentHandle()).toStdString(), typed + ".mrc");
}

namespace {
// What the live save dialog showed: its filters, the one selected when it came, and the questions
// whether to replace a file.
struct SaveDialogRun {
    QStringList filters;
    QString shownFilter;
    int questions = 0;
    bool questionCame = false;
    QString question;
};

// The modal window of type W once it is up, or null when none came within `ms`.
template <class W>
QPointer<W> visibleModal(int ms)
{
    QPointer<W> window;
    (void)QTest::qWaitFor(
        [&] {
            window = qobject_cast<W*>(QApplication::activeModalWidget());
            return window && window->isVisible();
        },
        ms);
    return window;
}

// Drives the next save dialog as a user does: picks `filter` from its file-type list by the keyboard
// (when given), types `typed` into its name field and presses Return; answers every question that
// comes with `answer`, and closes the dialog with Cancel when it is still open after that (No leaves
// it open for another name).
void typeIntoNextSaveDialog(const QString& typed, QMessageBox::StandardButton answer, SaveDialogRun& run,
                            const QString& filter = QString(), bool inFileList = false)
{
    QTimer::singleShot(0, [typed, answer, &run, filter, inFileList] {
        const QPointer<QFileDialog> dialog = visibleModal<QFileDialog>(30000);
        ASSERT_TRUE(dialog) << "no save dialog came";
        // A step that fails leaves no dialog waiting for a user.
        struct CancelAtEnd {
            QPointer<QFileDialog> dialog;
            ~CancelAtEnd()
            {
                if (dialog && dialog->isVisible())
                    dialog->reject();
            }
        } cancelAtEnd{dialog};
        run.filters = dialog->nameFilters();
        run.shownFilter = dialog->selectedNameFilter();
        if (!filter.isEmpty()) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            const int wanted = types->findText(filter);
            ASSERT_GE(wanted, 0) << "the dialog lists no filter " << filter.toStdString();
            types->setFocus();
            for (int step = 0; step < types->count() && types->currentIndex() != wanted; ++step)
                QTest::keyClick(types, types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_EQ(types->currentIndex(), wanted);
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Typed into the field that has the focus, as a user types: the dialog follows the name in
        // its list only then (a name of an existing file is selected there in place of the proposal).
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000)) << "the name field has no focus";
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Every question is answered inside its own event loop once it is up, and counted.
        QTimer questions;
        QObject::connect(&questions, &QTimer::timeout, [answer, &run] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            ++run.questions;
            run.questionCame = true;
            run.question = box->text();
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        questions.start(20);
        if (inFileList) {
            // Typed into the list of files instead, whose keyboard search selects the file named and
            // puts its name into the name field.
            QAbstractItemView* list = nullptr;
            for (const char* view : {"listView", "treeView"}) {
                auto* shown = dialog->findChild<QAbstractItemView*>(QString::fromLatin1(view));
                if (shown && shown->isVisible())
                    list = shown;
            }
            ASSERT_NE(list, nullptr);
            list->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000)) << "the list has no focus";
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 1; }, 5000));
            QTest::keyClicks(list, typed);
            ASSERT_EQ(edit->text(), typed) << "the list did not select the file typed";
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            // Return goes where a user's key goes: to the list of completions when one is open (a
            // name of an existing file has one), else to the name field.
            QWidget* completions = QApplication::activePopupWidget();
            QTest::keyClick(completions ? completions : static_cast<QWidget*>(edit), Qt::Key_Return);
        }
        questions.stop();
    });
}

// The program's own save dialog for every save that completes its suffix, each driven by the next
// of `steps`, over the test's scripted prompts for everything else.
class ProgramSaveDialog : public PromptsOver {
public:
    struct Step {
        QString typed;
        QString filter;  // picked from the dialog's list; empty: the one it shows
    };
    ~ProgramSaveDialog() override { EXPECT_TRUE(steps.empty()) << steps.size() << " save dialogs did not come"; }

    std::deque<Step> steps;
    std::deque<SaveDialogRun> runs;  // what each dialog showed
    QStringList reported;            // the filter each reported

    QString suffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, QString* selectedFilter,
                                 const QStringList& alsoPresent) override
    {
        if (steps.empty()) {
            ADD_FAILURE() << "an unexpected save dialog: " << caption.toStdString();
            return QString();
        }
        const Step step = steps.front();
        steps.pop_front();
        runs.emplace_back();
        typeIntoNextSaveDialog(step.typed, QMessageBox::Yes, runs.back(), step.filter);
        const QString name =
            QtPrompts().suffixedSaveFileName(parent, caption, folder, filter, selectedFilter, alsoPresent);
        reported.append(selectedFilter ? *selectedFilter : QString());
        return name;
    }
};
}  // namespace

// The question whether to replace a file comes for the name the file gets, not for the name typed:
// in a folder holding series.mrc, "series" asks about series.mrc, and No keeps it; a dotted name of
// the program's own kind gets the suffix as well and is asked about the same way. Yes replaces it.
TEST_F(MRCFileCommand, TheRealSaveDialogAsksAboutTheCompletedName)
{
    const std::string source = data.file("volume.mrc");
    const int handle = addVolume(QString::fromStdString(source));
    const std::string kept = "an earlier series, not to be lost";
    struct Case {
        const char* typed;
        const char* existing;
        QMessageBox::StandardButton answer;
        bool inFileList = false;
    };
    const Case cases[] = {
        {"series", "series.mrc", QMessageBox::No},
        {"mP_sh_rot22.7_re", "mP_sh_rot22.7_re.mrc", QMessageBox::No},
        {"t5", "t5.mrc", QMessageBox::Yes},
        // The whole name typed, its suffix included, is asked about once, the data set's own too.
        {"whole.mrc", "whole.mrc", QMessageBox::No},
        {"volume.mrc", "volume.mrc", QMessageBox::No},
        // The list passes the Return that chose the file on to the dialog's Save button.
        {"listed.mrc", "listed.mrc", QMessageBox::No, true},
        {"chosen.mrc", "chosen.mrc", QMessageBox::Yes, true},
        {"full.mrc", "full.mrc", QMessageBox::Yes},
    };
    Prompts* scripted = Prompts::install(nullptr);  // Qt's own dialog and question
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string existing = data.write(c.existing, kept);
        const std::string before = registry->getFileName(handle).toStdString();
        SaveDialogRun run;
        typeIntoNextSaveDialog(QString::fromLatin1(c.typed), c.answer, run, QString(), c.inFileList);
        window->SavePressed();
        EXPECT_TRUE(run.questionCame) << "the file was replaced without a question";
        EXPECT_EQ(run.questions, 1) << "asked about the same file more than once";
        EXPECT_TRUE(run.question.startsWith(QString::fromLatin1(c.existing) + " already exists."))
            << run.question.toStdString();
        if (std::string(c.typed) != c.existing) {
            EXPECT_FALSE(std::filesystem::exists(data.file(c.typed))) << "written without the suffix";
        }
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(ScratchDir::read(existing), kept);
            EXPECT_EQ(registry->getFileName(handle).toStdString(), before);
        } else {
            EXPECT_NE(ScratchDir::read(existing), kept);
            EXPECT_EQ(registry->getFileName(handle).toStdString(), existing);
        }
    }
    Prompts::install(scripted);
    EXPECT_EQ(countLines("NORMAL: save MRC file canceled!"), 5);
}

// The cell saves write the version of the filter the dialog reports. The program's own dialog lists
// the caller's filters, shows the one the caller preselects (the first when it names none of them)
// and reports the one the user picked: a dialog that reported none would write version 2 for
// "cell version 1 - binary file", one that reported its first for "cell version 2 - text file".
TEST_F(CellFileCommands, TheProgramsSaveDialogReportsTheFilterTheUserPicked)
{
    const int handle = addVolume(QString::fromStdString(data.file("volume.mrc")));
    setCell(handle, 0, kA, kB, kC);
    setCell(handle, 1, kA1, kB1, kC1);
    const QString mainV2 = "cell file - version 2 (*.cell)", mainV1 = "cell binary file - version 1(*.cellV1)";
    const QString secondV1 = "cell version 1 - binary file (*.cell)", secondV2 = "cell version 2 - text file (*.cell)";
    const struct {
        const char* what;
        ProgramSaveDialog::Step first, second;
        const char* firstFile;
        bool firstVersion1;
        const char* secondFile;
        bool secondVersion1;
    } cases[] = {
        {"the filters each dialog shows", {"a", ""}, {"a_2", ""}, "a.cell", false, "a_2.cell", true},
        {"the other filters picked", {"b", mainV1}, {"b_2", secondV2}, "b.cellV1", true, "b_2.cell", false},
        {"the shown filters picked again", {"c", mainV2}, {"c_2", secondV1}, "c.cell", false, "c_2.cell", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramSaveDialog dialogs;
        dialogs.steps = {c.first, c.second};
        prompts.expectMessage(QMessageBox::Warning, "Second cell availible.", QMessageBox::Yes);
        window->SaveCellParametersPressed();
        ASSERT_EQ(dialogs.runs.size(), 2u);
        EXPECT_EQ(dialogs.runs[0].filters, (QStringList{mainV2, mainV1}));
        EXPECT_EQ(dialogs.runs[1].filters, (QStringList{secondV1, secondV2}));
        EXPECT_EQ(dialogs.runs[0].shownFilter, mainV2);
        EXPECT_EQ(dialogs.runs[1].shownFilter, secondV1);
        EXPECT_EQ(dialogs.reported, (QStringList{c.first.filter.isEmpty() ? mainV2 : c.first.filter,
                                                 c.second.filter.isEmpty() ? secondV1 : c.second.filter}));
        for (const auto& [file, version1] : {std::pair(c.firstFile, c.firstVersion1), std::pair(c.secondFile, c.secondVersion1)}) {
            const std::string bytes = ScratchDir::read(data.file(file));
            if (version1)
                EXPECT_EQ(bytes.size(), 36u) << file << ": version 1, as its filter says";
            else
                EXPECT_TRUE(isVersion2(bytes)) << file << ": version 2, as its filter says";
        }
        EXPECT_EQ(prompts.pendingSteps(), 0u);
    }

    // A filter the caller names is the one the dialog shows and reports when the user keeps it.
    for (const QString& preselected : {secondV2, secondV1}) {
        ProgramSaveDialog dialogs;
        dialogs.steps = {{"kept", ""}};
        QString filter = preselected;
        const QString name = prompt::getSuffixedSaveFileName(window.get(), "Save SECOND CELL file",
                                                             QString::fromStdString(data.file("x.cell")),
                                                             secondV1 + ";;" + secondV2, &filter, {".cellV1"});
        ASSERT_EQ(dialogs.runs.size(), 1u);
        EXPECT_EQ(dialogs.runs[0].shownFilter, preselected);
        EXPECT_EQ(filter, preselected);
        EXPECT_EQ(name.toStdString(), data.file("kept.cell"));
    }
}
