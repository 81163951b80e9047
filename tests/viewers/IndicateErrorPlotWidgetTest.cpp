// The window "Evaluation of indexation": the five pictures in their grid cells, a missing one said so.
#include "gui_support/Screenshot.h"
#include "viewers/IndicateErrorPlotWidget.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "shell/ShowOnTop.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "viewers/ViewerServicesImpl.h"

namespace {

// Writes each named picture, in a colour of its own, into the working directory.
void drawPictures(const std::vector<QString>& names)
{
    int shade = 40;
    for (const QString& name : names) {
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(QColor(shade, 255 - shade, 100));
        shade += 40;
        ASSERT_TRUE(image.save(name));
    }
}

// The pictures gnuplot draws for the window, in the order of its grid cells.
const std::vector<QString> kPictureFiles = {"indicateEvaluation.png", "hklPlot.png", "hPlot.png", "kPlot.png",
                                            "lPlot.png"};

QWidget* cell(QWidget* window, int row, int column)
{
    auto* layout = qobject_cast<QGridLayout*>(window->layout());
    QLayoutItem* item = layout ? layout->itemAtPosition(row, column) : nullptr;
    return item ? item->widget() : nullptr;
}

TEST(EvaluationWindow, PicturesLandInTheirCellsAndMissingOnesSayGnuplotDrewNone)
{
    const struct {
        const char* what;
        std::vector<QString> present;
        std::vector<int> placed;  // picture indexes shown
    } cases[] = {
        {"all five", kPictureFiles, {0, 1, 2, 3, 4}},
        {"hkl and l only", {"hklPlot.png", "lPlot.png"}, {1, 4}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        ScratchDir folder;
        ScopedWorkingDirectory cwd(folder.path());
        drawPictures(c.present);
        testing::internal::CaptureStdout();
        auto window = std::make_unique<IndicateErrorPlotWidget>();
        const std::string console = testing::internal::GetCapturedStdout();

        EXPECT_EQ(window->windowTitle(), "Evaluation of indexation");
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        std::string expectedConsole;
        for (std::size_t i = 0; i < 5 - c.placed.size(); ++i)
            expectedConsole += "Error during loading the picture.\n";
        EXPECT_EQ(console, expectedConsole) << c.what;

        for (int i = 0; i < 5; ++i) {
            const bool shown = std::find(c.placed.begin(), c.placed.end(), i) != c.placed.end();
            QLabel* label = window->pictureLabel(i);
            EXPECT_EQ(cell(window.get(), i / 2, i % 2), label) << c.what << " picture " << i;
            EXPECT_FALSE(label->isHidden()) << c.what << " picture " << i;
            if (shown) {
                ASSERT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
                EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), QSize(200, 150));
                EXPECT_TRUE(label->text().isEmpty());
            } else {
                EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull()) << c.what << " picture " << i;
                // The file's name says which of gnuplot's pictures is missing.
                EXPECT_EQ(label->text(), QStringLiteral("gnuplot drew no picture\n(") + kPictureFiles[std::size_t(i)] +
                                             QStringLiteral(")"))
                    << c.what << " picture " << i;
            }
        }
        EXPECT_EQ(cell(window.get(), 2, 1), nullptr);
        if (c.placed.size() < 5)
            Screenshot::saveWidget(*window,
                                   "IndicateErrorPlotWidget_" + QString::number(c.placed.size()) + "_pictures");
        // Never a window of no size: five cells of 400 x 300 where the screen has the room.
        EXPECT_GE(window->sizeHint().width(), 800) << c.what;
        EXPECT_GE(window->sizeHint().height(), 900) << c.what;
    }
}

// On a laptop screen of 768 pixels the window with its title bar fits: the pictures scale down.
TEST(EvaluationWindow, FitsALaptopScreenWithThePicturesScaledDown)
{
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    drawPictures({"indicateEvaluation.png", "hklPlot.png", "hPlot.png", "kPlot.png", "lPlot.png"});
    testing::internal::CaptureStdout();
    IndicateErrorPlotWidget window;
    testing::internal::GetCapturedStdout();
    constexpr int kTitleBar = 40;
    EXPECT_LE(window.minimumSizeHint().height() + kTitleBar, 768);
    EXPECT_LE(window.minimumSizeHint().width(), 1024);
    window.resize(window.minimumSizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 5; ++i) {
        const QLabel* label = window.pictureLabel(i);
        EXPECT_GE(label->width(), 200) << i;
        EXPECT_GE(label->height(), 150) << i;
        EXPECT_LT(label->height(), 300) << i << ": scaled down";
    }
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(window.pictureLabel(4)->geometry().center()), QColor(200, 55, 100))
        << "the last picture, scaled, in sight";
}

