#pragma once

#include <QHash>
#include <QHeaderView>
#include <QMap>

// The merge tab's header: a check box before every column's title, ticking the column for merging.
class CheckBoxHeaderMerge : public QHeaderView {
    Q_OBJECT
public:
    explicit CheckBoxHeaderMerge(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    bool isChecked(int section) const;
    // Forgets every tick; for a newly loaded file.
    void clear_checks();
    // The check box's square of a section, in the header's coordinates, as it is painted.
    QRect check_box_rect(int section) const;

    QMap<int, bool> _checked;
    int spacing = 20;

signals:
    void checkedChanged(int section, bool checked);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void flip(int section);
    QRect box_in(const QRect& section_rect, int logicalIndex, const QFontMetrics& metrics) const;
    // The square as last painted, relative to its section's top left corner.
    mutable QHash<int, QRect> painted_;
};
