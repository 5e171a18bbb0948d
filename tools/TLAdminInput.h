#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Reads the property-list files that tarnoly-admin hands to the daemon, and says what is wrong with
// one before any of it is sent.
class TLAdminInput
{
public:
    // The schedule of a file whose root is the array of entries, or a dictionary holding it under
    // "Schedule Array" (a whole preferences file). False with `problem` set when the file will not do.
    static bool readScheduleArray(const QString &path, QVariantList *entries, QString *problem);
    // A complete preferences dictionary; its "Schedule Array", when present, must be an array of entries.
    static bool readPreferences(const QString &path, QVariantMap *preferences, QString *problem);

    // A value's property-list type, as a message names it ("an array", "a dictionary", "a string", ...).
    static QString describedType(const QVariant &value);

private:
    static bool readPropertyList(const QString &path, QVariant *value, QString *problem);
    static bool checkEntries(const QVariant &value, QVariantList *entries, QString *problem);
};
