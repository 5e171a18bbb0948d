#pragma once

#include <QString>

#include <memory>

class OSKAuthority;

// The pane's padlock: the marker in the host's user defaults that keeps the pane unlocked from one run
// to the next, and the administrator's authorization asked for before it is set.
class TLPaneLock
{
public:
    static inline const QString lockKey = QStringLiteral("NSDocumentBooo");
    static inline const QString lockMarker = QStringLiteral("<wqnrTb48Kzsu 27>");
    static inline const QString adminAction = QStringLiteral("com.tarnoly.system.privilege.admin");

    TLPaneLock();
    ~TLPaneLock();
    TLPaneLock(const TLPaneLock &) = delete;
    TLPaneLock &operator=(const TLPaneLock &) = delete;

    // Who answers for the administrator; polkit on the system bus unless a test hands another.
    void setAuthority(std::unique_ptr<OSKAuthority> authority);

    // True exactly when the defaults hold the marker; any other value counts as locked.
    bool prefsAreUnlocked() const;
    // Asks for the authorization only when the marker is missing; false, and nothing changed, when it is
    // refused.
    bool unlockPrefs();
    // Removes the marker; the authorization is kept.
    void lockPrefs();

    bool isAuthorized();
    // Lets the desktop ask for an administrator's password when the plain check is not enough.
    bool authorize();
    void deAuthorize();

private:
    // The authorization reference: made on first use, dropped by deAuthorize.
    std::unique_ptr<OSKAuthority> _authRef;
};
