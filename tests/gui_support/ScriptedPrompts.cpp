/*
 * Answers the program's prompts from a queue that the test fills beforehand. The expect methods
 * append steps to it; each overridden prompt method packs its arguments into a Record and passes
 * it to take(), which logs it and compares it with the front step. On a match the step is copied
 * out and the answer is read from it; otherwise a gtest failure is added and the caller gets that
 * prompt's cancelled value, so the program under test runs on. Steps must therefore be queued in
 * the order in which the prompts will come.
 */
#include "gui_support/ScriptedPrompts.h"

#include <QDialog>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>

namespace {
// The switch has no default, so a compiler that checks enum switches can point out a new Kind
// without a name here.
const char* kindName(ScriptedPrompts::Kind kind)
{
    switch (kind) {
    case ScriptedPrompts::Kind::Message:
        return "message box";
    case ScriptedPrompts::Kind::OpenFile:
        return "open-file dialog";
    case ScriptedPrompts::Kind::OpenFiles:
        return "open-files dialog";
    case ScriptedPrompts::Kind::SaveFile:
        return "save-file dialog";
    case ScriptedPrompts::Kind::Folder:
        return "folder dialog";
    case ScriptedPrompts::Kind::Exec:
        return "modal dialog";
    }
    return "prompt";
}

// The word is put in front of the kind's name, so Critical reads "critical message box" and NoIcon
// "plain message box".
const char* iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information:
        return "information";
    case QMessageBox::Warning:
        return "warning";
    case QMessageBox::Critical:
        return "critical";
    case QMessageBox::Question:
        return "question";
    case QMessageBox::NoIcon:
        break;
    }
    return "plain";
}

// A box or a dialog the program shows runs its own event loop until it is answered: what was posted
// and the timers that are due run before the answer comes back, and a caller that left work to the
// event loop meets it done. One turn of a nested loop, as the box's would be, without waiting.
//
// Not in a child process forked by a test (a write into a size-limited file): it shares the
// program's connection to the X server and its event loop's wake-up pipes, and a loop of its own
// would read the program's events or wait for ever.
const pid_t kTestProgram = getpid();

void turnEventLoopAsAModalBoxDoes()
{
    // The constant was set when the program started and a fork copies it, while getpid() gives the
    // child its own number; the two differ only in a child.
    if (getpid() != kTestProgram)
        return;
    QEventLoop loop;
    // The quit has to come from inside the running loop: a quit() called before exec() would have
    // no effect, and exec() would then not return.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}
}  // namespace

ScriptedPrompts::ScriptedPrompts() : m_previous(Prompts::install(this)) {}

ScriptedPrompts::ScriptedPrompts(std::string unscriptedNote)
    : m_previous(Prompts::install(this)), m_unscriptedNote(std::move(unscriptedNote))
{
}

// Puts back what install() returned to the constructor, so nested doubles must be destroyed in the
// reverse order of their creation.
ScriptedPrompts::~ScriptedPrompts()
{
    Prompts::install(m_previous);
    for (const Step& step : m_steps) {
        Record expected;
        expected.kind = step.kind;
        expected.icon = step.icon;
        expected.title = step.title;
        ADD_FAILURE() << "scripted prompt never came: " << describe(expected);
    }
}

// A critical box titled "Save" with the text "Disk full" becomes: critical message box "Save"
// saying "Disk full". Expected steps carry no text or class, so those parts drop out.
std::string ScriptedPrompts::describe(const Record& record)
{
    std::string text = kindName(record.kind);
    if (record.kind == Kind::Message)
        text = std::string(iconName(record.icon)) + " " + text;
    text += " \"" + record.title.toStdString() + "\"";
    if (!record.text.isEmpty())
        text += " saying \"" + record.text.toStdString() + "\"";
    if (!record.dialogClass.isEmpty())
        text += " (" + record.dialogClass.toStdString() + ")";
    return text;
}

