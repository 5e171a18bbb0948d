/*
 * Keeps one process-wide table from a class's type index to the traits recorded when it
 * registered. Registration fills it during static initialisation; the loaders read it. A mutex
 * guards each access.
 */
#include "plugins/TLPlugInClass.h"

#include <QMutex>

#include <unordered_map>

namespace {

struct TraitsTable
{
    QMutex lock;
    std::unordered_map<std::type_index, TLPlugInClassTraits> traits;
};

TraitsTable &table()
{
    // Code objects register during their static initialisation, in any order.
    static TraitsTable instance;
    return instance;
}

} // namespace

bool TLPlugInClass::add(std::type_index type, const TLPlugInClassTraits &traits)
{
    TraitsTable &t = table();
    QMutexLocker locker(&t.lock);
    // Registering the same type again replaces its earlier traits.
    t.traits.insert_or_assign(type, traits);
    return true;
}

std::optional<TLPlugInClassTraits> TLPlugInClass::traitsOf(const OSKClass &pluginClass)
{
    TraitsTable &t = table();
    QMutexLocker locker(&t.lock);
    const auto found = t.traits.find(pluginClass.type);
    if (found == t.traits.end())
        return std::nullopt;
    return found->second;
}
