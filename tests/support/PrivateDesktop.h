#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A user's desktop for one test: a private Xvfb display, a session bus and dunst as the notification
// server, all run as `uid` (through setpriv when it is not the caller's), with a home folder of their
// own. Programs started through it run as that user in that session.
class PrivateDesktop
{
public:
    explicit PrivateDesktop(uid_t uid, int width = 1440, int height = 900);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    bool isValid() const { return _valid; }
    QString error() const { return _error; }
    QString display() const { return _display; }
    QString sessionBusAddress() const { return _busAddress; }
    QString home() const { return _dir.path() + QStringLiteral("/home"); }
    // What dunst's rule recorded of each notification it showed: one line of fields joined by "|":
    // application, summary, body (its line breaks as "/"), the notification's id, then its icon.
    QStringList shownNotifications() const;

    // The session's environment (display, bus, home, C locale), with `extra` on top.
    QProcessEnvironment environment(const QProcessEnvironment &extra = {}) const;
    // Starts a program as the session's user; the process ends with the desktop.
    QProcess *start(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &extra = {});
    // Runs a program to its end as the session's user and gives its standard output.
    QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 30000) const;

    // dunstctl's count of shown notifications; -1 when it could not say.
    int displayedNotifications() const;

private:
    QStringList asUser(const QString &program, const QStringList &arguments) const;
    bool startDisplay(int width, int height);
    bool startSessionBus();
    bool startDunst();

    uid_t _uid;
    QTemporaryDir _dir;
    QString _display;
    QString _busAddress;
    bool _valid = false;
    QString _error;
    std::vector<std::unique_ptr<QProcess>> _processes;
};
