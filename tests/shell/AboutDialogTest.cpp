// The About box: fixed version, date and revision, the library versions as the libraries report them,
// the build platform, and one set of log lines for every opening.
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/SoDB.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CommandsFixture.h"
#include "gui_support/Screenshot.h"
#include "shell/AboutDialog.h"

namespace {

// A missing label turns into a text that matches no expected value, so the check fails with a
// readable message instead of reading through a null pointer.
std::string labelText(const QLabel* label)
{
    return label ? label->text().toStdString() : std::string("<none>");
}

}  // namespace

TEST(AboutBox, ShowsVersionBuildAndTheLibrariesAsTheyReportThemselves)
{
    AboutDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "About KRV3D");
    EXPECT_EQ(dialog.size(), QSize(400, 547));
    EXPECT_EQ(labelText(dialog.label_krv3d), "1.3.1");
    EXPECT_EQ(labelText(dialog.label_krv_build), "2011-05-31");
    EXPECT_EQ(labelText(dialog.label_build_rev), "2433");
    EXPECT_EQ(labelText(dialog.label_opencv), "4.6.0");
    // The expected text comes from the linked library at run time, so another SoQt or Coin release
    // needs no change here.
    EXPECT_EQ(labelText(dialog.label_soqt), SoQt::getVersionString());
    EXPECT_EQ(labelText(dialog.label_coin), SoDB::getVersion());
    // Two empty strings would pass the comparisons above, so the labels must also hold some text.
    EXPECT_FALSE(dialog.label_soqt->text().isEmpty());
    EXPECT_FALSE(dialog.label_coin->text().isEmpty());
    // These three show one fixed text where the others show a version; it is compared letter by
    // letter.
    for (const QLabel* unknown : {dialog.label_simvoleon, dialog.label_fftw, dialog.label_gnuplot})
        EXPECT_EQ(labelText(unknown), "unkown") << unknown->objectName().toStdString();
    EXPECT_EQ(labelText(dialog.label), "Gnuplot (not linked)");
}

TEST(AboutBox, NamesTheBuildsProcessorAndCompilerAndTheAuthors)
{
    AboutDialog dialog(nullptr);
    for (const QLabel* platform : {dialog.label_20, dialog.label_21}) {
        EXPECT_EQ(labelText(platform), AboutDialog::buildProcessor().toStdString());
        EXPECT_NE(labelText(platform), "i586");
        EXPECT_NE(labelText(platform), "x86_32");
    }
#if defined(__x86_64__)
    EXPECT_EQ(labelText(dialog.label_20), "x86_64");
#endif
#if defined(__GNUC__) && !defined(__clang__)
    // Clang defines __GNUC__ as well, hence the second condition. The comparison holds when the
    // dialog and this test are built by the same compiler.
    EXPECT_EQ(labelText(dialog.label_25), std::string("GCC ") + __VERSION__);
#endif
    // The name may stand anywhere in the label; indexOf gives -1 only when it is absent.
    EXPECT_NE(dialog.label_2->text().indexOf("the KRV3D developers"), -1);
    EXPECT_TRUE(dialog.labell_website->text().isEmpty());
    EXPECT_FALSE(dialog.label_4->pixmap(Qt::ReturnByValue).isNull()) << "the logo is compiled in";

    dialog.show();
    // The window must be on screen before its picture is saved, since show() only asks for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Screenshot::saveWidget(dialog, "about");
}

class AboutFromTheMainWindow : public CommandsWindow {};

TEST_F(AboutFromTheMainWindow, EveryOpeningQueriesAndLogsAgain)
{
    // Both answers are queued before the first opening, because a modal dialog blocks about()
    // until it is closed. Each answer also checks that the dialog has no parent and then presses
    // its OK button.
    for (int i = 0; i < 2; ++i) {
        prompts.expectExec("About KRV3D", [](QDialog& dialog) {
            EXPECT_EQ(dialog.parentWidget(), nullptr);
            QDialogButtonBox* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
    }
    window->about();
    window->about();
    // A count of 2 means one line per opening: a line logged only the first time would give 1.
    EXPECT_EQ(countLines("NORMAL: KRV3D Version:"), 2);
    EXPECT_EQ(countLines("NORMAL: 1.3.1"), 2);
    EXPECT_EQ(countLines("NORMAL: OpenCV version 4.6.0 (4.6.0)"), 2);
    int major = 0, minor = 0, micro = 0;
    // The log line holds the version twice, as SoQt's own string and as the three numbers joined
    // by dots, so both queries are needed to build the expected text.
    SoQt::getVersionInfo(&major, &minor, &micro);
    EXPECT_EQ(countLines("NORMAL: SoQt Version: " + std::string(SoQt::getVersionString()) + "  (" +
                         std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro) + ")"),
              2);
    EXPECT_EQ(countLines("NORMAL: Coin3D Version: " + std::string(SoDB::getVersion())), 2);
    EXPECT_EQ(countLines("NORMAL: Gnuplot Version: unkown"), 2);
}
