#pragma once

#include "MapData.h"
#include "SearchDetails.h"
#include "SearchOutcome.h"
#include "SearchPace.h"
#include "TImage.h"
#include "WatchedSearch.h"

#include <QFont>
#include <QString>

namespace trasa {

// The details of the window's searches, drawn over its image area while they are shown: kept up to date
// from the map, the search and its pace, and from how the last search ended.
class WatchDetails {
public:
    WatchDetails(TImage* image, QFont font);

    bool shown() const { return m_image->overlay() == &m_overlay; }
    void setShown(bool shown);
    const SearchDetails& details() const { return m_overlay.details; }

    // Brings the counts, the pace and the head up to date and redraws them, where the details are shown.
    void update(const MapData& map, const WatchedSearch& search, const SearchPace& pace);
    // Forgets the route found and the ending of the search before: a search begins, whose counts and queue
    // are shown from now on.
    void forgetSearch();
    // Another map is loaded: the details show no search until the next begins.
    void mapLoaded();
    // The route that the head being expanded found, about to be written to the file.
    void routeFound(WatchedSearch& search, const QString& fileName);
    // The solution has been written, in this many lines.
    void written(qint32 lines);
    // How the search ended: its outcome, whether it returned it or a failure ended it.
    void ended(const SearchOutcome& outcome);

private:
    TImage* m_image;
    DetailsOverlay m_overlay;
    // The search whose queue is drawn, as last updated from, and whether it is shown: from its start until
    // a map is loaded.
    const WatchedSearch* m_search = nullptr;
    bool m_searchShown = false;
};

} // namespace trasa
