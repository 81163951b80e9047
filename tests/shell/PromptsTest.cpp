// The prompt seam: the Qt default passes the caller's arguments on, the scripted double answers,
// records and fails a test on any prompt its script does not expect.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <vector>

#include "gui_support/ScriptedPrompts.h"
#include "shell/Prompts.h"

namespace {
// A small OK/Cancel dialog such as the option dialogs.
class OkCancelDialog : public QDialog {
public:
    // The button box only emits signals. Connecting them to accept and reject is what ends the
    // dialog's event loop, with Accepted for Ok and Rejected for Cancel.
    OkCancelDialog()
    {
        setWindowTitle("Find Reflections: options");
        auto* layout = new QVBoxLayout(this);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QDialogButtonBox* buttons;
};

// Runs `inspect` on the modal widget Qt opens next, from inside its event loop.
template <class Widget, class Inspect>
void onNextModal(Inspect inspect)
{
    // The zero timer fires only when an event loop runs, so call this before the prompt that
    // blocks: the loop the prompt starts delivers it. By then onNextModal has returned, hence
    // inspect is captured by value.
    QTimer::singleShot(0, [inspect]() {
        Widget* widget = nullptr;
        // Up to 200 waits of 10 ms, about two seconds. A modal widget of another type casts to
        // null, so the wait goes on past it.
        for (int wait = 0; wait < 200 && !widget; ++wait) {
            widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
            if (!widget)
                QTest::qWait(10);
        }
        // A fatal assertion returns from this lambda only: inspect never sees null, but the test
        // function itself carries on.
        ASSERT_NE(widget, nullptr) << "no modal widget opened";
        inspect(widget);
    });
}

// The Qt calls for the test's scope, in place of the test programs' default that expects no prompt.
class QtDefaultPrompts {
public:
    // Installing nullptr brings in the Qt default, as the first test below checks, and returns the
    // instance it replaces. The destructor puts that one back, so later tests again fail on
    // unscripted prompts.
    QtDefaultPrompts() : m_testDefault(Prompts::install(nullptr)) {}
    ~QtDefaultPrompts() { Prompts::install(m_testDefault); }
    // A copy would reinstall the same pointer a second time, perhaps over an instance installed in
    // between.
    QtDefaultPrompts(const QtDefaultPrompts&) = delete;
    QtDefaultPrompts& operator=(const QtDefaultPrompts&) = delete;

private:
    Prompts* m_testDefault;
};
}  // namespace

// Installations nest like a stack: a ScriptedPrompts is current from its construction on and hands
// the place back to its predecessor when destroyed. They must therefore be destroyed in reverse
// order of construction, which block scopes guarantee here.
TEST(PromptSeam, DefaultIsTheQtCallAndInstallReturnsThePrevious)
{
    QtDefaultPrompts qt;
    Prompts& standard = Prompts::current();
    EXPECT_NE(dynamic_cast<QtPrompts*>(&standard), nullptr);
    {
        ScriptedPrompts scripted;
        EXPECT_EQ(&Prompts::current(), &scripted);
        {
            ScriptedPrompts inner;
            EXPECT_EQ(&Prompts::current(), &inner);
        }
        EXPECT_EQ(&Prompts::current(), &scripted);
    }
    EXPECT_EQ(&Prompts::current(), &standard);
}

TEST(PromptSeam, QtDefaultShowsTheBoxWithTheCallersArguments)
{
    QtDefaultPrompts qt;
    QWidget parent;
    // Queued before the call because prompt::question blocks until the box is answered. The checks
    // run inside the box's event loop, and the click at their end is what lets the call return.
    onNextModal<QMessageBox>([&parent](QMessageBox* box) {
        EXPECT_EQ(box->parentWidget(), &parent);
        EXPECT_EQ(box->windowTitle(), "This data set has not been saved yet");
        EXPECT_EQ(box->text(), "Do you want to save your changes?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Save));
        // Wide enough for the window manager to show the title whole: in a bold face, beside the
        // window's icon and its three buttons, which take 100 pixels at the least.
        QFont bold = box->font();
        bold.setBold(true);
        EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 100);
        QTest::mouseClick(box->button(QMessageBox::Discard), Qt::LeftButton);
    });
    const QMessageBox::StandardButton answer =
        prompt::question(&parent, "This data set has not been saved yet", "Do you want to save your changes?",
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Discard is not the default button, so this answer can only stem from the click.
    EXPECT_EQ(answer, QMessageBox::Discard);
}

// Return answers the default button the caller names, also where it is not the first: two of the
// program's questions make No the default, and a user who presses Return there must not start
// what the box asks about.
TEST(PromptSeam, QtDefaultBoxAnswersReturnWithTheCallersDefaultButton)
{
    QtDefaultPrompts qt;
    // The caller passes defaultButton, and Return must yield answer. The two differ only in the
    // last row, where NoButton leads to Yes.
    struct Case {
        const char* title;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton answer;
    };
    const std::vector<Case> cases = {
        {"This data set has not been saved yet", QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
         QMessageBox::Save, QMessageBox::Save},
        {"Second cell necessary?.", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No,
         QMessageBox::No},
        {"Substract Background", QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
        // None named: the first that accepts, as Qt's own boxes have it.
        {"No default named", QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QWidget parent;
        parent.show();
        onNextModal<QMessageBox>([](QMessageBox* box) {
            // The key goes where a user's would: to the box's focus, once the box is active.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            box->activateWindow();
            // Activation is up to the window system and may not come. After a second Qt is told
            // directly that the box is active, so that one of its widgets can hold the focus.
            if (!QTest::qWaitForWindowActive(box, 1000))
                QApplication::setActiveWindow(box);
            QWidget* focus = QApplication::focusWidget();
            // The focus may be null or lie outside the box; the key then goes to the box itself.
            QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Return);
            // A box still open would keep prompt::question blocked, so after the failure is
            // recorded it is rejected and the next row can run.
            if (box->isVisible()) {
                ADD_FAILURE() << "Return left the box open";
                box->reject();
            }
        });
        EXPECT_EQ(prompt::question(&parent, c.title, "Go on?", c.buttons, c.defaultButton), c.answer);
    }
}

TEST(PromptSeam, QtDefaultFileDialogTakesCaptionFolderAndFilter)
{
    QtDefaultPrompts qt;
    const QString folder = QDir::tempPath();
    onNextModal<QFileDialog>([folder](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Open CELL file");
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
        EXPECT_EQ(dialog->nameFilters(), QStringList{"cell file (*.cell)"});
        // Rejecting the dialog ends the blocked call, which reports a cancelled choice as an empty
        // file name.
        dialog->reject();
    });
    EXPECT_TRUE(prompt::getOpenFileName(nullptr, "Open CELL file", folder, "cell file (*.cell)").isEmpty());
}

TEST(PromptSeam, ScriptAnswersInOrderAndRecordsEveryArgument)
{
    ScriptedPrompts prompts;
    // Five steps are queued, and the prompts below must come in this order with the same kind and
    // title. The last argument of each step is its answer; the empty string for the CELL file
    // plays a user who cancels.
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes)
        .expectSaveFile("Save hkl file", "/data/result.hkl")
        .expectOpenFile("Open CELL file", "")
        .expectOpenFiles("Open peak files", {"/a.peaks", "/b.peaks"})
        .expectFolder("Choose a folder", "/data");
    QWidget parent;

    EXPECT_EQ(prompt::question(nullptr, "Error plots", "Do you want to write hkl file?",
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
              QMessageBox::Yes);
    EXPECT_EQ(prompt::getSaveFileName(&parent, "Save hkl file", "/data/sample.hkl", "hkl file (*.hkl)"),
              "/data/result.hkl");
    EXPECT_TRUE(prompt::getOpenFileName(&parent, "Open CELL file", "/start", "cell file (*.cell)").isEmpty());
    EXPECT_EQ(prompt::getOpenFileNames(nullptr, "Open peak files", "", ""), (QStringList{"/a.peaks", "/b.peaks"}));
    EXPECT_EQ(prompt::getExistingDirectory(nullptr, "Choose a folder", "/"), "/data");

    ASSERT_EQ(prompts.records().size(), 5u);
    const ScriptedPrompts::Record& box = prompts.records()[0];
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.text, "Do you want to write hkl file?");
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
    const ScriptedPrompts::Record& save = prompts.records()[1];
    EXPECT_EQ(save.kind, ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(save.parent, &parent);
    // The start path is recorded as the caller gave it, here with a suggested file name at its
    // end, and not the path the script answered.
    EXPECT_EQ(save.folder, "/data/sample.hkl");
    EXPECT_EQ(save.filter, "hkl file (*.hkl)");
    EXPECT_EQ(prompts.records()[2].folder, "/start");
    // Every step was used up; one left over would fail the test when the script is destroyed.
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// Each row is a prompt the script does not expect; the test running it must fail.
TEST(PromptSeam, UnexpectedPromptFailsTheTest)
{
    // The macro passes only if its block raises exactly one nonfatal failure containing the given
    // text. The script lives inside the block, so that failures from its destructor are counted
    // too.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            EXPECT_EQ(prompt::critical(nullptr, "Error", "test KRV::Error"), QMessageBox::NoButton);
        },
        "unexpected prompt: critical message box \"Error\" saying \"test KRV::Error\"");
    // The information box does not match and must leave the step in place for the critical box
    // that follows. If the mismatch used the step up, the second prompt would fail as well, and
    // two failures are one more than the macro accepts.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.expectMessage(QMessageBox::Critical, "Error");
            prompt::information(nullptr, "Warning", "a warning");
            prompt::critical(nullptr, "Error", "an error");
        },
        "where the script expects critical message box \"Error\"");
    // The title matches but the kind does not: an open dialog may not take a save step. It is
    // answered as cancelled, and the save dialog after it still receives "/x.mrc".
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.expectSaveFile("Save MRC file", "/x.mrc");
            EXPECT_TRUE(prompt::getOpenFileName(nullptr, "Save MRC file").isEmpty());
            EXPECT_EQ(prompt::getSaveFileName(nullptr, "Save MRC file"), "/x.mrc");
        },
        "unexpected prompt: open-file dialog \"Save MRC file\"");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            OkCancelDialog dialog;
            EXPECT_EQ(prompt::exec(dialog), QDialog::Rejected);
        },
        "unexpected prompt: modal dialog \"Find Reflections: options\"");
}

