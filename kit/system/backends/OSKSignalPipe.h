#pragma once

#include <QList>
#include <QObject>

#include <signal.h>

class QSocketNotifier;

// Hands process signals to the event loop of the thread that made it: the handler only writes the
// signal's number into a pipe, and a socket notifier reads it there and emits received(). The signal's
// default action (ending the process, for SIGTERM) is replaced while the object lives. The newest object
// receives the signals; its destruction gives them back to the one before it.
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
    int _previousWriteFd = -1;
    QSocketNotifier *_notifier = nullptr;
    struct Watched
    {
        int signalNumber;
        struct sigaction previous;
    };
    QList<Watched> _watched;
};
