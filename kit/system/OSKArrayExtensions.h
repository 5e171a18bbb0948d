#pragma once

#include <QStringList>
#include <QVariantList>

// Reordering of list elements, as a table does when a row is dragged to a new place.
class OSKArrayExtensions
{
public:
    // Moves object so that it stands in front of the element that stood at index before the move (at
    // the end when index is the count). Every element equal to object is removed and object is
    // inserted once; an object that was not in the list is simply inserted. Nothing changes when the
    // object's first occurrence already is at index. An index past the end appends.
    static void moveObject(QVariantList &array, const QVariant &object, quint32 index);
    static void moveObject(QStringList &array, const QString &object, quint32 index);
};
