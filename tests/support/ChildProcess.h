#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs a program to its end for a test, optionally as another user (through setpriv, when root).
struct ChildResult
{
    int exitCode = -1;
    bool finished = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

class ChildProcess
{
public:
    static constexpr uid_t nobody = 65534;

    static ChildResult run(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                           int timeoutMs = 30000);
    // The same, with real and effective ids switched to `uid` first; needs root.
    static ChildResult
    runAs(uid_t uid, const QString &program, const QStringList &arguments,
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
          int timeoutMs = 30000);
    static bool isRoot();
    // Whether another user may run the file: every folder above it searchable and the file executable by all.
    static bool reachableByOthers(const QString &path);
};
