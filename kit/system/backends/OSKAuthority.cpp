#include "system/backends/OSKAuthority.h"

OSKAuthority::~OSKAuthority() = default;
