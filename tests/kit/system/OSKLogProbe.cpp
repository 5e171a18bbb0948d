// Logs its arguments through OSKLog, so that tests can log under any process name (run through a link
// of that name).
#include "system/OSKLog.h"

#include <QString>

int main(int argc, char **argv)
{
    const int repeat = argc > 2 ? QString::fromUtf8(argv[2]).toInt() : 1;
    for (int i = 0; i < repeat; ++i)
        OSKLog("%s", argc > 1 ? argv[1] : "");
    return 0;
}
