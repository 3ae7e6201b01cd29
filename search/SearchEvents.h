#pragma once

#include <QtGlobal>

namespace trasa {

// The events of a driver that has them (the window): a search without them never stops early and sees no
// map change while it runs.
class SearchEvents {
public:
    virtual ~SearchEvents() = default;

    // Whether pending events are to be processed now, and after how many more expansions (at least 1) the
    // search is to ask again.
    struct Due {
        bool now;
        qint32 askAgainIn;
    };
    // Asked after the head has been painted: at the first expansion of a search (first true), then each time
    // that as many expansions have passed as the last answer said. When the answer is now, processEvents()
    // follows at once.
    virtual Due eventsDue(bool first) = 0;
    // Processes pending events; they may paint the image area and replace the map. Returns false when the
    // search is to stop at once: nothing more is expanded or written.
    virtual bool processEvents() = 0;
};

} // namespace trasa
