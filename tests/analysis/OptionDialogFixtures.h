// Helpers of the option-dialog tests: the record's stage flags, widgets found by their text, and screenshots.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "gui_support/Screenshot.h"
#include "krvcore/data/Parameter.h"

// The four changed flags of the record: reflections, difference vectors, clusters, cell.
using StageFlags = std::array<bool, 4>;

inline StageFlags stageFlags(const Parameter& p)
{
    return {p.getReflexOptionsChanged(), p.getDiffVectorOptionsChanged(), p.getClusterOptionsChanged(),
            p.getCellOptionsChanged()};
}

// Clearing a stage marks the later ones, so they are cleared from the first on.
inline void clearStageFlags(Parameter& p)
{
    p.setReflexOptionsChanged(false);
    p.setDiffVectorOptionsChanged(false);
    p.setClusterOptionsChanged(false);
    p.setCellOptionsChanged(false);
}

template <class Button>
Button* buttonWithText(QWidget& dialog, const QString& text)
{
    for (Button* b : dialog.findChildren<Button*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

inline QPushButton* boxButton(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog.findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// Types text into the field as a user does: select everything, then type.
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
}

// A look at the dialog (or any window) as a user sees it, when asked for.
inline void screenshotIfAsked(QWidget& dialog, const char* name)
{
    if (Screenshot::wanted()) {
        dialog.show();
        QApplication::processEvents();
        Screenshot::saveWidget(dialog, name);
        dialog.hide();
    }
}
