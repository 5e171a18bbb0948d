#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

// Asks the window manager to close every top-level window of one process on an X11 display (XWayland
// included), as the title bar's close button would: a _NET_CLOSE_WINDOW request to the root window for
// each window of the manager's client list whose _NET_WM_PID is that process. A window without
// _NET_WM_PID is taken when its WM_CLASS instance is the application's name.
class OSKX11WindowCloser
{
public:
    // The display named by DISPLAY when `display` is empty.
    explicit OSKX11WindowCloser(QByteArray display = {});

    // The number of windows asked to close; why not when the display or its window manager's client list
    // could not be reached.
    tl::expected<int, QString> closeWindowsOf(qint64 pid, const QString &applicationName) const;

private:
    QByteArray _display;
};
