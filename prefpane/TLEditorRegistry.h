#pragma once

#include "TLActionCatalog.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class TLPlugInProtocol;
class TLPrefPanePlugInProtocol;

// The editors of the action plug-ins that the pane offers, by identifier and by display name. Editors
// are shared: the table's summaries and the edit sheet both set their parameters.
class TLEditorRegistry : public TLActionCatalog
{
public:
    // The editor of one action plug-in, with both faces the pane uses.
    struct Editor
    {
        QObject *object = nullptr;
        TLPlugInProtocol *plugIn = nullptr;
        TLPrefPanePlugInProtocol *prefPane = nullptr;
    };

    TLEditorRegistry();
    ~TLEditorRegistry() override;
    TLEditorRegistry(const TLEditorRegistry &) = delete;
    TLEditorRegistry &operator=(const TLEditorRegistry &) = delete;

    // Replaces the registry with the editors of the folder's plug-ins; the first found for an identifier
    // wins, and an editor without display name is left out.
    void loadModules(const QString &folder);
    // Lets every editor class of the folders' plug-ins end its class-wide state, then empties the registry.
    void unloadModules(const QStringList &folders);

    std::optional<Editor> editorForIdentifier(const QString &identifier) const;
    std::optional<Editor> editorNamed(const QString &name) const;
    QStringList registeredIdentifiers() const;
    // The display names of the base actions, or of the others, in the registry's order.
    QStringList pluginNames(bool baseModules) const;
    // Every editor back to its defaults, or to no parameters at all.
    void setParametersOfEveryEditor(bool defaults);

    // TLActionCatalog
    bool hasAction(const QString &identifier) const override;
    std::optional<QVariantMap> defaultParametersFor(const QString &identifier) const override;

private:
    // Identifier to editor; the map's order is the registry's enumeration order.
    std::map<QString, std::unique_ptr<QObject>> _plugins;
    QMap<QString, QString> _pluginNames; // display name to identifier
};