// The test programs' main answers every prompt that no test scripted: nothing is shown, nothing
// waits for a person, and the test that opened it fails at once with the box's title and text.
TEST(PromptSeam, APromptNoTestScriptedFailsItsTestAtOnceNamingIt)
{
    // Checked first, since with the Qt default in place the prompts below would block.
    EXPECT_EQ(dynamic_cast<QtPrompts*>(&Prompts::current()), nullptr) << "the Qt call would show the box and wait";
    // Should a real box or dialog open after all, it is closed after two seconds and named here.
    QStringList shown;
    // The timer can fire only while an event loop runs, and this test starts none itself, so it
    // acts just when a real modal window blocks one of the calls.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << modal->windowTitle();
            modal->close();
        }
    });
    guard.start(2000);
    // Starts as a button that the expected answer is not, so that NoButton afterwards shows the
    // prompt's return value was assigned. The file name and the dialog result below start from
    // such values for the same reason.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    EXPECT_NONFATAL_FAILURE(
        answer = prompt::critical(nullptr, "Cell not set", "The three centres lie in one plane."),
        "unexpected prompt: critical message box \"Cell not set\" saying \"The three centres lie in one plane.\" "
        "(no test scripted a prompt here)");
    EXPECT_EQ(answer, QMessageBox::NoButton);
    EXPECT_NONFATAL_FAILURE(answer = prompt::question(nullptr, "Close?", "Do you want to close the program?\n"),
                            "question message box \"Close?\" saying \"Do you want to close the program?\n\"");
    EXPECT_EQ(answer, QMessageBox::NoButton) << "neither Yes nor No";
    QString file = "untouched";
    EXPECT_NONFATAL_FAILURE(file = prompt::getOpenFileName(nullptr, "Open MRC file"), "open-file dialog \"Open MRC file\"");
    EXPECT_TRUE(file.isEmpty()) << "answered as cancelled";
    OkCancelDialog dialog;
    int result = QDialog::Accepted;
    EXPECT_NONFATAL_FAILURE(result = prompt::exec(dialog), "modal dialog \"Find Reflections: options\"");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(shown.isEmpty()) << "shown for real: " << shown.join(", ").toStdString();
}

