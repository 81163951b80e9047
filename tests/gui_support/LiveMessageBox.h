// A message box of the program shown on the screen as the program shows it, for a test that looks
// at what the user sees while the box waits for an answer.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <utility>

#include "shell/Prompts.h"

// Installed over the prompts in use for its lifetime. Boxes with the given title are shown by Qt
// (the program's default prompts); once the box is exposed, `look` runs while it waits, then the
// box is answered with its first button. Every other prompt goes to the prompts installed before.
class LiveMessageBox : public Prompts {
public:
    using Look = std::function<void(QMessageBox& box)>;
    LiveMessageBox(QString title, Look look)
        : m_title(std::move(title)), m_look(std::move(look)), m_previous(Prompts::install(this))
    {
    }
    ~LiveMessageBox() override { Prompts::install(m_previous); }
    LiveMessageBox(const LiveMessageBox&) = delete;
    LiveMessageBox& operator=(const LiveMessageBox&) = delete;

    // How many boxes of the title were shown and looked at.
    int shown = 0;

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        if (title != m_title)
            return m_previous->message(icon, parent, title, text, buttons, defaultButton);
        // Runs inside the box's own event loop.
        QTimer::singleShot(0, [this, title] {
            QPointer<QMessageBox> box;
            (void)QTest::qWaitFor(
                [&] {
                    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    return box && box->windowTitle() == title && box->isVisible();
                },
                30000);
            if (!box)
                return;  // the box never came up: `shown` stays behind, which the test sees
            if (QTest::qWaitForWindowExposed(box, 30000)) {
                ++shown;
                m_look(*box);
            }
            if (box && !box->buttons().isEmpty())
                box->buttons().front()->click();
        });
        return QtPrompts().message(icon, parent, title, text, buttons, defaultButton);
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        return m_previous->openFileName(parent, caption, folder, filter);
    }
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) override
    {
        return m_previous->openFileNames(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        return m_previous->saveFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         QString* selectedFilter) override
    {
        return m_previous->saveFileName(parent, caption, folder, filter, selectedFilter);
    }
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override
    {
        return m_previous->existingFolder(parent, caption, folder);
    }
    int exec(QDialog& dialog) override { return m_previous->exec(dialog); }

private:
    QString m_title;
    Look m_look;
    Prompts* m_previous;
};
