#pragma once

#include "system/OSKQuitTargetChooser.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <tl/expected.hpp>

// Asks the window manager to close top-level windows on an X11 display (XWayland included), as the title
// bar's close button would: a _NET_CLOSE_WINDOW request to the root window. The windows are those of the
// manager's client list, each with the pid of the client that owns it as the X Resource extension tells
// it: the server knows the pid of each local connection, which a client cannot forge. Only a server
// without that extension makes the window's _NET_WM_PID count, and then only when that process is the
// calling user's.
class OSKX11WindowCloser
{
public:
    // The display named by DISPLAY when `display` is empty.
    explicit OSKX11WindowCloser(QByteArray display = {});

    // The managed windows and their owners; why not when the display or its window manager's client list
    // could not be reached.
    tl::expected<QList<OSKQuitTargetChooser::Window>, QString> managedWindows() const;
    // The number of the windows asked to close; why not, as above.
    tl::expected<int, QString> closeWindows(const QList<quint32> &windows) const;
    // Both: the windows that the process owns are asked to close.
    tl::expected<int, QString> closeWindowsOf(qint64 pid) const;

private:
    QByteArray _display;
};
