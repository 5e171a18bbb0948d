#pragma once

#include <QString>

#include <memory>

#include <sys/types.h>

// A named Unix-domain stream socket: a server port binds and listens at the socket file of a name in a
// folder that only its own user can write; a client port designates a peer's socket file there.
class OSKUnixSocketPort
{
public:
    enum Type : qint64 { Server = 0, Client = 1, Destroyed = -1 };

    ~OSKUnixSocketPort();
    OSKUnixSocketPort(const OSKUnixSocketPort &) = delete;
    OSKUnixSocketPort &operator=(const OSKUnixSocketPort &) = delete;

    // The daemon's folder: root's, mode 0755, so every user reaches it and nobody else creates a name.
    static QString systemFolder();
    // User U's folder inside U's runtime folder: U's alone, mode 0700.
    static QString userFolder(uid_t uid);
    // Where a process of this euid publishes a name of its own: root in the system folder, any other
    // user in their runtime folder.
    static QString ownFolder();

    // A listening server port at the name's socket file in `folder` (a stale file is replaced; mode
    // 0666), or nothing. The folder is made when missing and refused, with one log line, when it is not
    // this process's user's or when others can write it (or, for a user folder, its runtime folder).
    static std::unique_ptr<OSKUnixSocketPort> serverWithName(const QString &folder, const QString &name);
    // A client port for the name in `folder`, or nothing (silently) when no socket file exists there.
    static std::unique_ptr<OSKUnixSocketPort> clientWithName(const QString &folder, const QString &name);
    // The process-wide server port "<process name>.<euid>.<3 letters>" in ownFolder(), made on first
    // use; nothing when it cannot be made (the next call tries again).
    static OSKUnixSocketPort *port();
    // Makes the system folder when it is missing and empties it of the sockets of processes gone with an
    // earlier daemon; a folder that is not this process's user's alone is left untouched. A root process
    // does it once, through initializeClass(), before its first server port.
    static void clearExistingSockets();
    // Runs once per process before its first server port: a root process (the daemon) clears the folder.
    // Client ports do not run it, so that a root process that only reaches peers leaves theirs alone.
    static void initializeClass();
    // The socket file of a name in a folder.
    static QString socketPath(const QString &folder, const QString &name);

    bool isValid() const;
    // Closes the socket; the socket file is left where it is.
    void invalidate();
    Type type() const { return _type; }
    // The socket path, recorded on client ports only.
    QString portName() const { return _portName; }
    QString description() const;
    // The listening descriptor of a server port (-1 otherwise); it stays owned by the port.
    int descriptor() const { return _descriptor; }

private:
    OSKUnixSocketPort() = default;

    QString _portName;
    Type _type = Server;
    int _descriptor = -1;
    bool _valid = false;
};
