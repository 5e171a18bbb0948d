/*
 * Copies built plug-in bundle folders into a test root's plug-ins folder, either beside what is
 * already there or into a folder that has been emptied first.
 */
#include "StagedPlugIns.h"

#include "foundation/OSKPaths.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

bool StagedPlugIns::copy(const QString &bundle, const QString &destination)
{
    std::error_code error;
    // If making the parent folders fails, the copy is skipped; either failure is reported once,
    // with the system's message.
    std::filesystem::create_directories(QFileInfo(destination).absolutePath().toStdString(), error);
    if (!error)
        std::filesystem::copy(bundle.toStdString(), destination.toStdString(),
                              std::filesystem::copy_options::recursive, error);
    if (error)
        qWarning("copying %s to %s failed: %s", qPrintable(bundle), qPrintable(destination),
                 error.message().c_str());
    return !error;
}

bool StagedPlugIns::add(const TemporaryRoot &root, const QStringList &bundles)
{
    const QString folder = root.file(OSKPaths::plugInsFolder);
    // Stops at the first bundle that fails, leaving the bundles copied before it in place.
    for (const QString &bundle : bundles)
        if (!copy(bundle, folder + QLatin1Char('/') + QFileInfo(bundle).fileName()))
            return false;
    return true;
}

bool StagedPlugIns::replace(const TemporaryRoot &root, const QStringList &bundles)
{
    // Removes the whole folder and then makes it again empty; a missing folder is no error here.
    QDir(root.file(OSKPaths::plugInsFolder)).removeRecursively();
    return QDir().mkpath(root.file(OSKPaths::plugInsFolder)) && add(root, bundles);
}
