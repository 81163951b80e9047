// A save-file dialog of the program shown on the screen as the program shows it, with the question
// whether to overwrite, for a test that looks at what the user sees while they wait for an answer.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <utility>

#include "PromptsOver.h"

// Installed over the prompts in use for its lifetime. A save dialog with the given caption is
// shown by Qt (the program's default prompts) on the name the program proposes, which the test
// has made an existing file; once the dialog is exposed, `look` runs while it waits, then the name
// is taken, and Qt asks whether to overwrite the file: `look` runs again on that question, which
// is then answered yes. Every other prompt goes to the prompts installed before.
class LiveSaveDialog : public PromptsOver {
public:
    using Look = std::function<void(QWidget& waiting)>;
    LiveSaveDialog(QString caption, Look look) : m_caption(std::move(caption)), m_look(std::move(look)) {}

    // How many dialogs and overwrite questions were shown and looked at.
    int dialogsShown = 0;
    int questionsShown = 0;

    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        if (caption != m_caption)
            return PromptsOver::saveFileName(parent, caption, folder, filter);
        return whileLooking([&] { return QtPrompts().saveFileName(parent, caption, folder, filter); });
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         QString* selectedFilter) override
    {
        if (caption != m_caption)
            return PromptsOver::saveFileName(parent, caption, folder, filter, selectedFilter);
        return Prompts::saveFileName(parent, caption, folder, filter, selectedFilter);
    }
    // The program's own save dialog, which completes the name and asks whether to replace the file.
    QString suffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, QString* selectedFilter,
                                 const QStringList& alsoPresent) override
    {
        if (caption != m_caption)
            return PromptsOver::suffixedSaveFileName(parent, caption, folder, filter, selectedFilter, alsoPresent);
        return whileLooking([&] {
            return QtPrompts().suffixedSaveFileName(parent, caption, folder, filter, selectedFilter, alsoPresent);
        });
    }

private:
    // Runs the dialog the program shows, looking at it and its overwrite question from a timer.
    template <class ShowDialog>
    QString whileLooking(ShowDialog show)
    {
        // Looked for from a timer, without waiting in it: the dialog may run the event loop while
        // it is being built, before it is shown.
        QTimer poll;
        QPointer<QFileDialog> dialog;
        QPointer<QMessageBox> question;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!dialog) {
                auto* found = qobject_cast<QFileDialog*>(modal);
                if (!found || !found->isVisible() || !QTest::qWaitForWindowExposed(found, 30000))
                    return;
                dialog = found;
                ++dialogsShown;
                m_look(*dialog);
                if (dialog)
                    // QFileDialog hides its accept(); the dialog runs it as its OK does, and asks
                    // about the existing file in a loop of its own.
                    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog.data())->accept(); });
                return;
            }
            auto* asked = qobject_cast<QMessageBox*>(modal);
            if (question || !asked || !asked->isVisible() || !QTest::qWaitForWindowExposed(asked, 30000))
                return;
            question = asked;
            ++questionsShown;
            m_look(*question);
            if (question)
                (question->button(QMessageBox::Yes) ? question->button(QMessageBox::Yes) : question->buttons().front())
                    ->click();
        });
        poll.start(100);
        return show();
    }

    QString m_caption;
    Look m_look;
};
