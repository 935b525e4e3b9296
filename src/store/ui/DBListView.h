#pragma once
// TDBListFrm: the stored-message list window. One grid, DBGrid1, over the
// list dataset; docked as the last page of the main window's page control
// or floating on its own.
#include "core/SettingsFields.h"

#include <QWidget>
#include <array>

class QTableView;
class QToolButton;
class TStoredListModel;

// A title click sorts ascending when the counter is odd, descending when it
// is even, then counts up: one counter for all columns.
bool NextSortAscending(int& srtcnum);

class TDBListFrm : public QWidget {
    Q_OBJECT
public:
    TDBListFrm(TStoredListModel* list, int& srtcnum, QWidget* parent = nullptr);

    QTableView* DBGrid1 = nullptr;
    // Qt cannot drag a page out of a tab widget, so the page carries this
    // button to float the window; the floating window's close button docks it.
    QToolButton* FloatButton = nullptr;
    // The float counter: counts each float, 0 while docked. While it is not
    // 0 every resize is reported as the size to keep.
    int StartDocNum = 0;

    bool isFloating() const { return isWindow(); }

    // Column titles, widths, visibility and order as the settings keep them.
    void applyColumns(const std::array<TGridColumn, 10>& columns);
    void collectColumns(std::array<TGridColumn, 10>& columns) const;
    void setGridFontSize(int points);

signals:
    void cellClicked();        // automatic display
    void rowDoubleClicked();   // immediate display
    void closeRequested();     // the window's own close button
    void floatRequested();     // the float button
    void floatingResized(const QSize& size);
    void floatingActivationChanged(bool active);
    void statusMessage(const QString& text);  // for status panel 3

protected:
    void closeEvent(class QCloseEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    void changeEvent(class QEvent* event) override;

private:
    TStoredListModel* FList;
    int& FSrtcnum;
};
