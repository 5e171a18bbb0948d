#pragma once

#include <QString>
#include <QtGlobal>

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
};
