/*
 * Paints the grid's cells by the column kind the GridModel reports for each index: check boxes,
 * pictures and progress bars are drawn here, and every other kind goes to the styled delegate.
 * sizeHint follows the same split, and bestFitColumn in Grid measures widths through it.
 * editorEvent turns a click or Space on a check box into a setData on the model. With horizontal
 * lines on, paint adds a line under each cell after its content.
 */
#include "platform/GridDelegate.h"

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "platform/GridModel.h"

namespace Platform {
namespace {

constexpr int kPictureMargin = 1;
constexpr int kBarHeight = 20;
constexpr int kBarRadius = 5;
const QColor kBarColor(255, 0, 255); // fuchsia

GridColumnKind kindOf(const QModelIndex &index)
{
    // Indexes from any other model are treated as Text and reach the styled delegate.
    const auto *model = qobject_cast<const GridModel *>(index.model());
    return model ? model->kind(index.column()) : GridColumnKind::Text;
}

const QWidget *widgetOf(const QStyleOptionViewItem &option)
{
    return option.widget;
}

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    // Without a widget in the option, the application style draws.
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

GridDelegate::GridDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// Takes the style's natural check-indicator size and centres it in the cell; paintCheckBox draws
// there and editorEvent hit-tests the same rectangle, so a click counts exactly where the box is
// shown.
QRect GridDelegate::checkBoxRect(const QStyleOptionViewItem &option)
{
    QStyleOptionViewItem probe = option;
    probe.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect natural =
        styleOf(option)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &probe, widgetOf(option));
    QRect r(QPoint(0, 0), natural.size());
    r.moveCenter(option.rect.center());
    return r;
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    switch (kindOf(index)) {
    case GridColumnKind::CheckBox:
        paintCheckBox(painter, option, index);
        break;
    case GridColumnKind::Picture:
        paintPicture(painter, option, index);
        break;
    case GridColumnKind::Progress:
        paintProgress(painter, option, index);
        break;
    default:
        QStyledItemDelegate::paint(painter, option, index);
        break;
    }
    if (m_horizontalLines) {
        // The style's grid-line colour hint is read as an RGBA value and drawn along the cell's
        // bottom edge, after the content so nothing paints over it.
        const int gridHint = styleOf(option)->styleHint(QStyle::SH_Table_GridLineColor, &option, widgetOf(option));
        painter->save();
        painter->setPen(QColor::fromRgba(static_cast<QRgb>(gridHint)));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
}

// Selection, background colour and focus frame, without text or check mark.
void GridDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // Fills the full style option, then removes text, check and decoration, so the style draws
    // only selection, background and focus.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay
                      | QStyleOptionViewItem::HasDecoration);
    styleOf(option)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widgetOf(option));
}

void GridDelegate::paintCheckBox(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    QStyleOptionViewItem opt = option;
    opt.rect = checkBoxRect(option);
    // The focus frame is left off the box itself; paintBackground already draws it for the cell.
    opt.state &= ~QStyle::State_HasFocus;
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    opt.state |= checked ? QStyle::State_On : QStyle::State_Off;
    styleOf(option)->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &opt, painter, widgetOf(option));
}

