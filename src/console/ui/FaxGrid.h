#pragma once

#include <QTableView>

class FaxListModel;
class QScrollBar;

// The list's grid over a FaxListModel window: it tells the model how many
// rows fit, and turns keys, the wheel and its scroll bar into moves of the
// window, so only the records on screen are ever read. The scroll bar, as
// on any grid over an indexed table, tells top, middle or end.
class FaxGrid : public QTableView
{
    Q_OBJECT

public:
    explicit FaxGrid(QWidget* parent = nullptr);

    void setFaxModel(FaxListModel* model);
    FaxListModel* faxModel() const { return m_model; }
    QScrollBar* positionBar() const { return m_bar; }

Q_SIGNALS:
    void rowDoubleClicked(int row);
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveCurrent(int delta);
    void fitCapacity();
    void syncCurrent(int row);
    void updateBar();
    void barAction(int action);

    FaxListModel* m_model = nullptr;
    QScrollBar* m_bar;
    int m_anchor = -1;
};
