// Edits a table cell as a user does: open its editor, type over its content, press Return.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QtTest/QTest>

// The editor of the cell, or null when the view opens none (a cell that cannot be edited).
inline QWidget* openCellEditor(QAbstractItemView& view, const QModelIndex& index)
{
    view.setCurrentIndex(index);
    view.edit(index);
    return view.indexWidget(index);
}

// False when no editor opened.
inline bool typeIntoCell(QAbstractItemView& view, const QModelIndex& index, const QString& text)
{
    QWidget* editor = openCellEditor(view, index);
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return true;
}
