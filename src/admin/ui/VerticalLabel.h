#pragma once

#include <QWidget>

// A caption written bottom to top along a window's left edge, as the
// administration dialogs carry the program's name.
class VerticalLabel : public QWidget
{
    Q_OBJECT

public:
    explicit VerticalLabel(QString text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
