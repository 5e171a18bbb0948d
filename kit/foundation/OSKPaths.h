#pragma once

#include <QString>

// The system's fixed paths, each as it reads on an installed machine, and their resolution under the
// install root ("/", or the folder that TARNOLY_ROOT names). The paths come from paths.table beside this
// file, their one source: the build turns each row into a member here.
class OSKPaths
{
public:
    // static inline const QString <name> for every row of the table, processTable among them: the running
    // kernel's process table, read as it stands and never resolved under the install root.
#include "OSKPathsTable.inc"

    // The install root, without a trailing slash: empty for "/".
    static QString root();
    // An absolute system path as it lies under the install root.
    static QString resolve(const QString &systemPath);
};
