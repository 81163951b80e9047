// The prompt seam: every message box, file dialog and modal dialog run of the program passes here.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// One replaceable object answers every question the program puts to its user. The default
// makes the Qt call with the caller's arguments; tests install a double that answers from a
// script, so nothing waits for a person.
class Prompts {
public:
    virtual ~Prompts();

    // A message box of the given icon (QMessageBox::information, warning, critical, question).
    virtual QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    // File dialogs; an empty result (an empty list) means cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    // A save dialog that also tells which of its filters the user chose (";;" separates them).
    // The default answers through saveFileName with the first filter, the one a dialog starts with.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, QString* selectedFilter);
    // A save dialog whose answer carries a suffix of its filters: a name without one gets the chosen
    // filter's (withFilterSuffix), and the question whether to replace an existing file is asked for
    // that completed name, before the dialog accepts it. The default completes what saveFileName
    // answers.
    // `alsoPresent` names suffixes that count as present besides the filters' own.
    virtual QString suffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                         const QString& filter, QString* selectedFilter,
                                         const QStringList& alsoPresent);
    virtual QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // Runs the dialog modally and returns what QDialog::exec returns.
    virtual int exec(QDialog& dialog) = 0;

    // The installed prompts, or the Qt default when none is installed.
    static Prompts& current();
    // Installs prompts (null: the Qt default again) and returns the ones installed before.
    // Not owned.
    static Prompts* install(Prompts* prompts);
};

// The Qt calls themselves.
class QtPrompts : public Prompts {
public:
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
    QString suffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, QString* selectedFilter,
                                 const QStringList& alsoPresent) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    int exec(QDialog& dialog) override;
};

// The name as typed, completed with the first suffix of the chosen filter ("cell file (*.cell)" gives
// ".cell"; an empty choice means the first of `filters`, which ";;" separates). Only a suffix of the
// dialog's own filters, in any case, counts as present: any other name ("run.txt", "rot22.7_re") gets
// the chosen one appended, so that the open dialogs list the file. A filter without a suffix ("*")
// leaves the name as it is. `alsoPresent` names further suffixes that count as present (".cellV1" in a
// dialog whose filters all list ".cell").
QString withFilterSuffix(const QString& fileName, const QString& filters, const QString& chosenFilter = QString(),
                         const QStringList& alsoPresent = QStringList());

// Short forms with the signatures of Qt's static functions, routed through Prompts::current().
namespace prompt {
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder = QString(),
                        const QString& filter = QString());
QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& folder = QString(),
                             const QString& filter = QString());
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& folder = QString(),
                        const QString& filter = QString());
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter);
// The save dialog of every file that takes its filter's suffix (Prompts::suffixedSaveFileName).
QString getSuffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                                QString* selectedFilter = nullptr, const QStringList& alsoPresent = QStringList());
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder = QString());
int exec(QDialog& dialog);
}  // namespace prompt
