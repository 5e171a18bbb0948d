#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// A program that another user can run: the program itself when every user reaches it, otherwise a copy
// of it (under the same file name) with the Kit it links, in a temporary folder that every user reaches.
// The copy lasts as long as the object.
class ReachableProgram
{
public:
    explicit ReachableProgram(const QString &program);
    QString path() const { return _path; }
    // Points the environment at the copied Kit, when there is a copy.
    void prepare(QProcessEnvironment &environment) const;

private:
    QTemporaryDir _copy;
    QString _path;
    QString _libraryPath;
};
