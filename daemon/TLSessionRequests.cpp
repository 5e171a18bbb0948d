/*
 * Records, for each occurrence name, which uid got its warning and which uid was asked to act,
 * each with an expiry. remember prunes expired records from both tables before it adds any. The
 * queries accept only the recorded uid, up to and including the expiry.
 */
#include "TLSessionRequests.h"

void TLSessionRequests::remember(const QString &occurrence, const QDateTime &date,
                                 std::optional<uint> warnedUser, std::optional<uint> askedToActUser,
                                 const QDateTime &now)
{
    // Pruning happens only here, so each table holds live records plus any added since the last
    // call.
    for (QHash<QString, Sent> *sent : {&_warned, &_actRequests})
        for (auto it = sent->begin(); it != sent->end();)
            it = it->until < now ? sent->erase(it) : std::next(it);
    // A warning expires handBackMs after the occurrence's own date and replaces any earlier one; a
    // date of 12:00:00 holds until 12:00:30.
    if (warnedUser)
        _warned.insert(occurrence, {*warnedUser, date.addMSecs(handBackMs)});
    // Asked once: a later note of the same request must not lengthen its time.
    if (askedToActUser && !_actRequests.contains(occurrence))
        _actRequests.insert(occurrence, {*askedToActUser, now.addMSecs(handBackMs)});
}

bool TLSessionRequests::wasWarned(const QString &occurrence, qint64 uid, const QDateTime &now) const
{
    return holds(_warned, occurrence, uid, now);
}

bool TLSessionRequests::wasAskedToAct(const QString &occurrence, qint64 uid, const QDateTime &now) const
{
    return holds(_actRequests, occurrence, uid, now);
}

void TLSessionRequests::forgetActRequest(const QString &occurrence)
{
    _actRequests.remove(occurrence);
}

bool TLSessionRequests::holds(const QHash<QString, Sent> &sent, const QString &occurrence, qint64 uid,
                              const QDateTime &now)
{
    const auto found = sent.constFind(occurrence);
    // Because the comparison is made as qint64, a negative uid from the caller never matches a
    // stored uid.
    return found != sent.cend() && qint64(found->uid) == uid && now <= found->until;
}
