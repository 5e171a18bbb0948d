/*
 * Builds a throwaway desktop session for one user in a temporary folder: a home with .config, a
 * private runtime folder, an Xvfb display, a session dbus-daemon, and dunst with a rule that
 * appends each shown notification to a file. The constructor starts these in that order and stops
 * at the first failure, leaving isValid() false and error() saying why. Every program goes through
 * asUser and is given environment(), so it runs as that user on that display and bus. Started
 * processes are kept in _processes and ended newest first.
 */
#include "PrivateDesktop.h"

#include "EventLoopWait.h"
#include "PrivateDBus.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

PrivateDesktop::PrivateDesktop(uid_t uid, int width, int height)
    : _uid(uid)
{
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return;
    }
    // The session's user must reach its home, its bus socket and the recorder's file.
    ::chmod(_dir.path().toLocal8Bit().constData(), 0755);
    QDir().mkpath(home() + QStringLiteral("/.config"));
    QDir().mkpath(_dir.path() + QStringLiteral("/run"));
    // Every folder is chowned even after one fails, and owned stays false once any fails; the
    // group id is taken to be the same number as the uid.
    bool owned = true;
    for (const QString &folder :
         {home(), home() + QStringLiteral("/.config"), _dir.path() + QStringLiteral("/run")})
        owned = ::chown(folder.toLocal8Bit().constData(), uid, gid_t(uid)) == 0 && owned;
    ::chmod((_dir.path() + QStringLiteral("/run")).toLocal8Bit().constData(), 0700);
    // Each step runs only if the ones before it succeeded, since later steps rely on the display
    // and bus addresses that earlier ones set.
    _valid = owned && startDisplay(width, height) && startSessionBus() && startDunst();
}

PrivateDesktop::~PrivateDesktop()
{
    // The last started first: the programs of the session before its server and its display.
    for (auto it = _processes.rbegin(); it != _processes.rend(); ++it) {
        QProcess &process = **it;
        // Processes that never started or have already ended are skipped; the others get SIGTERM
        // and five seconds, then SIGKILL and five seconds more.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
}

// For the caller's own uid the command is the program itself. Otherwise setpriv sets the real and
// effective uid and gid to _uid and drops the supplementary groups; for uid 1000 this gives
// setpriv --reuid=1000 --regid=1000 --clear-groups -- program arguments.
QStringList PrivateDesktop::asUser(const QString &program, const QStringList &arguments) const
{
    if (_uid == ::getuid())
        return QStringList{program} + arguments;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(_uid),
                       QStringLiteral("--regid=%1").arg(_uid), QStringLiteral("--clear-groups"),
                       QStringLiteral("--")} +
           QStringList{program} + arguments;
}

// Starts from an empty environment rather than the caller's, so nothing of the test's own session
// reaches the user's programs; PATH is the caller's, or /usr/bin:/bin when unset.
QProcessEnvironment PrivateDesktop::environment(const QProcessEnvironment &extra) const
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path() + QStringLiteral("/run"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // These two are empty until startDisplay and startSessionBus set them; startSessionBus sets
    // the bus address before it starts the daemon, so the daemon already receives its own address.
    if (!_display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), _display);
    if (!_busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _busAddress);
    // The time zone and sanitizer options are passed on when the test has them.
    for (const char *inherited : {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(inherited))
            environment.insert(QString::fromLatin1(inherited), qEnvironmentVariable(inherited));
    // Entries of `extra` replace those set above under the same name.
    environment.insert(extra);
    return environment;
}

// The process is kept even when it failed to start, and the pointer stays valid until the desktop
// is destroyed; its output is discarded and its errors go to the test's stderr.
QProcess *PrivateDesktop::start(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &extra)
{
    const QStringList command = asUser(program, arguments);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment(extra));
    process->setProgram(command.first());
    process->setArguments(command.mid(1));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    process->waitForStarted(10000);
    _processes.push_back(std::move(process));
    return _processes.back().get();
}

QByteArray PrivateDesktop::run(const QString &program, const QStringList &arguments, int timeoutMs) const
{
    const QStringList command = asUser(program, arguments);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(command.first(), command.mid(1));
    // A program still running at the timeout is killed, and whatever it printed until then is
    // still returned; standard error is never read.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return process.readAllStandardOutput();
}