ScriptedPrompts& ScriptedPrompts::expectMessage(QMessageBox::Icon icon, const QString& title,
                                                QMessageBox::StandardButton answer)
{
    // Step is filled by position here and in the other expect methods: kind, icon, title, button,
    // files, script, filter. Reordering its fields means changing all of them.
    Step step{Kind::Message, icon, title, answer, {}, {}, {}};
    m_steps.push_back(step);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expectOpenFile(const QString& caption, const QString& answer)
{
    // An empty answer is stored as an empty list, which openFileName() turns back into an empty
    // string.
    m_steps.push_back({Kind::OpenFile, QMessageBox::NoIcon, caption, QMessageBox::NoButton,
                       answer.isEmpty() ? QStringList() : QStringList{answer}, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expectOpenFiles(const QString& caption, const QStringList& answer)
{
    m_steps.push_back({Kind::OpenFiles, QMessageBox::NoIcon, caption, QMessageBox::NoButton, answer, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expectSaveFile(const QString& caption, const QString& answer,
                                                 const QString& chosenFilter)
{
    m_steps.push_back({Kind::SaveFile, QMessageBox::NoIcon, caption, QMessageBox::NoButton,
                       answer.isEmpty() ? QStringList() : QStringList{answer}, {}, chosenFilter});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expectFolder(const QString& caption, const QString& answer)
{
    m_steps.push_back({Kind::Folder, QMessageBox::NoIcon, caption, QMessageBox::NoButton,
                       answer.isEmpty() ? QStringList() : QStringList{answer}, {}, {}});
    return *this;
}

// An empty script is accepted, but nothing then ends the dialog: exec() reports it as left open
// and rejects it.
ScriptedPrompts& ScriptedPrompts::expectExec(const QString& windowTitle, DialogScript script)
{
    m_steps.push_back({Kind::Exec, QMessageBox::NoIcon, windowTitle, QMessageBox::NoButton, {}, std::move(script), {}});
    return *this;
}

// Returns copies, which stay valid when later prompts make m_records grow.
std::vector<ScriptedPrompts::Record> ScriptedPrompts::messages(QMessageBox::Icon icon) const
{
    std::vector<Record> found;
    for (const Record& record : m_records) {
        if (record.kind == Kind::Message && record.icon == icon)
            found.push_back(record);
    }
    return found;
}

bool ScriptedPrompts::take(const Record& record, Step& step)
{
    // This turn comes before the record and the match: a prompt raised by an event it runs is
    // recorded first and takes the front step first.
    if (record.kind != Kind::Exec)
        turnEventLoopAsAModalBoxDoes();
    // Recorded before the comparison, so records() also holds the prompts that failed.
    m_records.push_back(record);
    if (m_steps.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << describe(record) << " (" << m_unscriptedNote << ")";
        return false;
    }
    const Step& next = m_steps.front();
    // A mismatch leaves the step at the front, so one stray prompt does not shift the script and
    // the expected one can still match later.
    if (next.kind != record.kind || next.title != record.title ||
        (record.kind == Kind::Message && next.icon != record.icon)) {
        Record expected;
        expected.kind = next.kind;
        expected.icon = next.icon;
        expected.title = next.title;
        ADD_FAILURE() << "unexpected prompt: " << describe(record) << " where the script expects "
                      << describe(expected);
        return false;
    }
    // Copied before the pop, because next refers to the element that pop_front() destroys.
    step = next;
    m_steps.pop_front();
    return true;
}

QMessageBox::StandardButton ScriptedPrompts::message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    Record record;
    record.kind = Kind::Message;
    record.icon = icon;
    record.parent = parent;
    record.title = title;
    record.text = text;
    record.buttons = buttons;
    record.defaultButton = defaultButton;
    Step step;
    if (!take(record, step))
        return QMessageBox::NoButton;
    // A bit test: with Ok and Cancel offered, an answer of Yes gives zero and fails the test, yet
    // Yes is still returned.
    if (!(buttons & step.button))
        ADD_FAILURE() << "the script answers a button the box does not offer: " << describe(record);
    return step.button;
}

bool ScriptedPrompts::takeFileDialog(Kind kind, QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter, Step& step)
{
    Record record;
    record.kind = kind;
    record.parent = parent;
    record.title = caption;
    record.folder = folder;
    record.filter = filter;
    return take(record, step);
}

// A scripted cancel and an unmatched prompt both give an empty list; only the second adds a
// failure.
QStringList ScriptedPrompts::files(Kind kind, QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter)
{
    Step step;
    return takeFileDialog(kind, parent, caption, folder, filter, step) ? step.files : QStringList();
}

QString ScriptedPrompts::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter)
{
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    return files(Kind::OpenFile, parent, caption, folder, filter).value(0);
}

QStringList ScriptedPrompts::openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                           const QString& filter)
{
    return files(Kind::OpenFiles, parent, caption, folder, filter);
}

QString ScriptedPrompts::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter)
{
    return saveFileName(parent, caption, folder, filter, nullptr);
}

QString ScriptedPrompts::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter, QString* selectedFilter)
{
    Step step;
    if (!takeFileDialog(Kind::SaveFile, parent, caption, folder, filter, step))
        return QString();
    // "Images (*.png);;All (*)" splits into two entries, and the first is chosen unless the step
    // names one. A named filter must equal a whole entry, pattern included.
    const QStringList offered = filter.split(QStringLiteral(";;"));
    QString chosen = offered.value(0);
    if (!step.filter.isEmpty()) {
        if (!offered.contains(step.filter))
            ADD_FAILURE() << "the script chooses a filter the dialog \"" << caption.toStdString()
                          << "\" does not offer: " << step.filter.toStdString();
        chosen = step.filter;
    }
    // Written even when the scripted answer is a cancel, but left untouched when the prompt did
    // not match.
    if (selectedFilter)
        *selectedFilter = chosen;
    return step.files.value(0);
}

QString ScriptedPrompts::existingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return files(Kind::Folder, parent, caption, folder, QString()).value(0);
}

int ScriptedPrompts::exec(QDialog& dialog)
{
    Record record;
    record.kind = Kind::Exec;
    record.parent = dialog.parentWidget();
    record.title = dialog.windowTitle();
    record.dialogClass = QString::fromLatin1(dialog.metaObject()->className());
    Step step;
    // An unmatched dialog is never shown, as no script would close it.
    if (!take(record, step))
        return QDialog::Rejected;

    // The script runs once the dialog is shown and its own event loop turns.
    QPointer<QDialog> live(&dialog);
    // Queued before exec() blocks. The dialog is the timer's context, so the call is dropped if
    // the dialog is destroyed first, and the QPointer turns null if that happens while the script
    // runs.
    QTimer::singleShot(0, &dialog, [live, script = step.script, record]() {
        if (live && script) {
            if (!QTest::qWaitForWindowExposed(live.data()))
                ADD_FAILURE() << "the dialog was never exposed: " << describe(record);
            // Keys and clicks go to the dialog a user looks at: without the focus, after the X
            // server refused it to another window, a key press may land elsewhere.
            live->raise();
            live->activateWindow();
            // After a second without activation, Qt is told directly that this window is the
            // active one.
            if (!QTest::qWaitForWindowActive(live.data(), 1000))
                QApplication::setActiveWindow(live.data());
            if (live)
                script(*live);
        }
        // Without the reject, dialog.exec() below would go on waiting and the test would hang.
        if (live && live->isVisible()) {
            ADD_FAILURE() << "the script left the dialog open: " << describe(record);
            live->reject();
        }
    });
    // Blocks until the dialog ends and returns its own result, so a script that accepts it yields
    // QDialog::Accepted.
    return dialog.exec();
}
