#pragma once

#include "widgets/TLPrefPanePlugIn.h"

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QVariantList>

class OSKHaltwiseAppsModel;

// The editor side of the quit-applications action: the list of applications to quit, in order, each
// with its "Kill" check box; applications come from the open dialog or are dropped on the table.
class OSKHaltwiseEditClass : public TLPrefPanePlugIn
{
    Q_OBJECT
    Q_PROPERTY(QTableView *appsView READ appsView WRITE setAppsView)
    Q_PROPERTY(QPushButton *deleteButton READ deleteButton WRITE setDeleteButton)
    Q_PROPERTY(QPushButton *browseButton MEMBER _browseButton)

public:
    OSKHaltwiseEditClass();
    ~OSKHaltwiseEditClass() override;

    void loadNib() override;
    bool needsWakeUpByDefault() const override;
    QString actionString() const override;
    QVariantMap defaultParameters() const override;
    void fillSetupInterfaceFromParameters() override;
    void fillParametersFromSetupInterface() override;

    QTableView *appsView() const { return _appsView; }
    void setAppsView(QTableView *view) { _appsView = view; }
    QPushButton *deleteButton() const { return _deleteButton; }
    void setDeleteButton(QPushButton *button) { _deleteButton = button; }
    const QVariantList &apps() const { return appsArray; }

    // Becomes the table's model and delegate and lets it take dropped files; once its interface is loaded.
    void awakeFromNib();
    // Adds the application files among the paths, each once, at the end, with "Kill" 0.
    void addApps(const QStringList &paths);

    // The table's data source.
    int numberOfRowsInTableView() const;
    QVariant objectValue(const QString &identifier, int row) const;
    // Toggles the entry's value under the identifier (0 and 1 only); the value handed in is not used.
    void setObjectValue(const QVariant &value, const QString &identifier, int row);
    void tableViewSelectionDidChange();
    // Whether dragged files may be dropped: all of them applications (also when there are none).
    bool validateDrop(const QStringList &paths) const;
    bool acceptDrop(const QStringList &paths);
    void reloadData();

public Q_SLOTS:
    void browse();
    void deleteFile();
    void on_browseButton_clicked() { browse(); }
    void on_deleteButton_clicked() { deleteFile(); }

private:
    QString text(const QString &key) const;

    QPointer<QTableView> _appsView;
    QPointer<QPushButton> _deleteButton;
    QPointer<QPushButton> _browseButton;
    QVariantList appsArray;
    OSKHaltwiseAppsModel *_model = nullptr;
};