TEST(PromptSeam, ScriptedStepThatNeverComesFailsTheTest)
{
    // No prompt is opened here. The failure arises when the script goes out of scope with its step
    // still pending, which is why it is declared inside the block.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.expectMessage(QMessageBox::Question, "Close?", QMessageBox::Yes);
        },
        "scripted prompt never came: question message box \"Close?\"");
}

TEST(PromptSeam, AnswerOutsideTheOfferedButtonsFailsTheTest)
{
    // The call names no buttons, and the ones it gets by default do not include Yes. The step
    // still counts as used, or its leftover would add a second failure.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.expectMessage(QMessageBox::Information, "Warning", QMessageBox::Yes);
            prompt::information(nullptr, "Warning", "text");
        },
        "the script answers a button the box does not offer");
}

TEST(PromptSeam, ExecHandsTheLiveDialogToTheScript)
{
    ScriptedPrompts prompts;
    bool wasVisible = false;
    // Visibility is noted inside the callback, while the dialog is executing; once exec has
    // returned the dialog is hidden again.
    prompts.expectExec("Find Reflections: options", [&wasVisible](QDialog& dialog) {
        wasVisible = dialog.isVisible();
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // The click travels through the button box's accepted signal to QDialog::accept, so the
        // result comes from the dialog's own wiring and not from the script.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // The second step serves the second exec of the same dialog object. QDialog treats Escape as
    // reject, which gives Rejected although the first run ended with Accepted.
    prompts.expectExec("Find Reflections: options", [](QDialog& dialog) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    OkCancelDialog dialog;
    EXPECT_EQ(prompt::exec(dialog), QDialog::Accepted);
    EXPECT_TRUE(wasVisible);
    EXPECT_EQ(prompt::exec(dialog), QDialog::Rejected);
    ASSERT_EQ(prompts.records().size(), 2u);
    // OkCancelDialog has no Q_OBJECT macro, so its meta-object is the one inherited from QDialog
    // and reports that name.
    EXPECT_EQ(prompts.records()[0].dialogClass, "QDialog");
}

TEST(PromptSeam, DialogLeftOpenByTheScriptIsRejectedAndFailsTheTest)
{
    // The callback returns without closing the dialog, which would leave exec waiting for a user.
    // The script rejects it instead and records one failure, so the caller sees Rejected.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.expectExec("Find Reflections: options", [](QDialog&) {});
            OkCancelDialog dialog;
            EXPECT_EQ(prompt::exec(dialog), QDialog::Rejected);
        },
        "the script left the dialog open");
}
