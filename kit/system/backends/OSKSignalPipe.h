#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Hands process signals to the event loop of the thread that made it: the handler only writes the
// signal's number into a pipe, and a socket notifier reads it there and emits received(). While any
// object watches a signal, its default action (ending the process, for SIGTERM) stays replaced; the
// newest object watching it receives it, whatever order the objects are destroyed in.
class OSKSignalPipe : public QObject
{
    Q_OBJECT

public:
    explicit OSKSignalPipe(QObject *parent = nullptr);
    ~OSKSignalPipe() override;

    bool isValid() const { return _readFd >= 0; }
    // False when the disposition could not be changed.
    bool watch(int signalNumber);

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    int _readFd = -1;
    int _writeFd = -1;
    QSocketNotifier *_notifier = nullptr;
    QList<int> _watched;
};
