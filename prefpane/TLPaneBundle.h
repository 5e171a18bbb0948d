#pragma once

#include <QString>

class OSKBundle;

// The bundle "Tarnoly.prefPane" that holds this code: its interface files, texts, images and built-in
// plug-ins. Found from the code object itself, so that every piece of the pane reaches the same bundle.
class TLPaneBundle
{
public:
    // Nothing when the code was not loaded from a bundle.
    static OSKBundle *bundle();
    static QString builtInPlugInsPath();
    // The text of the pane's string table for the key, or the key itself.
    static QString localized(const QString &key);
};
