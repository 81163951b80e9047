// The tilt-axis search as the user runs it from its dialog, with a gnuplot that draws its plot.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "analysis/RotateTiltAxisWidget.h"
#include "krvcore/data/GnuplotRunner.h"

// gnuplot as the tilt-axis search needs it: each run draws its plot, 640 x 480 as the pbm
// terminal does, in a grey of its own; other scripts draw nothing.
class TiltPlotGnuplot : public GnuplotRunner {
public:
    int execute(const std::string& script) override
    {
        if (script == RotateTiltAxisWidget::kPlotScript) {
            QImage picture(640, 480, QImage::Format_RGB32);
            picture.fill(greyOfRun(runs));
            ++runs;
            picture.save(RotateTiltAxisWidget::kPlotPicture, "PPM");
        }
        return 0;
    }
    static QColor greyOfRun(int run) { return QColor(100 + 40 * run, 100 + 40 * run, 100 + 40 * run); }
    int runs = 0;
};

// START, as the user clicks it.
inline void clickStart(RotateTiltAxisWidget* dialog)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == "START")
            button->click();
    QCoreApplication::processEvents();
}

// START of a manual search from -4 to 4 degrees in steps of 2, typed as the user types them.
inline void startManualSearch(RotateTiltAxisWidget* dialog)
{
    for (const auto& [name, typed] : {std::pair{"searchStart", "-4"}, {"searchEnd", "4"}, {"searchStep", "2"}}) {
        auto* field = dialog->findChild<QLineEdit*>(name);
        ASSERT_NE(field, nullptr) << name;
        field->selectAll();
        QTest::keyClicks(field, typed);
    }
    clickStart(dialog);
}

