#pragma once

#include <QTableView>

class FaxListModel;
class QScrollBar;

// The list's grid over a FaxListModel window: it tells the model how many
// rows fit, and turns keys, the wheel and its scroll bar into moves of the
// window, so only the records on screen are ever read. The scroll bar, as
// on any grid over an indexed table, tells top, middle or end. A read that
// fails on the way (the database went away) leaves the rows on screen as
// they were and is reported by readFailed(), never thrown into the event
// loop: painting reads nothing, it shows the rows last read.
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
    void readFailed(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveCurrent(int delta);
    bool moveByKey(const QKeyEvent* event); // false: not a move of the grid's
    void pressRow(int row, Qt::KeyboardModifiers mods);
    void fitCapacity();
    void syncCurrent(int row);
    void updateBar();
    void barAction(int action);
    // Runs a move of the model's window, reporting a failed read.
    template <typename Move> bool guarded(Move&& move);

    FaxListModel* m_model = nullptr;
    QScrollBar* m_bar;
    int m_anchor = -1;
};
