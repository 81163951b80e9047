// Prompts installed over the prompts in use for their lifetime, passing on what they do not take.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "shell/Prompts.h"

// A test's prompts that take some questions themselves: every prompt a subclass does not override
// goes to the prompts installed before.
class PromptsOver : public Prompts {
public:
    // Installing and remembering happen in one step: install hands back the prompts that were in
    // use. Objects of this kind must therefore end in reverse order of their creation. With A and
    // then B installed, B remembers A; if A ended first, B would later reinstall a destroyed A.
    PromptsOver() : m_previous(Prompts::install(this)) {}
    ~PromptsOver() override { Prompts::install(m_previous); }
    // A copy would carry the same m_previous and, on its own destruction, reinstall it while the
    // original is still meant to be in use.
    PromptsOver(const PromptsOver&) = delete;
    PromptsOver& operator=(const PromptsOver&) = delete;

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        return m_previous->message(icon, parent, title, text, buttons, defaultButton);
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
    // The two saveFileName overloads are forwarded separately, so a subclass that takes only one
    // still passes calls of the other to the previous prompts.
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
    QString suffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, QString* selectedFilter,
                                 const QStringList& alsoPresent) override
    {
        return m_previous->suffixedSaveFileName(parent, caption, folder, filter, selectedFilter, alsoPresent);
    }
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override
    {
        return m_previous->existingFolder(parent, caption, folder);
    }
    int exec(QDialog& dialog) override { return m_previous->exec(dialog); }

protected:
    // Lets a subclass hand a question on directly, without going through the forwarding methods
    // here.
    Prompts* previous() const { return m_previous; }

private:
    // Not owned: the destructor only reinstalls it, so it must outlive this object.
    Prompts* m_previous;
};
