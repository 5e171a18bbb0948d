#pragma once

#include <QString>

class QWidget;

// Makes the Kit's widgets that an interface file names by class (OSKButton, OSKProgressIndicator,
// OSKTableView, OSKWindow, OSKBezelWindow, OSKBezelView); nothing for any other class. A window made this
// way gets what windows from interface files get (awakeFromNib).
QWidget *OSKCreateKitWidget(const QString &className, QWidget *parent, const QString &name);
