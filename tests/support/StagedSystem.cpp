/*
 * Sets up a temporary root holding a copy of the staged application bundle and the folders an
 * installed machine has, and starts programs with TARNOLY_ROOT naming that root. The system counts
 * as valid only when the copy succeeded and the daemon executable is present in the root.
 * Processes started here are owned by the object and killed when it is destroyed.
 */
#include "StagedSystem.h"

#include "EventLoopWait.h"
#include "foundation/OSKPaths.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <sys/stat.h>

StagedSystem::StagedSystem()
{
    const QString stage = QStringLiteral(TARNOLY_STAGE_DIR);
    if (!_root.isValid())
        return;
    std::error_code error;
    const QString bundleFolder = QFileInfo(OSKPaths::applicationBundle).path();
    QDir().mkpath(_root.file(bundleFolder));
    // copy_symlinks copies links as links rather than what they point to; a failure is kept in
    // `error` and reported only after the other folders are made.
    std::filesystem::copy(
        (stage + OSKPaths::applicationBundle).toStdString(),
        _root.file(OSKPaths::applicationBundle).toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    // The daemon creates its sockets folder itself; the rest is what an installed machine already has.
    for (const QString &folder :
         {QFileInfo(OSKPaths::logFile).path(), OSKPaths::stateFolder, OSKPaths::rtcFolder})
        QDir().mkpath(_root.file(folder));
    // Processes of other users must reach the root, as they reach "/" on a real machine.
    ::chmod(_root.path().toLocal8Bit().constData(), 0755);
    if (error)
        qWarning("copying the staged root failed: %s", error.message().c_str());
    _valid = !error && QFile::exists(daemonPath());
}

StagedSystem::~StagedSystem()
{
    // Killed outright without SIGTERM first, each waited for up to five seconds.
    for (auto &process : _processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QString StagedSystem::daemonPath() const
{
    return _root.file(OSKPaths::daemonExecutable);
}

QProcessEnvironment StagedSystem::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The caller's whole environment, plus TARNOLY_ROOT naming the temporary root.
    environment.insert(QStringLiteral("TARNOLY_ROOT"), _root.path());
    return environment;
}

QProcess *StagedSystem::start(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setProgram(program);
    process->setArguments(arguments);
    process->start();
    // The process is kept even if it failed to start within five seconds.
    process->waitForStarted(5000);
    _processes.push_back(std::move(process));
    return _processes.back().get();
}

QString StagedSystem::log() const
{
    // The log file is read afresh at each call.
    return QString::fromUtf8(_root.read(OSKPaths::logFile));
}

bool StagedSystem::waitForLog(const QString &text, int timeoutMs, int count) const
{
    // Rereads the whole log at every check and counts the text's occurrences, which may overlap;
    // with count 2 it waits for a second occurrence.
    return waitUntil([&] { return log().count(text) >= count; }, timeoutMs);
}