TEST(EvaluationWindow, ShownAsAUserSeesItAndDeletedOnClose)
{
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    drawPictures({"indicateEvaluation.png", "hklPlot.png", "hPlot.png", "kPlot.png", "lPlot.png"});
    ViewerServicesImpl services;
    QPointer<QWidget> window = services.createIndicateErrorPlotWidget(nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(qobject_cast<IndicateErrorPlotWidget*>(window.data()));
    // The window hub adds the data set it evaluates.
    EXPECT_EQ(window->windowTitle(), "Evaluation of indexation");
    showOnTop(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    const QImage shot = window->grab().toImage();
    Screenshot::save(shot, "IndicateErrorPlotWidget");
    // Two columns of 400 px pictures over three rows; the first picture's colour at its centre.
    EXPECT_GE(shot.width(), 800);
    EXPECT_GE(shot.height(), 900);
    const QPoint centre = window->findChildren<QLabel*>().at(0)->geometry().center();
    EXPECT_EQ(shot.pixelColor(centre), QColor(40, 215, 100));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(ViewerServicesFactory, MakesTheEvaluationWindowUnderItsParent)
{
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    ViewerServicesImpl services;
    QWidget parent;
    testing::internal::CaptureStdout();
    std::unique_ptr<QWidget> window(services.createIndicateErrorPlotWidget(&parent));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), &parent);
    EXPECT_TRUE(window->isWindow()) << "a window of its own";
    // No dialog of its parent: the window manager would minimise the main window with it, and a
    // mark that kept it above the main window otherwise kept it above the program's boxes too.
    EXPECT_EQ(window->windowType(), Qt::Window);
    // The other windows have tests of their own.
}

// A new indexing run reloads the one window: each picture shows the run's own drawing, a picture
// the new run did not draw says so instead of showing the earlier one, and the title names the
// run's data set.
TEST(ViewerServicesFactory, ReloadsTheEvaluationWindowWithTheNewRunsPictures)
{
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    drawPictures({"indicateEvaluation.png", "hklPlot.png", "hPlot.png", "kPlot.png", "lPlot.png"});
    ViewerServicesImpl services;
    testing::internal::CaptureStdout();
    std::unique_ptr<QWidget> window(services.createIndicateErrorPlotWidget(nullptr));
    ASSERT_TRUE(window);
    auto* evaluation = qobject_cast<IndicateErrorPlotWidget*>(window.get());
    ASSERT_TRUE(evaluation);

    ASSERT_TRUE(QFile::remove("kPlot.png"));
    QImage second(120, 90, QImage::Format_RGB32);
    second.fill(QColor(200, 10, 10));
    ASSERT_TRUE(second.save("hklPlot.png"));
    EXPECT_TRUE(services.reloadIndicateErrorPlotWidget(window.get()));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "Error during loading the picture.\n");
    EXPECT_EQ(window->windowTitle(), "Evaluation of indexation") << "a reload leaves the title to the window hub";

    EXPECT_EQ(evaluation->pictureLabel(1)->pixmap(Qt::ReturnByValue).size(), QSize(120, 90));
    EXPECT_EQ(cell(window.get(), 0, 1), evaluation->pictureLabel(1));
    EXPECT_TRUE(evaluation->pictureLabel(3)->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(evaluation->pictureLabel(3)->text(), IndicateErrorPlotWidget::noPictureText("kPlot.png"));
    for (int i : {0, 2, 4}) {
        EXPECT_FALSE(evaluation->pictureLabel(i)->isHidden()) << i;
        EXPECT_EQ(cell(window.get(), i / 2, i % 2), evaluation->pictureLabel(i)) << i;
    }

    QWidget other;
    EXPECT_FALSE(services.reloadIndicateErrorPlotWidget(&other)) << "only its own windows";
}

// A picture that one run left out and the next run draws again is shown again, as the new run drew
// it. Uncompressed, the new run's picture has the same size in bytes as the first run's, and it is
// written within the same second under the same name: it is still no picture of the first run.
TEST(ViewerServicesFactory, ShowsAgainAPictureThatTheRunAfterAMissingOneDraws)
{
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    const auto draw = [](const QColor& colour) {
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(colour);
        return picture.save("kPlot.png", "PNG", 100);
    };
    drawPictures({"indicateEvaluation.png", "hklPlot.png", "hPlot.png", "lPlot.png"});
    ASSERT_TRUE(draw(QColor(200, 200, 20)));
    ViewerServicesImpl services;
    testing::internal::CaptureStdout();
    std::unique_ptr<QWidget> window(services.createIndicateErrorPlotWidget(nullptr));
    auto* evaluation = qobject_cast<IndicateErrorPlotWidget*>(window.get());
    ASSERT_TRUE(evaluation);
    showOnTop(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize shownSize = window->size();

    ASSERT_TRUE(QFile::remove("kPlot.png"));
    ASSERT_TRUE(services.reloadIndicateErrorPlotWidget(window.get()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(evaluation->pictureLabel(3)->pixmap(Qt::ReturnByValue).isNull());

    ASSERT_TRUE(draw(QColor(10, 20, 230)));
    ASSERT_TRUE(services.reloadIndicateErrorPlotWidget(window.get()));
    QCoreApplication::processEvents();
    testing::internal::GetCapturedStdout();

    QLabel* label = evaluation->pictureLabel(3);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(cell(window.get(), 1, 1), label);
    EXPECT_EQ(label->size(), QSize(400, 300));
    EXPECT_EQ(window->size(), shownSize) << "room for all five again";
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(label->geometry().center()), QColor(10, 20, 230)) << "the new run's picture";
    for (int i : {0, 1, 2, 4})
        EXPECT_TRUE(evaluation->pictureLabel(i)->isVisible()) << i;
}

}  // namespace
