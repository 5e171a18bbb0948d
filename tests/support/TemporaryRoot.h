#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

private:
    QTemporaryDir _dir;
    QByteArray _previousRoot;
    bool _hadRoot = false;
};
