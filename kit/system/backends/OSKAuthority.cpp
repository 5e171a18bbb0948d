#include "system/backends/OSKAuthority.h"

OSKAuthority::~OSKAuthority() = default;

bool OSKAuthority::authorizeProcess(qint64 pid, qint64 uid, const QString &action)
{
    return isProcessAuthorized(pid, uid, action);
}
