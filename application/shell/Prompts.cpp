#include "shell/Prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>

#include <algorithm>

#include "shell/ScreenGeometry.h"
#include "shell/WindowFrame.h"

namespace {
Prompts* installedPrompts = nullptr;

// Makes a box, not yet shown, as wide as its title in the title bar's bold face needs (within its
// screen), so that the title shows whole.
void widenForTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int width = widthForTitle(&box);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// A text that would make the box taller than its screen (a list that grows with the work) scrolls
// inside the box, so that the box and its buttons stay on the screen; a shorter text is left as Qt
// shows it. The text is plain lines here, which Qt does not wrap, so its height is known now.
void scrollTextTallerThanScreen(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ScreenOfWindow screen;
    if (!grid || !label || !screenOf(&box, &screen))
        return;
    const int room = screen.area.height() - screen.frame.top() - screen.frame.bottom();
    const int excess = box.sizeHint().height() - room;
    if (excess <= 0)
        return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(&box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    const int labelWidth = label->sizeHint().width();
    const int labelHeight = label->sizeHint().height();
    scroll->setWidget(label);
    scroll->setFixedSize(labelWidth + scroll->verticalScrollBar()->sizeHint().width(),
                         std::max(label->fontMetrics().lineSpacing(), labelHeight - excess));
    grid->addWidget(scroll, row, column, rows, columns);
}

// A box about a window inside another one (an information window in the data inspector, a viewer
// in the workspace) opens over that window, where the user looks, not in the middle of the window
// holding it, as Qt places a box; within the screen. A box about a window, or about none, stays
// where Qt places it.
class MessageBoxOverParent : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box takes its final size here.
        QMessageBox::showEvent(event);
        const QWidget* over = parentWidget();
        if (!over || over->isWindow())
            return;
        QRect place(QPoint(), size());
        place.moveCenter(QRect(over->mapToGlobal(QPoint()), over->size()).center());
        if (const QScreen* screen = over->screen()) {
            place.moveTopLeft(clampedInto(place.topLeft(), place.size(), screen->availableGeometry()));
        }
        move(place.topLeft());
    }
};

// Qt's save dialog, asking its question whether to replace a file for the name completed with the
// chosen filter's suffix rather than for the name as typed, so that the name the caller writes is
// the one the user agreed to.
class SuffixingSaveDialog : public QFileDialog {
public:
    SuffixingSaveDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        const QStringList& alsoPresent)
        : QFileDialog(parent, caption, folder, filter), m_alsoPresent(alsoPresent)
    {
        setFileMode(QFileDialog::AnyFile);
        setAcceptMode(QFileDialog::AcceptSave);
        // A platform's own dialog would not come back here before it accepts; the question is ours.
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    // The name the user agreed to, once the dialog has accepted; empty before.
    QString completedName() const { return m_completed; }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            m_completed = withFilterSuffix(files.first(), nameFilters().join(QStringLiteral(";;")),
                                           selectedNameFilter(), m_alsoPresent);
            const QFileInfo completed(m_completed);
            if (completed.exists() &&
                QMessageBox::warning(this, windowTitle(),
                                     tr("%1 already exists.\nDo you want to replace it?").arg(completed.fileName()),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        QFileDialog::accept();
    }

private:
    const QStringList m_alsoPresent;
    QString m_completed;
};
}  // namespace

Prompts::~Prompts() = default;

QString Prompts::suffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter, QString* selectedFilter, const QStringList& alsoPresent)
{
    QString chosen;
    const QString name = saveFileName(parent, caption, folder, filter, &chosen);
    if (selectedFilter)
        *selectedFilter = chosen;
    return name.isEmpty() ? name : withFilterSuffix(name, filter, chosen, alsoPresent);
}

QString withFilterSuffix(const QString& fileName, const QString& filters, const QString& chosenFilter,
                         const QStringList& alsoPresent)
{
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    if (name.isEmpty())
        return fileName;
    static const QRegularExpression suffixPattern(QStringLiteral("\\*(\\.[^\\s;)*]+)"));
    QRegularExpressionMatchIterator suffixes = suffixPattern.globalMatch(filters);
    while (suffixes.hasNext()) {
        if (name.endsWith(suffixes.next().captured(1), Qt::CaseInsensitive))
            return fileName;
    }
    for (const QString& suffix : alsoPresent) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return fileName;
    }
    const QString chosen = chosenFilter.isEmpty() ? filters.section(QStringLiteral(";;"), 0, 0) : chosenFilter;
    const QRegularExpressionMatch first = suffixPattern.match(chosen);
    if (!first.hasMatch())
        return fileName;
    // A name typed with a final dot ("series.") meant the suffix to follow it, not a second dot.
    int dots = 0;
    while (dots + 1 < name.size() && name.at(name.size() - 1 - dots) == QLatin1Char('.'))
        ++dots;
    return fileName.trimmed().chopped(dots) + first.captured(1);
}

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
    // As Qt's static functions make the box (the default button among the buttons, else the first
    // that accepts), but as wide as its title needs and over the window it is about.
    MessageBoxOverParent box(icon == QMessageBox::NoIcon ? QMessageBox::Information : icon, title, text, QMessageBox::NoButton,
                    parent);
    const auto* buttonBox = box.findChild<QDialogButtonBox*>();
    for (unsigned mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        if (!(buttons & mask))
            continue;
        QPushButton* button = box.addButton(QMessageBox::StandardButton(mask));
        if (box.defaultButton())
            continue;
        if (defaultButton == QMessageBox::NoButton ? buttonBox && buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole
                                                   : mask == unsigned(defaultButton))
            box.setDefaultButton(button);
    }
    widenForTitle(box);
    scrollTextTallerThanScreen(box);
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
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

QString QtPrompts::suffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter, QString* selectedFilter, const QStringList& alsoPresent)
{
    SuffixingSaveDialog dialog(parent, caption, folder, filter, alsoPresent);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    // The name the replace question was asked for, not completed a second time.
    return dialog.completedName();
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

QString getSuffixedSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                                QString* selectedFilter, const QStringList& alsoPresent)
{
    return Prompts::current().suffixedSaveFileName(parent, caption, folder, filter, selectedFilter, alsoPresent);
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