void GridDelegate::paintPicture(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const QPixmap picture = index.data(GridModel::PictureRole).value<QPixmap>();
    if (picture.isNull())
        return;
    const QRect box = option.rect.adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
    if (box.isEmpty())
        return;
    QPixmap shown = picture;
    const QSize natural = picture.deviceIndependentSize().toSize();
    QSize target = natural;
    // Pictures are only shrunk, never enlarged; e.g. a 300x100 picture in a 100x51 cell gets a
    // 98x49 box and is scaled to 98x32, then centred.
    if (natural.width() > box.width() || natural.height() > box.height()) {
        // A cover picture larger than the cell is shrunk once per size and kept.
        target = natural.scaled(box.size(), Qt::KeepAspectRatio);
        // The key combines the picture's cache key and the target size, so each picture keeps one
        // scaled copy per size.
        const QString key = QStringLiteral("sorvane-grid-%1-%2x%3")
                                .arg(picture.cacheKey())
                                .arg(target.width())
                                .arg(target.height());
        if (!QPixmapCache::find(key, &shown)) {
            const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            // Scaled to the target times the device pixel ratio and tagged with that ratio, so it
            // stays sharp on dense screens while drawn at the target size.
            shown = picture.scaled(target * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            shown.setDevicePixelRatio(dpr);
            QPixmapCache::insert(key, shown);
        }
    }
    QRect place(QPoint(0, 0), target);
    place.moveCenter(box.center());
    painter->drawPixmap(place, shown);
}

void GridDelegate::paintProgress(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    // Values outside 0..100 are clamped; 0 draws only the background.
    const int percent = std::clamp(index.data(GridModel::ProgressRole).toInt(), 0, 100);
    if (percent == 0)
        return;
    const QRect track = option.rect.adjusted(2, 0, -2, 0);
    const int height = std::min(kBarHeight, option.rect.height() - 2);
    if (track.width() <= 0 || height <= 0)
        return;
    // The bar is centred vertically, and its width is its share of the track, at least 1 pixel. In
    // a 100x51 cell the track is 96 wide, so 50% gives 48 pixels and a 20-pixel bar starting 15
    // pixels below the cell top.
    QRect bar(track.left(), option.rect.top() + (option.rect.height() - height) / 2,
              std::max(1, track.width() * percent / 100), height);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Lit from above: a light band near the top fading into the bar's colour.
    QLinearGradient cylinder(bar.topLeft(), bar.bottomLeft());
    cylinder.setColorAt(0.0, kBarColor.darker(130));
    cylinder.setColorAt(0.3, kBarColor.lighter(160));
    cylinder.setColorAt(0.6, kBarColor);
    cylinder.setColorAt(1.0, kBarColor.darker(150));
    painter->setPen(QPen(kBarColor.darker(170), 1));
    painter->setBrush(cylinder);
    // Capping the radius at half the width keeps very short bars valid rounded shapes; the
    // half-pixel inset puts the 1-pixel pen on pixel boundaries.
    const qreal radius = std::min<qreal>(kBarRadius, bar.width() / 2.0);
    painter->drawRoundedRect(QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // The value keeps the plain text colour: a row coloured like the bar
    // would hide it.
    const QPalette::ColorRole role =
        (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->setPen(option.palette.color(QPalette::Active, role));
    painter->setFont(option.font);
    // The percentage is centred over the whole track, not only the filled part.
    painter->drawText(QRect(track.left(), bar.top(), track.width(), bar.height()), Qt::AlignCenter,
                      QStringLiteral("%1%").arg(percent));
    painter->restore();
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    switch (kindOf(index)) {
    case GridColumnKind::CheckBox:
        // Adds 8 pixels across and 4 down around the indicator.
        return checkBoxRect(option).size() + QSize(8, 4);
    case GridColumnKind::Picture: {
        const QPixmap picture = index.data(GridModel::PictureRole).value<QPixmap>();
        // A null pixmap gives only the 2-pixel margins.
        return picture.deviceIndependentSize().toSize() + QSize(2 * kPictureMargin, 2 * kPictureMargin);
    }
    case GridColumnKind::Progress:
        // Wide enough for "100%" plus 8 pixels, and tall enough for the bar plus 2.
        return {option.fontMetrics.horizontalAdvance(QStringLiteral("100%")) + 8, kBarHeight + 2};
    default:
        return QStyledItemDelegate::sizeHint(option, index);
    }
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    // Only enabled, user-checkable check-box cells are handled; every other case returns false and
    // goes on to the view.
    if (kindOf(index) != GridColumnKind::CheckBox || !(index.flags() & Qt::ItemIsUserCheckable)
        || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only left clicks inside the drawn box count.
        if (mouse->button() != Qt::LeftButton || !checkBoxRect(option).contains(mouse->position().toPoint()))
            return false;
        // The press is swallowed so a click on the box does not also start a drag.
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // Flips the current state through setData and returns its result, so the model decides whether
    // the toggle took.
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace Platform
