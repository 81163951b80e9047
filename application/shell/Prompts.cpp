#include "shell/Prompts.h"

#include <QDialog>
#include <QFileDialog>

namespace {
Prompts* installedPrompts = nullptr;
}

Prompts::~Prompts() = default;

QString Prompts::saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                              QString* selectedFilter)
{
    const QString name = saveFileName(parent, caption, folder, filter);
    if (selectedFilter)
        *selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
    return name;
}

Prompts& Prompts::current()
{
    static QtPrompts qtPrompts;
    return installedPrompts ? *installedPrompts : qtPrompts;
}

Prompts* Prompts::install(Prompts* prompts)
{
    Prompts* previous = installedPrompts;
    installedPrompts = prompts;
    return previous;
}

QMessageBox::StandardButton QtPrompts::message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    switch (icon) {
    case QMessageBox::Warning:
        return QMessageBox::warning(parent, title, text, buttons, defaultButton);
    case QMessageBox::Critical:
        return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    case QMessageBox::Question:
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    case QMessageBox::Information:
    case QMessageBox::NoIcon:
        break;
    }
    return QMessageBox::information(parent, title, text, buttons, defaultButton);
}

QString QtPrompts::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList QtPrompts::openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString QtPrompts::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString QtPrompts::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter, selectedFilter);
}

QString QtPrompts::existingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

int QtPrompts::exec(QDialog& dialog)
{
    return dialog.exec();
}

namespace prompt {
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return Prompts::current().message(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return Prompts::current().message(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return Prompts::current().message(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return Prompts::current().message(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return Prompts::current().openFileName(parent, caption, folder, filter);
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return Prompts::current().openFileNames(parent, caption, folder, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return Prompts::current().saveFileName(parent, caption, folder, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter)
{
    return Prompts::current().saveFileName(parent, caption, folder, filter, selectedFilter);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    return Prompts::current().existingFolder(parent, caption, folder);
}

int exec(QDialog& dialog)
{
    return Prompts::current().exec(dialog);
}
}  // namespace prompt
