// The windows on a real X server with a real window manager, driven by a pointer as a person would:
// a private Xvfb display, openbox, and xdotool for the mouse.
#include "widgets/OSKBezelView.h"
#include "widgets/OSKBezelWindow.h"
#include "widgets/OSKScreenCoordinates.h"

#include "EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

// Polls before the application exists, when there are no events to serve yet.
bool pollUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Runs a command to its end and gives its standard output.
QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A private X display with openbox on it; DISPLAY names it while the object lives.
class PrivateDisplay
{
public:
    bool start()
    {
        if (!_dir.isValid())
            return false;
        const QString numberFile = _dir.filePath(QStringLiteral("display"));
        // Xvfb picks a free display and writes its number to descriptor 3 once it accepts clients.
        _server.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$0\""),
                       numberFile});
        if (!_server.waitForStarted(30000))
            return false;
        QString number;
        const bool ready = pollUntil(
            [&] {
                QFile file(numberFile);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray text = file.readAll();
                number = QString::fromUtf8(text).trimmed();
                return text.endsWith('\n');
            },
            60000);
        if (!ready || number.isEmpty())
            return false;
        qputenv("DISPLAY", (QLatin1Char(':') + number).toUtf8());
        // openbox names itself on the root window before it manages the screen, and a window mapped in
        // between is sometimes never shown (seen under load); its start-up command runs once it manages.
        const QString managing = _dir.filePath(QStringLiteral("openbox-ready"));
        _windowManager.start(QStringLiteral("openbox"),
                             {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                              QStringLiteral("touch '%1'").arg(managing)});
        if (!_windowManager.waitForStarted(30000))
            return false;
        return pollUntil([&] { return QFile::exists(managing); }, 60000);
    }

    ~PrivateDisplay()
    {
        for (QProcess *process : {&_windowManager, &_server}) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished(10000);
        }
    }

private:
    QTemporaryDir _dir;
    QProcess _server;
    QProcess _windowManager;
};

QString property(const QWidget &window, const char *name)
{
    return output(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
}

bool isViewable(const QWidget &window)
{
    return output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())})
        .contains(QLatin1String("IsViewable"));
}

void xdotool(const QStringList &arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// Screen points in bottom-left coordinates, as xdotool's top-left ones.
QStringList at(QPointF point)
{
    const QPoint qt = OSKScreenCoordinates::pointToQt(point).toPoint();
    return {QString::number(qt.x()), QString::number(qt.y())};
}

void dragWithThePointer(QPointF from, QPointF to)
{
    xdotool(QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync")} + at(from));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // Through a midpoint, as a hand moves.
    xdotool(QStringList{QStringLiteral("mousemove")} + at((from + to) / 2));
    xdotool(QStringList{QStringLiteral("mousemove")} + at(to));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// The window's place as the X server has it, in Qt's coordinates.
QRect serverGeometry(const QWidget &window)
{
    const QString info =
        output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    const auto field = [&](const char *name) {
        const QRegularExpression line(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return line.match(info).captured(1).toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

// Both Qt and the X server have the window at the frame, shown, so that the pointer finds it there.
bool frameBecomes(const QWidget &window, const QRectF &frame)
{
    return waitUntil(
        [&] {
            return OSKScreenCoordinates::frameOfWindow(&window) == frame && isViewable(window) &&
                   serverGeometry(window) == OSKScreenCoordinates::toQt(frame).toRect();
        },
        30000);
}

// What a failed wait shows: where Qt and the X server have the window, and whether it is shown.
QString describe(const QWidget &window)
{
    const QRectF frame = OSKScreenCoordinates::frameOfWindow(&window);
    const QRect server = serverGeometry(window);
    return QStringLiteral("frame %1,%2 %3x%4; on the server %5,%6 %7x%8, %9")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(server.x())
        .arg(server.y())
        .arg(server.width())
        .arg(server.height())
        .arg(isViewable(window) ? QStringLiteral("viewable") : QStringLiteral("not viewable"));
}

} // namespace

TEST(OSKWindowOnX11, FloatsBorderlessOnEveryDesktop)
{
    OSKWindow window(QRectF(200, 200, 160, 100), OSKWindow::Titled | OSKWindow::Closable);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitUntil(
        [&] { return property(window, "_NET_WM_DESKTOP").contains(QLatin1String("4294967295")); }, 30000))
        << qPrintable(property(window, "_NET_WM_DESKTOP"));
    EXPECT_TRUE(property(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE")));

    // The window manager keeps it shown on another desktop, where an ordinary window is hidden.
    QWidget ordinary;
    ordinary.setGeometry(600, 100, 100, 100);
    ordinary.show();
    ASSERT_TRUE(waitUntil([&] { return isViewable(ordinary); }, 30000)) << qPrintable(describe(ordinary));
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return !isViewable(ordinary); }, 30000));
    EXPECT_TRUE(isViewable(window));
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return isViewable(ordinary); }, 30000));

    // No frame from the window manager either.
    ASSERT_TRUE(waitUntil(
        [&] { return property(window, "_NET_FRAME_EXTENTS").contains(QLatin1String("0, 0, 0, 0")); }, 30000))
        << qPrintable(property(window, "_NET_FRAME_EXTENTS"));
}

TEST(OSKWindowOnX11, TheBezelFollowsThePointer)
{
    OSKBezelWindow window(QRectF(200, 200, 200, 100));
    window.setContentView(new QWidget);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(frameBecomes(window, QRectF(200, 200, 200, 100))) << qPrintable(describe(window));

    dragWithThePointer({300, 250}, {340, 230});
    EXPECT_TRUE(frameBecomes(window, QRectF(240, 180, 200, 100))) << qPrintable(describe(window));

    // The bottom-right corner resizes with the top edge (280) held.
    dragWithThePointer({435, 185}, {475, 165});
    EXPECT_TRUE(frameBecomes(window, QRectF(240, 160, 240, 120))) << qPrintable(describe(window));
}

int main(int argc, char **argv)
{
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", "xcb");
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Never the session's own bus: one that does not exist, so that nothing is launched either.
    QTemporaryDir busDir;
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(busDir.filePath(QStringLiteral("none"))));
    PrivateDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "no private X display with a window manager could be started\n");
        return 1;
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
