/*
 * Checks a property-list file before tarnoly-admin sends any of it. readPropertyList turns a path
 * into a decoded value or a problem text, and the two public readers then check the shape their
 * command needs. Every failure returns false and sets *problem to a phrase that the caller prints
 * after the path. The output parameters are written only on success. describedType supplies the
 * type names used in those phrases.
 */
#include "TLAdminInput.h"

#include "foundation/OSKPropertyList.h"
#include "foundation/TLScheduleKeys.h"

#include <QFile>
#include <QFileInfo>

bool TLAdminInput::readScheduleArray(const QString &path, QVariantList *entries, QString *problem)
{
    QVariant root;
    if (!readPropertyList(path, &root, problem))
        return false;
    // An array root is taken as the entries themselves; a dictionary root is read as a whole
    // preferences file.
    if (root.typeId() == QMetaType::QVariantList)
        return checkEntries(root, entries, problem);
    if (root.typeId() == QMetaType::QVariantMap) {
        const QVariantMap dictionary = root.toMap();
        if (!dictionary.contains(TLScheduleKeys::scheduleArray)) {
            *problem = QStringLiteral("the dictionary holds no \"%1\"").arg(TLScheduleKeys::scheduleArray);
            return false;
        }
        // The key's value goes through the same check, so an integer there reads "\"Schedule
        // Array\" is an integer, not an array".
        return checkEntries(dictionary.value(TLScheduleKeys::scheduleArray), entries, problem);
    }
    *problem = QStringLiteral("the root is %1, not an array of schedule entries or a dictionary holding "
                              "\"%2\"")
                   .arg(describedType(root), TLScheduleKeys::scheduleArray);
    return false;
}

bool TLAdminInput::readPreferences(const QString &path, QVariantMap *preferences, QString *problem)
{
    QVariant root;
    if (!readPropertyList(path, &root, problem))
        return false;
    if (root.typeId() != QMetaType::QVariantMap) {
        *problem = QStringLiteral("the root is %1, not a preferences dictionary").arg(describedType(root));
        return false;
    }
    const QVariantMap dictionary = root.toMap();
    QVariantList entries;
    // The entries are checked only to reject a bad schedule. The dictionary is returned unchanged,
    // and a dictionary without the key is accepted.
    if (dictionary.contains(TLScheduleKeys::scheduleArray) &&
        !checkEntries(dictionary.value(TLScheduleKeys::scheduleArray), &entries, problem))
        return false;
    *preferences = dictionary;
    return true;
}

bool TLAdminInput::readPropertyList(const QString &path, QVariant *value, QString *problem)
{
    const QFileInfo info(path);
    // Existence and folder are checked before opening, so each gets its own message rather than a
    // generic open error.
    if (!info.exists()) {
        *problem = QStringLiteral("no such file");
        return false;
    }
    if (info.isDir()) {
        *problem = QStringLiteral("is a folder, not a file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot be read (%1)").arg(file.errorString());
        return false;
    }
    // One byte past the limit tells a file that is too large from one that just fits.
    const QByteArray data = file.read(OSKPropertyList::maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *problem = QStringLiteral("cannot be read (%1)").arg(file.errorString());
        return false;
    }
    // The limit is shown in whole MiB by shifting 20 bits, which rounds down; for example, 4194304
    // >> 20 = 4.
    if (data.size() > OSKPropertyList::maximumFileSize) {
        *problem = QStringLiteral("is larger than %1 MiB").arg(OSKPropertyList::maximumFileSize >> 20);
        return false;
    }
    const std::optional<QVariant> decoded = OSKPropertyList::fromData(data);
    if (!decoded) {
        *problem = QStringLiteral("is not a property list (XML or binary)");
        return false;
    }
    *value = *decoded;
    return true;
}

bool TLAdminInput::checkEntries(const QVariant &value, QVariantList *entries, QString *problem)
{
    if (value.typeId() != QMetaType::QVariantList) {
        *problem = QStringLiteral("\"%1\" is %2, not an array")
                       .arg(TLScheduleKeys::scheduleArray, describedType(value));
        return false;
    }
    const QVariantList list = value.toList();
    // Entries are counted from 1 in messages, so a string as the second element gives "schedule
    // entry 2 is a string".
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).typeId() != QMetaType::QVariantMap) {
            *problem = QStringLiteral("schedule entry %1 is %2, not a dictionary")
                           .arg(i + 1)
                           .arg(describedType(list.at(i)));
            return false;
        }
    }
    *entries = list;
    return true;
}

QString TLAdminInput::describedType(const QVariant &value)
{
    // LongLong and ULongLong both read as integers, and any type not listed falls to the generic
    // phrase.
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return QStringLiteral("a dictionary");
    case QMetaType::QVariantList:
        return QStringLiteral("an array");
    case QMetaType::QString:
        return QStringLiteral("a string");
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("an integer");
    case QMetaType::Double:
        return QStringLiteral("a real number");
    case QMetaType::Bool:
        return QStringLiteral("a boolean");
    case QMetaType::QDateTime:
        return QStringLiteral("a date");
    case QMetaType::QByteArray:
        return QStringLiteral("a data block");
    default:
        return QStringLiteral("a value of another kind");
    }
}
