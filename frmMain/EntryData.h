#pragma once

#include <Qt>

namespace kestrova {

// What each item of the file list carries besides its caption.
enum EntryDataRole {
    kEntryPathRole = Qt::UserRole,  // the path exactly as added, as bytes
    kEntryIdRole,                   // the entry's identity for a run (EntryId)
    kEntryMarkRole,                 // the mark: -1 none, 0 being converted, 1 done
};

}  // namespace kestrova
