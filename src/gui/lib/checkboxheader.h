#pragma once

#include <QHeaderView>

// A table header whose first section carries a select-all check box.
class CheckBoxHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CheckBoxHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool is_checked = false;

    // Where section 0's check box is drawn, within that section.
    static QRect check_box_rect(const QRect& section);

signals:
    void stateChanged(bool checked);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
};
