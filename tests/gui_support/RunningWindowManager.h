// A window manager (openbox) on the test's display for the test's lifetime, and what the X server
// says about the windows it manages: the transient-for hint, the stacking order, the frames.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>

#include <vector>

// The output of an X utility (xprop, xdotool) run on the test's display; empty when it failed.
inline QString xTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Every window id that the text names ("0x1e00007"), in order.
inline std::vector<unsigned long> windowIdsIn(const QString& text)
{
    std::vector<unsigned long> ids;
    QRegularExpressionMatchIterator match = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(text);
    while (match.hasNext())
        ids.push_back(match.next().captured(0).toULong(nullptr, 16));
    return ids;
}

// The window that WM_TRANSIENT_FOR of the widget's X window names; 0 when it has none.
inline unsigned long transientForOf(QWidget* window)
{
    const QString text = xTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                                         QStringLiteral("WM_TRANSIENT_FOR")});
    const std::vector<unsigned long> ids = windowIdsIn(text);
    return ids.empty() ? 0 : ids.front();
}

// The managed windows from bottom to top, as the window manager stacks them.
inline std::vector<unsigned long> stackingBottomToTop()
{
    const QString text =
        xTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const int start = text.indexOf(QLatin1Char('#'));
    return start < 0 ? std::vector<unsigned long>() : windowIdsIn(text.mid(start));
}

// Starts openbox on the display unless a window manager already runs there (which is then used
// and left running); stops what it started. running() is false when neither is the case.
class RunningWindowManager {
public:
    RunningWindowManager()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            return;
        if (managerPresent()) {
            m_running = true;
            return;
        }
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty())
            return;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(openbox, {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted(5000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!managerPresent() && waited.elapsed() < 10000 && m_process.state() == QProcess::Running)
            QTest::qWait(50);
        m_running = managerPresent();
    }
    ~RunningWindowManager()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // The server lets go of an ended manager when it gets to it: until then a manager started
        // next would take it for running and not start.
        QElapsedTimer waited;
        waited.start();
        while (managerPresent() && waited.elapsed() < 10000)
            QTest::qWait(50);
        // The windows it managed go back to the bare server; let Qt see that before the next test.
        QTest::qWait(100);
    }
    RunningWindowManager(const RunningWindowManager&) = delete;
    RunningWindowManager& operator=(const RunningWindowManager&) = delete;

    bool running() const { return m_running; }

private:
    // The root names the manager's check window, and that window still exists: a manager that
    // ended may leave the root's property behind.
    static bool managerPresent()
    {
        const std::vector<unsigned long> check = windowIdsIn(xTool(
            QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}));
        return !check.empty() && !xTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(check.front()),
                                                                  QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                      .isEmpty();
    }

    QProcess m_process;
    bool m_running = false;
};

// Shows the window and waits until the window manager has framed it. A window manager that has
// just started may let a map request of the program's through without managing it on a loaded
// machine (the window is then exposed without a frame for good): shown once more, it is framed.
inline bool showFramed(QWidget* window, int milliseconds)
{
    const auto framed = [window] { return window->frameGeometry() != window->geometry(); };
    window->show();
    if (QTest::qWaitForWindowExposed(window, milliseconds) && QTest::qWaitFor(framed, milliseconds / 3))
        return true;
    window->hide();
    QTest::qWait(200);
    window->show();
    return QTest::qWaitForWindowExposed(window, milliseconds) && QTest::qWaitFor(framed, milliseconds);
}
