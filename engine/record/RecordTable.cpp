/*
 * Hands out one shared recorder table, whose destruction closes leftover records, waiting for each
 * file.
 */
#include "engine/record/RecordTable.h"

namespace viz {

RecordTable &RecordTable::instance() {
    static RecordTable table;
    return table;
}

RecordTable::~RecordTable() {
    for (const std::shared_ptr<StreamRecorder> &recorder : removeAll()) {
        (void)recorder->close(false);
    }
}

}  // namespace viz
