#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// Whose session the daemon sent each occurrence's warning and action to, so that what comes back from a
// session about an occurrence (a Cancel, an action handed back to root) is taken from that user alone.
class TLSessionRequests
{
public:
    // How long after asking an agent to act the daemon takes that action handed back: the agent hands
    // it back at once, but its worker may wait behind a slow one.
    static constexpr int handBackMs = 30000;

    // `occurrence` names the occurrence as requests do; the users are those whose agents took its
    // warning and its action, if any did.
    void remember(const QString &occurrence, const QDateTime &date, std::optional<uint> warnedUser,
                  std::optional<uint> askedToActUser, const QDateTime &now);
    // A Cancel may come until shortly after the occurrence's date.
    bool wasWarned(const QString &occurrence, qint64 uid, const QDateTime &now) const;
    // An action may come back shortly after it was asked for, once: the caller forgets it when taken.
    bool wasAskedToAct(const QString &occurrence, qint64 uid, const QDateTime &now) const;
    void forgetActRequest(const QString &occurrence);

private:
    struct Sent
    {
        uint uid = 0;
        QDateTime until;
    };
    static bool holds(const QHash<QString, Sent> &sent, const QString &occurrence, qint64 uid,
                      const QDateTime &now);

    QHash<QString, Sent> _warned;
    QHash<QString, Sent> _actRequests;
};