bool PrivateDesktop::startDisplay(int width, int height)
{
    // The first display number that nobody holds; Xvfb itself refuses one whose lock is taken.
    for (int number = 90; number < 190; ++number) {
        // A number whose lock file or socket already exists is skipped; numbers 90 to 189 are
        // tried.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
            QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        auto xvfb = std::make_unique<QProcess>();
        xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb->setStandardOutputFile(QProcess::nullDevice());
        // Without access control: the session's user connects to a display that root started.
        xvfb->start(QStringLiteral("Xvfb"),
                    {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-ac")});
        // An Xvfb that cannot be launched at all ends the search instead of trying the next
        // number.
        if (!xvfb->waitForStarted(10000))
            break;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        QProcess *started = xvfb.get();
        // Stored before the wait, so the destructor ends it even if it never makes its socket.
        _processes.push_back(std::move(xvfb));
        // Ready once the socket appears; an Xvfb that exits first sends the loop on to the next
        // number, with its ended process kept in _processes.
        if (waitUntil([&] { return QFile::exists(socket) || started->state() == QProcess::NotRunning; },
                      60000) &&
            started->state() == QProcess::Running) {
            _display = QStringLiteral(":%1").arg(number);
            return true;
        }
    }
    _error = QStringLiteral("no X display could be started");
    return false;
}

// The daemon runs as the session's user through start(), with its socket in the user's 0700 run
// folder, so the address is chosen here rather than read back.
bool PrivateDesktop::startSessionBus()
{
    const QString socket = _dir.path() + QStringLiteral("/run/bus");
    _busAddress = QStringLiteral("unix:path=") + socket;
    // Not the machine's session configuration: its service files would let dunstctl, probing for the
    // test's dunst, start a second one without the recording rule, which then keeps the name.
    const QString configPath = _dir.path() + QStringLiteral("/session-bus.conf");
    if (!PrivateDBus::writeConfiguration(configPath, socket)) {
        _error = QStringLiteral("the session bus's configuration could not be written");
        return false;
    }
    start(QStringLiteral("dbus-daemon"),
          {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
           QStringLiteral("--address=") + _busAddress});
    // Readiness is judged only by the socket file appearing, waited for up to a minute.
    if (!waitUntil([&] { return QFile::exists(socket); }, 60000)) {
        _error = QStringLiteral("the session bus did not start");
        return false;
    }
    return true;
}

bool PrivateDesktop::startDunst()
{
    const QString recorder = _dir.path() + QStringLiteral("/record-notification");
    const QString record = _dir.path() + QStringLiteral("/run/notifications");
    QFile script(recorder);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // The '%s' formats belong to the shell's printf, because QString::arg fills only %1, the
    // record file. Newlines in the body become "/" so that each notification stays on one line,
    // and lines are appended, so the file grows through the whole test.
    script.write(
        QStringLiteral("#!/bin/sh\nbody=$(printf '%s' \"$3\" | tr '\\n' '/')\n"
                       "printf '%s|%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$body\" \"$DUNST_ID\" \"$4\" >> '%1'\n")
            .arg(record)
            .toUtf8());
    script.close();
    ::chmod(recorder.toLocal8Bit().constData(), 0755);
    const QString config = _dir.path() + QStringLiteral("/dunstrc");
    QFile rc(config);
    if (!rc.open(QIODevice::WriteOnly))
        return false;
    rc.write(QStringLiteral("[global]\n    font = DejaVu Sans 10\n    width = 360\n    offset = 20x40\n"
                            "    origin = top-right\n\n[record]\n    summary = \"*\"\n    script = %1\n")
                 .arg(recorder)
                 .toUtf8());
    rc.close();
    // Started as the session's user, so it uses the desktop's DISPLAY and session bus.
    start(QStringLiteral("dunst"), {QStringLiteral("-config"), config});
    // dunst owns the name once it serves: dunstctl answers then (each look runs it).
    if (!waitUntil([&] { return displayedNotifications() >= 0; }, 60000, 50)) {
        _error = QStringLiteral("dunst did not start");
        return false;
    }
    return true;
}

// Output that is not a whole number, as when dunst is not yet on the bus, gives -1.
int PrivateDesktop::displayedNotifications() const
{
    bool ok = false;
    const int count = run(QStringLiteral("dunstctl"), {QStringLiteral("count"), QStringLiteral("displayed")})
                          .trimmed()
                          .toInt(&ok);
    return ok ? count : -1;
}

// Lines come in the order the rule ran; a missing file means nothing was recorded and gives an
// empty list.
QStringList PrivateDesktop::shownNotifications() const
{
    QFile file(_dir.path() + QStringLiteral("/run/notifications"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
