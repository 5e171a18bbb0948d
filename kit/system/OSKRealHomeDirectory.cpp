/*
 * Reads the real user's home from the password database, growing the lookup buffer until the entry
 * fits.
 */
#include "system/OSKRealHomeDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString RealHomeDirectory()
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // ERANGE means the buffer was too small, so doubling retries until it fits.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir)
        return {};
    return QString::fromUtf8(found->pw_dir);
}
