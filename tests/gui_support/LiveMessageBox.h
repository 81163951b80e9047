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

#include "PromptsOver.h"

// Installed over the prompts in use for its lifetime. Boxes with the given title are shown by Qt
// (the program's default prompts); once the box is exposed, `look` runs while it waits, then the
// box is answered with its first button. Every other prompt goes to the prompts installed before.
class LiveMessageBox : public PromptsOver {
public:
    using Look = std::function<void(QMessageBox& box)>;
    LiveMessageBox(QString title, Look look) : m_title(std::move(title)), m_look(std::move(look)) {}

    // How many boxes of the title were shown and looked at.
    int shown = 0;

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        if (title != m_title)
            return PromptsOver::message(icon, parent, title, text, buttons, defaultButton);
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
private:
    QString m_title;
    Look m_look;
};
