#include "TLAdminTool.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/prctl.h>

int main(int argc, char **argv)
{
    // The log tells the writer's role by its process name, read anew for every line: the name must be
    // the tool's before anything can log. Threads started later inherit it.
    prctl(PR_SET_NAME, "Tarnoly Admin", 0, 0, 0);
    QCoreApplication application(argc, argv);
    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    TLAdminTool tool(out, err);
    return tool.run(QCoreApplication::arguments());
}
