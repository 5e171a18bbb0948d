#include "widgets/TLConfiguratorCell.h"

#include "foundation/OSKValueReader.h"
#include "widgets/OSKImageExtensions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The row's layout, in points from the frame's top-left corner.
constexpr int DotLeft = 3;
constexpr int DotBottom = 22;
constexpr int NameLeft = 25;
constexpr int TimeRightMargin = 5;
constexpr int SecondLineTop = 14;
constexpr int ActionBandLeft = 30;
constexpr int ActionBandMargins = 35; // the band runs from x + 30 to x + w - 5
constexpr int SmallFontPixels = 11;

} // namespace

TLConfiguratorCell::TLConfiguratorCell(QObject *parent)
    : QStyledItemDelegate(parent)
{}

void TLConfiguratorCell::setObjectValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap summary = value.toMap();
        _name = summary.value(nameKey).toString();
        _time = summary.value(timeKey).toString();
        _action = summary.value(actionKey).toString();
        // Only exactly 1 turns a flag on: the summary is built from booleans, anything else is foreign.
        _startup = OSKValueReader::isExactlyOne(summary.value(startupKey));
        _wakeup = OSKValueReader::isExactlyOne(summary.value(wakeUpKey));
    }
    _objectValue = value;
}

QString TLConfiguratorCell::dotImageName(bool startup, bool wakeup)
{
    if (startup && wakeup)
        return QStringLiteral("MixedDot.png");
    if (startup)
        return QStringLiteral("StartupDot.png");
    if (wakeup)
        return QStringLiteral("WakeUpDot.png");
    return QStringLiteral("NoneDot.png");
}

QFont TLConfiguratorCell::textFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(SmallFontPixels);
    return font;
}

void TLConfiguratorCell::drawInteriorWithFrame(QPainter *painter, const QRect &frame,
                                               const QPalette &palette) const
{
    if (_objectValue.isNull() || !_objectValue.isValid())
        return;
    const int x = frame.x(), y = frame.y(), w = frame.width();

    // Looked up at every draw, like the texts: nothing is cached between rows.
    const QImage dot =
        OSKImageExtensions::imageNamedInBundleOfInstance(dotImageName(_startup, _wakeup), this);
    painter->save();
    if (!dot.isNull()) {
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setOpacity(1.0);
        painter->drawImage(QPoint(x + DotLeft, y + DotBottom - dot.height()), dot);
    }

    const QFont font = textFont();
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setPen(_enabled ? palette.color(QPalette::Active, QPalette::Text) : QColor(Qt::gray));
    // Texts are placed by their top edge; QPainter places them by their baseline.
    const int firstBaseline = y + metrics.ascent();
    const int secondBaseline = y + SecondLineTop + metrics.ascent();
    painter->drawText(QPoint(x + NameLeft, firstBaseline), _name);
    painter->drawText(QPoint(x + w - TimeRightMargin - metrics.horizontalAdvance(_time), firstBaseline),
                      _time);
    const int actionLeft =
        x + ((w - ActionBandMargins) / 2 + ActionBandLeft) - metrics.horizontalAdvance(_action) / 2;
    painter->drawText(QPoint(actionLeft, secondBaseline), _action);
    painter->restore();
}

void TLConfiguratorCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // The selection and row background come from the style, like the table's other cells.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    // The delegate is shared by every row: the row's value passes through it just for this draw.
    auto *self = const_cast<TLConfiguratorCell *>(this);
    self->setObjectValue(index.data(Qt::DisplayRole));
    drawInteriorWithFrame(painter, option.rect, option.palette);
}

QSize TLConfiguratorCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(200, 28);
}

QWidget *TLConfiguratorCell::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr;
}
