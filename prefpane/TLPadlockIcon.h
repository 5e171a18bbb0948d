#pragma once

#include <QColor>
#include <QIcon>

// The padlock drawn in the button's text colour, so that it follows the desktop's light or dark theme:
// closed while the button is off, open while it is on.
class TLPadlockIcon
{
public:
    static QIcon icon(const QColor &color);
};
