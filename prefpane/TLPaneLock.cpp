/*
 * Ties the pane's unlocked state to a marker string in the standard user defaults, and gates
 * setting it on an admin authorization checked for this process and effective user. The authority
 * object is made lazily in isAuthorized and dropped by deAuthorize.
 */
#include "TLPaneLock.h"

#include "foundation/OSKUserDefaults.h"
#include "system/backends/OSKPolkitAuthority.h"

#include <unistd.h>

TLPaneLock::TLPaneLock() = default;
TLPaneLock::~TLPaneLock() = default;

void TLPaneLock::setAuthority(std::unique_ptr<OSKAuthority> authority)
{
    _authRef = std::move(authority);
}

bool TLPaneLock::prefsAreUnlocked() const
{
    const QVariant marker = OSKUserDefaults::standardUserDefaults().objectForKey(lockKey);
    return marker.typeId() == QMetaType::QString && marker.toString() == lockMarker;
}

bool TLPaneLock::isAuthorized()
{
    if (!_authRef)
        _authRef = std::make_unique<OSKPolkitAuthority>();
    return _authRef->isProcessAuthorized(getpid(), geteuid(), adminAction);
}

bool TLPaneLock::authorize()
{
    if (isAuthorized())
        return true;
    // Reached only after isAuthorized, which made _authRef, so it is never null here.
    return _authRef->authorizeProcess(getpid(), geteuid(), adminAction);
}

void TLPaneLock::deAuthorize()
{
    _authRef.reset();
}

bool TLPaneLock::unlockPrefs()
{
    // With the marker already present no authorization is asked for, and the marker is written
    // again.
    if (!prefsAreUnlocked() && !authorize())
        return false;
    OSKUserDefaults &defaults = OSKUserDefaults::standardUserDefaults();
    defaults.setObject(lockMarker, lockKey);
    defaults.synchronize();
    return true;
}

void TLPaneLock::lockPrefs()
{
    OSKUserDefaults &defaults = OSKUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(lockKey);
    defaults.synchronize();
}
