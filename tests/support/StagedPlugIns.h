#pragma once

#include "TemporaryRoot.h"

#include <QString>
#include <QStringList>

// Copies of built plug-in bundles in a test's root, where the daemon and the agent look for plug-ins.
class StagedPlugIns
{
public:
    // Copies a bundle folder to `destination`, making the folders above it; false (with a warning saying
    // why) when anything could not be copied.
    static bool copy(const QString &bundle, const QString &destination);
    // Copies each bundle under its own file name into the root's plug-ins folder, beside what it holds.
    static bool add(const TemporaryRoot &root, const QStringList &bundles);
    // The same, into a plug-ins folder emptied first, so that these bundles are all the daemon loads.
    static bool replace(const TemporaryRoot &root, const QStringList &bundles);
};
