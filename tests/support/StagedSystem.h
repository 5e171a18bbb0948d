#pragma once

#include "TemporaryRoot.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

// A whole system for one test: a fresh root holding a copy of the staged application, and the
// processes started in it, which end with the object.
class StagedSystem
{
public:
    StagedSystem();
    ~StagedSystem();

    bool isValid() const { return _valid; }
    const TemporaryRoot &root() const { return _root; }
    QString daemonPath() const;
    QProcessEnvironment environment() const;

    // Starts a program of the staged system; the process is owned by the system.
    QProcess *start(const QString &program, const QStringList &arguments = {});
    QProcess *startDaemon() { return start(daemonPath()); }

    QString log() const;
    // Waits until the log holds the text (at least `count` times); false on time-out.
    bool waitForLog(const QString &text, int timeoutMs = 10000, int count = 1) const;

private:
    TemporaryRoot _root;
    bool _valid = false;
    std::vector<std::unique_ptr<QProcess>> _processes;
};
