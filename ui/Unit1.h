#pragma once

#include "FileDialogs.h"
#include "MapData.h"
#include "RouteSearch.h"
#include "SearchPace.h"
#include "StateSearch.h"
#include "TImage.h"
#include "WatchDetails.h"
#include "WatchedSearch.h"
#include "WindowSearchHost.h"

#include <QAction>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <optional>

namespace trasa {

class TForm1;

// The one main window of the program, set while it exists.
extern TForm1* Form1;

// A button's caption and the width of its button.
struct ButtonCaption {
    const char* caption;
    int width;
};

// The least room between a caption and each side of its button.
constexpr int CaptionMargin = 3;

// Whether every button's caption in this font keeps CaptionMargin to both sides of its button.
bool CaptionsFit(const QFont& font);

// "MS Sans Serif" at 11 pixels where the system has it, else the system's sans-serif at 11 pixels (13
// pixels a line), or a narrower cut at the same height where the captions would come closer to the sides
// of their buttons than CaptionMargin.
QFont WindowFont();

// The main window: the map on the left, the group box "Mapa" with the three commands on the right, a text
// area below it. It owns the map grid, the search queue and the search's host.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button2;
    TOpenDialog* OpenDialog1;
    TSaveDialog* SaveDialog1;
    QPushButton* Button3;
    TImage* Image1;
    QPlainTextEdit* Memo1;

    // "Nacist mapu": chooses a map file and loads it, also after a cancelled dialog.
    void Button1Click(QObject* Sender);
    // "Vyber vystup": chooses the solution file.
    void Button2Click(QObject* Sender);
    // "Zpracovat": loads the map again, empties Memo1 and runs the search to its end.
    void Button3Click(QObject* Sender);
    // After every change of the client area's size, once Image1 has its new size.
    void FormResize(QObject* Sender);

    // The files named at start, as the two dialogs would give them (either may be empty): the solution file
    // is chosen at once; the map is chosen and loaded once, after the window is first shown, so that the
    // resizes of its start find no name.
    void OpenOnceShown(const QString& mapFile, const QString& solutionFile);

    const MapData& mapData() const { return m_map; }
    const RouteSearch& routeSearch() const { return m_search; }
    const StateSearch& stateSearch() const { return m_stateSearch; }
    // Whether the next "Zpracovat" runs the search that takes each state once, in place of the one that keeps
    // every route apart; not saved.
    bool eachState() const { return m_eachState; }
    void setEachState(bool eachState);
    // Whether a search, of either kind, is running.
    bool searchRunning() const { return m_search.isRunning() || m_stateSearch.isRunning(); }

    // The pace of the searches, their pause, step and stop.
    SearchPace& pace() { return m_pace; }
    // The menu of the map area, and its items, each with its key.
    QMenu* watchMenu() const { return m_watchMenu; }
    struct WatchActions {
        QAction* details;
        QAction* pause;
        QAction* step;
        QAction* stop;
        QAction* slower;
        QAction* faster;
        QList<QAction*> paces;    // full speed, then the ladder
        QList<QAction*> searches; // every route, each state once
    };
    const WatchActions& watchActions() const { return m_actions; }
    // Whether the details are drawn over the map.
    bool detailsShown() const { return m_details->shown(); }
    void setDetailsShown(bool shown);
    // The scrolling client area; its widget is the parent of the controls that sit on the window.
    QScrollArea* clientArea() const { return m_clientArea; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildWatchMenu();
    void connectHandlers();
    // Brings the menu's items and, where the details are on, the details up to date with the search.
    void watchChanged();
    // Runs the search, noting in the details how it ended.
    void watchSearch(Cell start);
    // Anchors Image1 to all four sides of the visible client area.
    void placeImage();
    // Loads the map file chosen last, as "Nacist mapu" does, and forgets the details of the search before.
    void loadChosenMap();
    // Chooses the map file, as the open dialog does when accepted, and loads it.
    void openMap(const QString& fileName);
    // Whether a map can be chosen now, as "Nacist mapu" can: not during a search nor under a modal box.
    bool mapCanBeChosen() const;
    // Answers a drag of URLs over the window or over Memo1; false for one without URLs, left to the widget.
    bool answerDrag(QEvent* event);

    QScrollArea* m_clientArea = nullptr;
    // Declared in this order so that the search queue is released before the map grid.
    MapData m_map;
    RouteSearch m_search;
    StateSearch m_stateSearch;
    // The search that runs, or ran last, as the watch reads it.
    WatchedSearch m_watched{m_search, m_stateSearch};
    bool m_eachState = false;
    // The map file to open once the window is first shown.
    QString m_mapOnShow;
    bool m_shown = false;
    SearchPace m_pace;
    // Made once Image1 exists.
    std::optional<WatchDetails> m_details;
    std::optional<WindowSearchHost> m_host;
    QMenu* m_watchMenu = nullptr;
    WatchActions m_actions{};
};

} // namespace trasa
