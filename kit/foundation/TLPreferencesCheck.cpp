/*
 * Decides whether a preferences dictionary may be written, and gives a one-line reason when it may
 * not. refusal first walks the whole tree to bound its depth and its count of values. It then
 * checks each top-level key: the schedule array goes through checkEntries and checkEntry, and any
 * other key must be a known scalar key holding a scalar. Last, the encoded size is bounded. Each
 * step stops at the first failure, which refuse stores in _refusal for refusal to return. A fresh
 * check object per call keeps the value counter from carrying over between calls.
 */
#include "foundation/TLPreferencesCheck.h"

#include "foundation/OSKPropertyList.h"
#include "foundation/TLScheduleKeys.h"

#include <QSet>

namespace {

// The readers take numbers and strings alike (a string by its leading digits); nothing else is a scalar.
bool isScalar(const QVariant &value)
{
    // Only these stored types pass; a float, a short, a char, a date or data does not.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

const QSet<QString> &scalarTopKeys()
{
    static const QSet<QString> keys{
        TLScheduleKeys::checkUpdates, TLScheduleKeys::checkUpdatesFrequency, TLScheduleKeys::showInMenuBar,
        TLScheduleKeys::enableNetworkAdministration, TLScheduleKeys::prefsVersion};
    return keys;
}

const QSet<QString> &scalarEntryKeys()
{
    // The day keys come from a list, so the set is built once, by a lambda, on first use.
    static const QSet<QString> keys = [] {
        QSet<QString> all{TLScheduleKeys::isEnabled, TLScheduleKeys::actionHour,
                          TLScheduleKeys::actionMinute};
        for (const QString &day : TLScheduleKeys::daysFromMonday)
            all.insert(day);
        return all;
    }();
    return keys;
}

const QSet<QString> &scalarParameterKeys()
{
    static const QSet<QString> keys{TLScheduleKeys::alert, TLScheduleKeys::delayBeforeAlert,
                                    TLScheduleKeys::needsWakeUp, TLScheduleKeys::needsStartup};
    return keys;
}

QString quoted(const QString &key)
{
    // Wraps a key in double quotes for the refusal texts.
    return QLatin1Char('"') + key + QLatin1Char('"');
}

} // namespace

std::optional<QString> TLPreferencesCheck::refusal(const QVariantMap &preferences)
{
    TLPreferencesCheck check;
    // The shape first: a deep or huge value is refused before it is walked key by key or encoded.
    if (!check.walk(preferences, 1))
        return check._refusal;
    // QVariantMap iterates in key order, so when several keys are wrong the reason names the first
    // one by sort order.
    for (auto item = preferences.begin(); item != preferences.end(); ++item) {
        if (item.key() == TLScheduleKeys::scheduleArray) {
            if (!check.checkEntries(item.value()))
                return check._refusal;
        } else if (!scalarTopKeys().contains(item.key())) {
            return QStringLiteral("cle inconnue : %1").arg(quoted(item.key()));
        } else if (!isScalar(item.value())) {
            return QStringLiteral("%1 n'est ni un nombre ni un texte").arg(quoted(item.key()));
        }
    }
    // An empty result is taken as a dictionary the encoder could not write.
    const QByteArray written = OSKPropertyList::toData(preferences);
    if (written.isEmpty())
        return QStringLiteral("valeur impossible a ecrire");
    // The limit is 1048576 bytes; a dictionary of exactly that size passes.
    if (written.size() > maximumWrittenSize)
        return QStringLiteral("%1 octets une fois ecrit, plus de %2")
            .arg(written.size())
            .arg(maximumWrittenSize);
    return std::nullopt;
}

bool TLPreferencesCheck::checkEntries(const QVariant &value)
{
    // Any other type under the schedule key, a map included, is refused before its elements are
    // looked at.
    if (value.typeId() != QMetaType::QVariantList)
        return refuse(QStringLiteral("%1 n'est pas une liste").arg(quoted(TLScheduleKeys::scheduleArray)));
    const QVariantList entries = value.toList();
    if (entries.size() > maximumEntries)
        return refuse(QStringLiteral("%1 entrees, plus de %2").arg(entries.size()).arg(maximumEntries));
    // Entries are checked in order and the first bad one ends the check; checkEntry numbers them
    // from 1 in its message.
    for (qsizetype index = 0; index < entries.size(); ++index)
        if (!checkEntry(index, entries.at(index)))
            return false;
    return true;
}

bool TLPreferencesCheck::checkEntry(qsizetype index, const QVariant &value)
{
    const QString entry = QStringLiteral("entree %1 : ").arg(index + 1);
    if (value.typeId() != QMetaType::QVariantMap)
        return refuse(entry + QStringLiteral("pas un dictionnaire"));
    const QVariantMap map = value.toMap();
    for (auto item = map.begin(); item != map.end(); ++item) {
        const QString &key = item.key();
        // The action type must be text and the parameters a map whose common keys hold scalars.
        // Other parameter keys pass unchecked because they belong to plug-ins; the earlier walk
        // has already bounded their nesting and count.
        if (key == TLScheduleKeys::actionType) {
            if (item.value().typeId() != QMetaType::QString)
                return refuse(entry + QStringLiteral("%1 n'est pas un texte").arg(quoted(key)));
        } else if (key == TLScheduleKeys::actionParameters) {
            if (item.value().typeId() != QMetaType::QVariantMap)
                return refuse(entry + QStringLiteral("%1 n'est pas un dictionnaire").arg(quoted(key)));
            const QVariantMap parameters = item.value().toMap();
            for (const QString &common : scalarParameterKeys())
                if (parameters.contains(common) && !isScalar(parameters.value(common)))
                    return refuse(entry +
                                  QStringLiteral("%1 n'est ni un nombre ni un texte").arg(quoted(common)));
        } else if (!scalarEntryKeys().contains(key)) {
            // Any key besides the enabled flag, the hour, the minute and the seven day keys is
            // refused, so one misspelt key fails the whole dictionary.
            return refuse(entry + QStringLiteral("cle inconnue : %1").arg(quoted(key)));
        } else if (!isScalar(item.value())) {
            return refuse(entry + QStringLiteral("%1 n'est ni un nombre ni un texte").arg(quoted(key)));
        }
    }
    return true;
}

bool TLPreferencesCheck::walk(const QVariant &value, int depth)
{
    // Every value counts, containers included: a root map holding two numbers counts three.
    if (++_values > maximumValues)
        return refuse(QStringLiteral("plus de %1 valeurs").arg(maximumValues));
    const bool isList = value.typeId() == QMetaType::QVariantList;
    const bool isMap = value.typeId() == QMetaType::QVariantMap;
    // Scalars end the walk at any depth; only containers are bound by maximumDepth.
    if (!isList && !isMap)
        return true;
    // The root is depth 1, the schedule list 2, an entry 3, its parameters 4 and a list inside
    // them 5; a container at depth 9 is refused.
    if (depth > maximumDepth)
        return refuse(QStringLiteral("imbrication de plus de %1 niveaux").arg(maximumDepth));
    // Only a map's values are walked and counted, not its keys.
    const QVariantList items = isList ? value.toList() : value.toMap().values();
    for (const QVariant &item : items)
        if (!walk(item, depth + 1))
            return false;
    return true;
}

bool TLPreferencesCheck::refuse(QString why)
{
    // Returns false so that a check can end with return refuse(...); a later reason replaces an
    // earlier one.
    _refusal = std::move(why);
    return false;
}
