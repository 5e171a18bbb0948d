#pragma once

#include <QIcon>

// The product's icon for windows and the about sheet: the installed theme's "tarnoly" icon where there is
// one, otherwise the same clock face drawn here, so that a staged or uninstalled copy still shows it.
class TLProductIcon
{
public:
    static QIcon icon();
};
