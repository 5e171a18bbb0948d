#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// Keeps one settings application per user (and per installation root): the first one listens on a
// private local socket, a later one only tells it to come forward and ends.
class TLSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit TLSingleInstance(QObject *parent = nullptr);

    // True when this process is the first; false when another one answered and was asked to raise.
    bool claim();
    // Empty when the user has no private folder to put it in (no runtime folder and no usable home).
    QString socketPath() const { return _socketPath; }

Q_SIGNALS:
    void raiseRequested();

private:
    QString _socketPath;
    QLocalServer _server;
};
