// A message box of the program shown on the screen as the program shows it, for a test that looks
// at what the user sees while the box waits for an answer.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "PromptsOver.h"

// Installed over the prompts in use for its lifetime. Boxes with the given title are shown by Qt
// (the program's default prompts); once the box is exposed, `look` runs while it waits, then the
// box is answered with its first button, or the button given. A box that is not up and exposed within 30 s fails the
// test and is answered as soon as it comes, so that the program does not wait for ever. Every
// other prompt goes to the prompts installed before.
class LiveMessageBox : public PromptsOver {
public:
    using Look = std::function<void(QMessageBox& box)>;
    LiveMessageBox(QString title, Look look, QMessageBox::StandardButton answer = QMessageBox::NoButton)
        : m_title(std::move(title)), m_look(std::move(look)), m_answer(answer)
    {
    }

    // How many boxes of the title were shown and looked at.
    int shown = 0;

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        if (title != m_title)
            return PromptsOver::message(icon, parent, title, text, buttons, defaultButton);
        // Looked for from a timer of the box's own loop, never waited for in it: a wait that
        // started while the box was being shown (an event handled inside its show) would hold the
        // show, and the box would never come up.
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        bool failed = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            const bool up = box && box->windowTitle() == title && box->isVisible() && box->windowHandle() &&
                            box->windowHandle()->isExposed();
            if (!up) {
                if (!failed && waited.elapsed() > kGiveUpMilliseconds) {
                    failed = true;
                    ADD_FAILURE() << "the box \"" << title.toStdString() << "\" was not up and exposed within "
                                  << kGiveUpMilliseconds / 1000 << " s";
                }
                return;
            }
            poll.stop();
            QPointer<QMessageBox> looked = box;
            if (!failed) {
                ++shown;
                m_look(*box);
            }
            if (!looked)
                return;
            if (QAbstractButton* answer = looked->button(m_answer))
                answer->click();
            else if (!looked->buttons().isEmpty())
                looked->buttons().front()->click();
        });
        poll.start(50);
        return QtPrompts().message(icon, parent, title, text, buttons, defaultButton);
    }

private:
    static constexpr int kGiveUpMilliseconds = 30000;
    QString m_title;
    Look m_look;
    QMessageBox::StandardButton m_answer;
};
