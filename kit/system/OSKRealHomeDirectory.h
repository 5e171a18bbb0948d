#pragma once

#include <QString>

// The home directory of the real user id, from the password database; empty when it has no entry.
// The environment is not consulted, so a root process always gets root's home.
QString RealHomeDirectory();
