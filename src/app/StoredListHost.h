#pragma once
// The stored list's place in the window: the list window (DBListFrm) as
// the last page of the page control or floating on its own, and the list
// pop-up (ListPopup) with its shortcuts. It owns both; the window hands it
// the page control, the view-state bits and the settings fields it keeps
// (the floating size, the grid's columns and font size).
#include <QObject>
#include <functional>

class IAreaHost;
class QMainWindow;
class QMenu;
class QTabWidget;
class TDBListFrm;
class TStoredListModel;
struct TSettingsFields;

class TStoredListHost : public QObject {
    Q_OBJECT
public:
    // updateStayOnTop: the window's stay-on-top rule, asked again with
    // whether the main window is to count as active.
    TStoredListHost(QMainWindow& window, IAreaHost& host, QTabWidget* pages, TSettingsFields& settings, qint16& pmode,
                    std::function<void(bool)> updateStayOnTop);
    ~TStoredListHost() override;

    // The list window over the store's list, made once the store is
    // (srtcnum: the window's sort number, which the grid's header sets).
    void createListWindow(TStoredListModel* list, int& srtcnum);

    // Into its page and in front; out of the page control and hidden.
    void showListWindow();
    void closeListWindow();
    // Docked, the list counts as shown while it has its page, in front or not.
    bool listWindowVisible() const;
    void setGridFontSize(int points);
    // The grid's columns back into the settings at shutdown.
    void collectSettings();
    // The rows selected in the grid.
    QList<int> selectedRows() const;
    // The pop-up's shortcuts, none while AutoView is "1".
    void applyShortcuts(bool autoView);

    // For tests: the list window and the pop-up as they are.
    TDBListFrm* listWindow() const { return FList; }
    QMenu* popup() const { return FPopup; }

signals:
    void cellClicked();
    void rowDoubleClicked();
    void statusMessage(const QString& text);

private:
    void listCloseRequested();
    void floatListWindow();
    void listActivationChanged(bool active);
    void place();
    void dockListWindow();

    QMainWindow& FWindow;
    IAreaHost& FHost;
    QTabWidget* FPages;
    TSettingsFields& FSettings;
    qint16& FPmode;
    std::function<void(bool)> FUpdateStayOnTop;
    TStoredListModel* FModel = nullptr;
    TDBListFrm* FList = nullptr;
    QMenu* FPopup = nullptr;
};
