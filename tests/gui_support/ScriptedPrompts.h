// The prompt seam's test double: records every prompt and answers it from a script.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/Prompts.h"

// Installed for its lifetime. Before it answers a message box or a file dialog, the double turns
// a nested event loop once, as the box's own loop would while the user reads it (the dialogs of
// expectExec run their real loop). Each prompt must match the next step of the script (its kind and
// title); any other prompt fails the running test and is answered as cancelled, and steps left
// unused when the double is destroyed fail it too.
class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Message, OpenFile, OpenFiles, SaveFile, Folder, Exec };

    struct Record {
        Kind kind;
        QMessageBox::Icon icon = QMessageBox::NoIcon;  // message boxes only
        QWidget* parent = nullptr;                      // identity only; may be gone by now
        QString title;                                  // box title, dialog caption or window title
        QString text;                                   // message boxes only
        QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString folder;
        QString filter;
        QString dialogClass;  // Exec only: the dialog's class name
    };
    // Drives the live, shown dialog inside its own event loop (QTest clicks and keys) and ends
    // it; a dialog still open when the script returns is rejected and fails the test.
    using DialogScript = std::function<void(QDialog&)>;

    ScriptedPrompts();
    // `unscriptedNote` ends the failure of a prompt that comes when no step is left, e.g. the test
    // programs' default, which expects none: "no test scripted a prompt here".
    explicit ScriptedPrompts(std::string unscriptedNote);
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // Script steps, consumed in order; each returns the double for chaining.
    ScriptedPrompts& expectMessage(QMessageBox::Icon icon, const QString& title,
                                   QMessageBox::StandardButton answer = QMessageBox::Ok);
    ScriptedPrompts& expectOpenFile(const QString& caption, const QString& answer);  // "": cancelled
    ScriptedPrompts& expectOpenFiles(const QString& caption, const QStringList& answer);
    // The chosen filter is the one named (one of the dialog's, or the test fails), else the first.
    ScriptedPrompts& expectSaveFile(const QString& caption, const QString& answer,
                                    const QString& chosenFilter = QString());
    ScriptedPrompts& expectFolder(const QString& caption, const QString& answer);
    ScriptedPrompts& expectExec(const QString& windowTitle, DialogScript script);

    const std::vector<Record>& records() const { return m_records; }
    // Records of one kind of message box, e.g. every critical box shown.
    std::vector<Record> messages(QMessageBox::Icon icon) const;
    std::size_t pendingSteps() const { return m_steps.size(); }

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         QString* selectedFilter) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    int exec(QDialog& dialog) override;

    static std::string describe(const Record& record);

private:
    struct Step {
        Kind kind;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QStringList files;
        DialogScript script;
        QString filter;  // save dialogs: the filter chosen, empty for the first
    };

    // Records the prompt and hands out the matching step; false (and a test failure) otherwise.
    bool take(const Record& record, Step& step);
    bool takeFileDialog(Kind kind, QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter, Step& step);
    QStringList files(Kind kind, QWidget* parent, const QString& caption, const QString& folder,
                      const QString& filter);

    Prompts* m_previous;
    std::string m_unscriptedNote = "the script expects nothing more";
    std::deque<Step> m_steps;
    std::vector<Record> m_records;
};
