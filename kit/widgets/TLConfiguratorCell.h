#pragma once

#include <QStyledItemDelegate>

// Paints the summary of a schedule entry in the schedule table's "Infos" column: the power dot, the
// action's name, its time right-aligned, and the description of its settings centred on a second line.
// Display only: it never edits. The value it paints is the summary map ("Name", "Time", "Action",
// "Startup", "Wake Up") that the table gives for the row; a null value paints nothing.
class TLConfiguratorCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static inline const QString nameKey = QStringLiteral("Name");
    static inline const QString timeKey = QStringLiteral("Time");
    static inline const QString actionKey = QStringLiteral("Action");
    static inline const QString startupKey = QStringLiteral("Startup");
    static inline const QString wakeUpKey = QStringLiteral("Wake Up");

    explicit TLConfiguratorCell(QObject *parent = nullptr);

    // Takes the fields from a summary map; any other value leaves them as they were.
    void setObjectValue(const QVariant &value);
    QVariant objectValue() const { return _objectValue; }
    QString name() const { return _name; }
    QString time() const { return _time; }
    QString action() const { return _action; }
    bool startup() const { return _startup; }
    bool wakeup() const { return _wakeup; }

    // A disabled cell (the pane is locked) paints in gray.
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    // Paints the current fields into the frame; `painter` draws in the table's coordinates.
    void drawInteriorWithFrame(QPainter *painter, const QRect &frame, const QPalette &palette) const;

    // The file name of the dot for the two flags.
    static QString dotImageName(bool startup, bool wakeup);
    // The font of all three texts: the application's family at the small control size.
    static QFont textFont();

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    QVariant _objectValue;
    QString _name;
    QString _time;
    QString _action;
    bool _startup = false;
    bool _wakeup = false;
    bool _enabled = true;
};
