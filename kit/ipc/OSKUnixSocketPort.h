#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

// A named Unix-domain stream socket in the shared socket folder: a server port binds and listens at the
// socket file of a name; a client port designates a peer's socket file by name.
class OSKUnixSocketPort
{
public:
    enum Type : qint64 { Server = 0, Client = 1, Destroyed = -1 };

    ~OSKUnixSocketPort();
    OSKUnixSocketPort(const OSKUnixSocketPort &) = delete;
    OSKUnixSocketPort &operator=(const OSKUnixSocketPort &) = delete;

    // A listening server port at the name's socket file (a stale file is replaced; mode 0666), or nothing.
    static std::unique_ptr<OSKUnixSocketPort> serverWithName(const QString &name);
    // A client port for the name, or nothing (silently) when no socket file exists for it.
    static std::unique_ptr<OSKUnixSocketPort> clientWithName(const QString &name);
    // The process-wide server port "<process name>.<euid>.<3 letters>", made on first use; nothing when
    // it cannot be made (the next call tries again).
    static OSKUnixSocketPort *port();
    // Wipes the socket folder and makes it anew (mode 01777). A root process does it once, through
    // initializeClass(), before its first server port.
    static void clearExistingSockets();
    // Runs once per process before its first server port: a root process (the daemon) clears the folder.
    // Client ports do not run it, so that a root process that only reaches peers leaves theirs alone.
    static void initializeClass();
    // The uid that a name of the socket folder promises to its clients, if it promises one.
    using OwnerPromise = std::function<std::optional<uid_t>(const QString &name)>;
    // Removes, logging each, the files of the socket folder whose owner is not the uid that their name
    // promises: in the sticky folder, only root can free a name that another user took first.
    static void removeSquattedSockets(const OwnerPromise &promise);
    // The socket file of a name, under the install root.
    static QString socketPathForName(const QString &name);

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
