/*
 * Runs a private dbus-daemon for one test and python-dbusmock services on it. The constructor
 * writes an open configuration into a temporary folder and starts the daemon with --print-address.
 * It reads the bus address from the daemon's first output line, points the environment variables
 * its role names at it, and opens a connection under a unique name. Mocks are Python processes
 * given the same address; each is waited for until it owns its bus name, and it logs the calls it
 * gets to a file named after that name. The destructor disconnects, stops the mocks and then the
 * daemon, and restores the variables it changed.
 */
#include "PrivateDBus.h"

#include "EventLoopWait.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <signal.h>
#include <sys/prctl.h>

#include <atomic>

namespace {

// The control interface of dbusmock objects, through which callMock adds methods and properties.
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// Bounds each wait for a process to start and for a mock's name to appear; calls on the bus get
// the shorter callTimeoutMs.
constexpr int startTimeoutMs = 10000;
constexpr int callTimeoutMs = 5000;

// Anyone may connect and talk to anyone: tests also run programs as other users against this bus.
const char configurationTemplate[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Helpers die with the test even when it crashes, so no daemon outlives a failed run.
void dieWithParent(QProcess &process)
{
    // Runs in the child before exec, so the kernel sends it SIGTERM when its parent goes, even if
    // the parent never reaches a destructor.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Sends SIGTERM and, if the process has not exited within three seconds, kills it and waits up to
// three seconds more; a process never started or already ended is left alone.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString uniqueConnectionName()
{
    // Each bus needs its own connection name: connectToBus hands back the existing connection for
    // a name already in use, and the destructor's disconnectFromBus would then close another bus's
    // connection. The first name made is PrivateDBus-1.
    static std::atomic<int> counter{0};
    return QStringLiteral("PrivateDBus-%1").arg(++counter);
}

} // namespace

// The connection starts out unconnected, so any early return below leaves isValid() false.
PrivateDBus::PrivateDBus(Role role)
    : _role(role)
    , _connectionName(uniqueConnectionName())
    , _connection(QString())
{
    // A folder that could not be made or a daemon that gave no address ends construction here,
    // before any environment variable is touched.
    if (!_dir.isValid() || !startDaemon())
        return;
    // BothBuses passes both tests, so it exports both variables; SystemBus exports only the system
    // one and SessionBus only the session one.
    if (_role != Role::SessionBus)
        exportAddress("DBUS_SYSTEM_BUS_ADDRESS");
    if (_role != Role::SystemBus)
        exportAddress("DBUS_SESSION_BUS_ADDRESS");
    // The test's own connection goes straight to the address rather than through the variables
    // just set.
    _connection = QDBusConnection::connectToBus(_address, _connectionName);
    if (!_connection.isConnected())
        qWarning("PrivateDBus: cannot connect to %s", qPrintable(_address));
}

PrivateDBus::~PrivateDBus()
{
    // The connection is closed before the daemon stops, and each mock is stopped before the daemon
    // it is connected to.
    QDBusConnection::disconnectFromBus(_connectionName);
    for (const std::unique_ptr<QProcess> &mock : _mocks)
        stop(*mock);
    stop(_daemon);
    // A variable that had a value gets it back; one that was unset before is removed again.
    for (const auto &[variable, value] : _previousEnvironment) {
        if (value)
            qputenv(variable.constData(), *value);
        else
            qunsetenv(variable.constData());
    }
}

// The template's %1 takes the socket path; a short write or a failed flush reports false.
bool PrivateDBus::writeConfiguration(const QString &configPath, const QString &socketPath)
{
    QFile config(configPath);
    const QByteArray text = QString::fromLatin1(configurationTemplate).arg(socketPath).toUtf8();
    return config.open(QIODevice::WriteOnly) && config.write(text) == text.size() && config.flush();
}

bool PrivateDBus::startDaemon()
{
    // Programs started as other users must be able to reach the socket.
    QFile::setPermissions(_dir.path(), QFile::permissions(_dir.path()) | QFileDevice::ExeOther |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ReadGroup);
    // The socket sits in the temporary folder as "bus", beside the configuration.
    const QString configPath = _dir.filePath(QStringLiteral("bus.conf"));
    if (!writeConfiguration(configPath, _dir.filePath(QStringLiteral("bus"))))
        return false;

    // PATH is searched first; /usr/bin/dbus-daemon is used when that finds nothing.
    QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        program = QStringLiteral("/usr/bin/dbus-daemon");
    dieWithParent(_daemon);
    // Only errors go to a file: standard output stays piped, because --print-address writes the
    // address there.
    _daemon.setStandardErrorFile(_dir.filePath(QStringLiteral("dbus-daemon.err")));
    _daemon.start(program, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--print-address"),
                            QStringLiteral("--nofork")});
    if (!_daemon.waitForStarted(startTimeoutMs)) {
        qWarning("PrivateDBus: cannot start %s", qPrintable(program));
        return false;
    }
    // Polls in 100 ms steps until a whole line is there, the ten-second deadline passes or the
    // daemon exits.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!_daemon.canReadLine() && !deadline.hasExpired() && _daemon.state() == QProcess::Running)
        _daemon.waitForReadyRead(100);
    // A daemon that printed nothing yields an empty string here, which is the failure case below.
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    if (_address.isEmpty()) {
        qWarning("PrivateDBus: dbus-daemon gave no address");
        stop(_daemon);
        return false;
    }
    return true;
}

// Records the earlier value, or an empty optional when the variable was unset, so the destructor
// can tell a variable set to an empty value from one that was never set.
void PrivateDBus::exportAddress(const char *variable)
{
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(variable))
        previous = qgetenv(variable);
    _previousEnvironment.emplace_back(QByteArray(variable), previous);
    qputenv(variable, _address.toUtf8());
}

