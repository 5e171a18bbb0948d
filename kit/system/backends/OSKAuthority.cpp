/*
 * Default answers for an authority that cannot ask anyone: authorizing is the plain check, and the
 * non-blocking check calls back before returning, through whichever virtual blocking call matches
 * allowInteraction.
 */
#include "system/backends/OSKAuthority.h"

OSKAuthority::~OSKAuthority() = default;

bool OSKAuthority::authorizeProcess(qint64 pid, qint64 uid, const QString &action)
{
    return isProcessAuthorized(pid, uid, action);
}

void OSKAuthority::checkProcess(qint64 pid, qint64 uid, const QString &action, bool allowInteraction,
                                const std::function<void(bool)> &answer)
{
    answer(allowInteraction ? authorizeProcess(pid, uid, action) : isProcessAuthorized(pid, uid, action));
}
