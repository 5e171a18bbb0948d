#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Who decides whether a local process may perform an administrator's action on this platform.
class OSKAuthority
{
public:
    virtual ~OSKAuthority();
    // Whether the process is authorized for the action as things stand, without asking anyone for a
    // password: a check that would need an authentication answers false.
    virtual bool isProcessAuthorized(qint64 pid, qint64 uid, const QString &action) = 0;
    // The same, letting the desktop's authentication agent ask the user for a password where the
    // action's rules want one. An authority that cannot ask anyone answers as the check does.
    virtual bool authorizeProcess(qint64 pid, qint64 uid, const QString &action);
    // Either of the above without waiting: `answer` is called once, on the calling thread, now or once
    // the authority has answered (which, with a person typing a password, may take minutes). The
    // default answers at once through the blocking calls.
    virtual void checkProcess(qint64 pid, qint64 uid, const QString &action, bool allowInteraction,
                              const std::function<void(bool)> &answer);
};
