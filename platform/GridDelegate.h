#pragma once

#include <QStyledItemDelegate>

namespace Platform {

// Draws the cells a plain item delegate cannot: the centred check box,
// the picture, the progress bar, and the row lines of grids that show
// horizontal lines only. Text cells go to QStyledItemDelegate.
class GridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit GridDelegate(QObject *parent = nullptr);

    void setHorizontalLines(bool on) { m_horizontalLines = on; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The rectangle of a check box centred in its cell.
    static QRect checkBoxRect(const QStyleOptionViewItem &option);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const;
    void paintCheckBox(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const;
    void paintPicture(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const;
    void paintProgress(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const;

    bool m_horizontalLines = false;
};

} // namespace Platform
