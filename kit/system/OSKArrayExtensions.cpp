#include "system/OSKArrayExtensions.h"

#include <algorithm>

namespace {

template<typename T> void moveInList(QList<T> &array, const T &object, quint32 index)
{
    // An absent object is never "already there", whatever the index, so it is always inserted.
    if (array.indexOf(object) == qsizetype(index))
        return;

    // object may be an element of array itself, which the removal below would destroy.
    const T moved = object; // NOLINT(performance-unnecessary-copy-initialization): see above
    // Every removed copy that stood in front of the target brings the target one place forward.
    const qsizetype front = std::min(qsizetype(index), array.size());
    const qsizetype removedInFront = std::count(array.cbegin(), array.cbegin() + front, moved);
    array.removeAll(moved);
    array.insert(std::min(qsizetype(index) - removedInFront, array.size()), moved);
}

} // namespace

void OSKArrayExtensions::moveObject(QVariantList &array, const QVariant &object, quint32 index)
{
    moveInList(array, object, index);
}

void OSKArrayExtensions::moveObject(QStringList &array, const QString &object, quint32 index)
{
    moveInList(array, object, index);
}