// Parameters go after -p as compact JSON, for example {"a":1} for an object with one key a; an
// empty object adds no -p at all.
bool PrivateDBus::startTemplate(const QString &templateName, const QString &busName,
                                const QJsonObject &parameters)
{
    QStringList arguments{QStringLiteral("--template"), templateName};
    if (!parameters.isEmpty())
        arguments << QStringLiteral("-p")
                  << QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact));
    return startMockProcess(busName, arguments);
}

bool PrivateDBus::startMock(const QString &busName, const QString &objectPath, const QString &interface)
{
    // A bare mock takes the bus name, object path and interface as its positional arguments.
    return startMockProcess(busName, {busName, objectPath, interface});
}

bool PrivateDBus::startMockProcess(const QString &busName, const QStringList &mockArguments)
{
    // Without a connection there is no way to see the name appear, so no process is started.
    if (!isValid())
        return false;
    // Runs dbusmock as a Python module; -l sends its call log to the file that mockLog reads.
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock")};
    // Both variables name this bus in the mock's environment; the flag only picks which it reads.
    if (_role == Role::SystemBus)
        arguments << QStringLiteral("--system");
    else if (_role == Role::SessionBus)
        arguments << QStringLiteral("--session");
    arguments << QStringLiteral("-l") << logPath(busName) << mockArguments;

    // The mock inherits the test's environment, with both bus variables pointing here whatever the
    // role.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), _address);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
    auto mock = std::make_unique<QProcess>();
    mock->setProcessEnvironment(environment);
    // Standard output and errors go together into the log path plus ".out", which the warning
    // below shows when the name never appears.
    mock->setProcessChannelMode(QProcess::MergedChannels);
    mock->setStandardOutputFile(logPath(busName) + QStringLiteral(".out"));
    dieWithParent(*mock);
    // Debian's own Python: the module is installed for it, not for whichever python3 PATH finds.
    mock->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!mock->waitForStarted(startTimeoutMs)) {
        qWarning("PrivateDBus: cannot start python-dbusmock");
        return false;
    }
    // The raw pointer stays valid after the move, since _mocks owns the process until the
    // destructor stops it.
    QProcess *started = mock.get();
    _mocks.push_back(std::move(mock));

    // Asks the bus daemon, over the test's own connection, whether anyone owns busName; value()
    // blocks for the answer.
    const auto registered = [&] {
        return _connection.interface()->isServiceRegistered(busName).value();
    };
    // The wait ends when the name is owned or the mock has exited; the second check tells these
    // apart, so a dead mock or a time-out reports false.
    if (!waitUntil([&] { return registered() || started->state() != QProcess::Running; }, startTimeoutMs) ||
        !registered()) {
        QFile output(logPath(busName) + QStringLiteral(".out"));
        output.open(QIODevice::ReadOnly);
        qWarning("PrivateDBus: %s never appeared on the bus:\n%s", qPrintable(busName),
                 output.readAll().constData());
        return false;
    }
    return true;
}

// Blocks up to five seconds; a failed call, an unowned name or a time-out comes back as an error
// message rather than a reply.
QDBusMessage PrivateDBus::call(const QString &busName, const QString &objectPath, const QString &interface,
                               const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(busName, objectPath, interface, method);
    message.setArguments(arguments);
    return _connection.call(message, QDBus::Block, callTimeoutMs);
}

QDBusMessage PrivateDBus::callMock(const QString &busName, const QString &objectPath, const QString &method,
                                   const QVariantList &arguments) const
{
    return call(busName, objectPath, mockInterface, method, arguments);
}

bool PrivateDBus::setProperty(const QString &busName, const QString &objectPath, const QString &interface,
                              const QString &name, const QVariant &value) const
{
    // The value is wrapped in a QDBusVariant so that it goes out as a D-Bus variant, as
    // Properties.Set takes it; only a plain reply counts as success.
    const QDBusMessage reply =
        call(busName, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
             {interface, name, QVariant::fromValue(QDBusVariant(value))});
    return reply.type() == QDBusMessage::ReplyMessage;
}

QByteArray PrivateDBus::mockLog(const QString &busName) const
{
    // An absent or unreadable log gives an empty array.
    QFile log(logPath(busName));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QString PrivateDBus::logPath(const QString &busName) const
{
    return _dir.filePath(busName + QStringLiteral(".log"));
}
