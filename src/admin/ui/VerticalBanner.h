#pragma once

#include <QWidget>

// The vertical "Dorvex" label along the left edge of the administration
// dialogs: its text drawn bottom to top on a dark strip.
class VerticalBanner : public QWidget
{
    Q_OBJECT

public:
    explicit VerticalBanner(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
