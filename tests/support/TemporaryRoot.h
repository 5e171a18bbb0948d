#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A fresh install root for one test: TARNOLY_ROOT names it while the object lives.
class TemporaryRoot
{
public:
    TemporaryRoot();
    ~TemporaryRoot();

    bool isValid() const { return _dir.isValid(); }
    QString path() const { return _dir.path(); }
    // The path that a system path resolves to inside this root.
    QString file(const QString &systemPath) const { return _dir.path() + systemPath; }
    // Creates the parent folders of a system path inside the root.
    bool makeParent(const QString &systemPath) const;
    bool write(const QString &systemPath, const QByteArray &contents) const;
    QByteArray read(const QString &systemPath) const;
    // The runtime folder of a user, owned by that user with mode 0700, as logind makes it for a session
    // on a real machine; a desktop program of that user publishes its socket inside. Needs root for
    // another user's.
    bool makeRuntimeFolder(uid_t uid) const;

private:
    QTemporaryDir _dir;
    QByteArray _previousRoot;
    bool _hadRoot = false;
};
